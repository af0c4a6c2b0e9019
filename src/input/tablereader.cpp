/*
 * Turns the --columns value into column indices, and checks and words what the reading steps
 * report about fields, names and lines. The column choice tries header names first and falls back
 * on the whole number parser, so its three results decide which refusal is given. A check that
 * fails hands the fault to failwith with a line and field, 0 where there is none, and returns its
 * result. Nothing is kept between calls.
 */
#include "input/tablereader.h"

#include <utility>

#include "core/text.h"

namespace tableread {

// Digits alone count, so a sign, a blank or a decimal point gives 0, while "007" is 7. *v is left
// as it was unless 1 is returned.
int wholenumber(const std::string& s, int64_t* v) {
  if (s.empty()) return 0;
  int64_t x = 0;
  bool big = false;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    // Past the limit x stops growing, so it cannot overflow, but the scan goes on: "99999999999x"
    // is still 0, not 2.
    if (!big) {
      x = x * 10 + (c - '0');
      if (x > kMaxCount) big = true;
    }
  }
  if (big) return 2;
  *v = x;
  return 1;
}

std::string fieldsword(size_t n) {
  return num(static_cast<long>(n)) + (n == 1 ? " field" : " fields");
}

std::string colname(const std::vector<std::string>& names, bool header,
                    size_t c) {
  std::string s = "column " + num(static_cast<long>(c) + 1);
  if (header && !names[c].empty()) s += " (\"" + printable(names[c]) + "\")";
  return s;
}

// The chosen columns (from 0) from the --columns value.

bool choose(const char* columns, const std::vector<std::string>& names,
            bool header, bool labelcolumn, std::vector<size_t>* chosen,
            status* err) {
  // n, one past the last index, stands for "not found" below. *chosen should come in empty, as
  // entries already there count as chosen.
  size_t n = names.size();
  std::string all(columns);
  size_t at = 0;
  for (;;) {
    size_t comma = all.find(',', at);
    // The end of the string closes the last item, so "2,3," has an empty third one and is refused.
    if (comma == std::string::npos) comma = all.size();
    size_t b = at, e = comma;
    while (b < e && isblank(all[b])) b++;
    while (e > b && isblank(all[e - 1])) e--;
    std::string item = all.substr(b, e - b);
    if (item.empty())
      return failwith(err, kStatusUsage, "--columns: an empty column name", 0,
                      0);
    size_t found = n;
    if (header) {
      for (size_t c = 0; c < n; c++) {
        // The whole list is searched even after a match, since a name that heads two columns is
        // refused rather than settled by the first.
        if (names[c] != item) continue;
        if (found != n)
          return failwith(err, kStatusUsage,
                          "--columns: \"" + printable(item) +
                              "\" names columns " +
                              num(static_cast<long>(found) + 1) + " and " +
                              num(static_cast<long>(c) + 1),
                          0, 0);
        found = c;
      }
    }
    // A name wins over a number: with a header naming column 5 "3", the item "3" picks column 5.
    if (found == n) {
      int64_t k;
      int whole = wholenumber(item, &k);
      if (whole == 0)
        return failwith(err, kStatusUsage,
                        header
                            ? "--columns: no column named \"" +
                                  printable(item) + "\" in the header"
                            : "--columns: \"" + printable(item) +
                                  "\" is not a column number, and the file has "
                                  "no header to name columns",
                        0, 0);
      // The test for 2 comes first because k is not set then.
      if (whole == 2 || k < 1 || k > static_cast<int64_t>(n))
        return failwith(err, kStatusUsage,
                        "--columns: no column " + printable(item) +
                            " (the lines hold " + fieldsword(n) + ")",
                        0, 0);
      found = static_cast<size_t>(k - 1);
    }
    if (labelcolumn && found == 0)
      return failwith(err, kStatusUsage,
                      "--columns: column 1 holds the labels, not counts", 0, 0);
    // Compared by index, so a column given once by name and once by number is caught too.
    for (size_t c : *chosen) {
      if (c == found)
        return failwith(
            err, kStatusUsage,
            "--columns: " + colname(names, header, c) + " is chosen twice", 0,
            0);
    }
    chosen->push_back(found);
    if (comma == all.size()) break;
    at = comma + 1;
  }
  if (chosen->size() < 2)
    return failwith(err, kStatusUsage,
                    "--columns: name two columns of counts or more", 0, 0);
  return true;
}

// How the first line reads: a header, a line of counts, or a line of
// counts whose first field could as well name the label column above
// numbered spectra (said in a warning).

std::string linelist(const std::vector<long>& v) {
  std::string s;
  // Five numbers or more show three, so "more" stands for two at least: 7, 9, 12, 15, 20 gives "7,
  // 9, 12 and 2 more".
  size_t shown = v.size() > 4 ? 3 : v.size();
  for (size_t i = 0; i < shown; i++) {
    s += (i == 0 ? "" : i + 1 == v.size() ? " and " : ", ") + num(v[i]);
  }
  if (shown < v.size())
    s += " and " + num(static_cast<long>(v.size() - shown)) + " more";
  return s;
}

bool checkutf8(const std::string& text, const char* what, long line,
               long column, status* err) {
  size_t at;
  if (isutf8(text, &at)) return true;
  static const char hex[] = "0123456789ABCDEF";
  // Unsigned, so that a byte above 7F gives hex digits from 0 to 15 and no negative index.
  unsigned char c = static_cast<unsigned char>(text[at]);
  std::string byte = "\\x";
  byte.push_back(hex[c >> 4]);
  byte.push_back(hex[c & 15]);
  return failwith(err, kStatusData,
                  std::string(what) + " \"" + printable(text) +
                      "\" is not UTF-8 text (the byte " + byte +
                      "): save the file as UTF-8",
                  line, column);
}

bool headedline(const char* bytes, const span& s, char sep, long need,
                size_t header, std::vector<field>* f, status* err) {
  if (!splitline(bytes + s.begin, bytes + s.end, sep, s.number, f, err))
    return false;
  // More fields than needed pass; with too few, the place named is the first missing field, 4 for
  // a line of three.
  if (static_cast<long>(f->size()) >= need) return true;
  return failwith(err, kStatusData,
                  "the line holds " + fieldsword(f->size()) + ", the header " +
                      fieldsword(header),
                  s.number, static_cast<long>(f->size()) + 1);
}

}  // namespace tableread
