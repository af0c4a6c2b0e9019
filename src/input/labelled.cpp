#include "input/labelled.h"

#include <new>
#include <unordered_map>

#include "input/fieldkind.h"
#include "input/tabletext.h"
#include "input/tablehints.h"
#include "input/totals.h"
#include "platform/platform.h"

const size_t kMaxTableBytes = kMaxStdinFile;

namespace {

constexpr int64_t kMaxCount = 2147483647;  // 2^31 - 1




bool fail(tableerror* err, int status, std::string message, long line,
          long column) {
  err->status = status;
  err->message = std::move(message);
  err->line = line;
  err->column = column;
  return false;
}

// 1 with *v set for a whole number, 2 for one beyond kMaxCount, 0 for
// anything else (the empty field included).
int wholenumber(const std::string& s, int64_t* v) {
  if (s.empty()) return 0;
  int64_t x = 0;
  bool big = false;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    if (!big) {
      x = x * 10 + (c - '0');
      if (x > kMaxCount) big = true;
    }
  }
  if (big) return 2;
  *v = x;
  return 1;
}






std::string num(long v) { return std::to_string(v); }

std::string fieldsword(size_t n) {
  return num(static_cast<long>(n)) + (n == 1 ? " field" : " fields");
}

// Column c (from 0) in a message: its number, and its header name if any.
std::string colname(const std::vector<std::string>& names, bool header,
                    size_t c) {
  std::string s = "column " + num(static_cast<long>(c) + 1);
  if (header && !names[c].empty()) s += " (\"" + printable(names[c]) + "\")";
  return s;
}

// The chosen columns (from 0) from the --columns value.
bool choose(const char* columns, const std::vector<std::string>& names,
            bool header, bool labelcolumn, std::vector<size_t>* chosen,
            tableerror* err) {
  size_t n = names.size();
  std::string all(columns);
  size_t at = 0;
  for (;;) {
    size_t comma = all.find(',', at);
    if (comma == std::string::npos) comma = all.size();
    size_t b = at, e = comma;
    while (b < e && isblank(all[b])) b++;
    while (e > b && isblank(all[e - 1])) e--;
    std::string item = all.substr(b, e - b);
    if (item.empty())
      return fail(err, kTableUsage, "--columns: an empty column name", 0, 0);
    size_t found = n;
    if (header) {
      for (size_t c = 0; c < n; c++) {
        if (names[c] != item) continue;
        if (found != n)
          return fail(err, kTableUsage,
                      "--columns: \"" + printable(item) + "\" names columns " +
                          num(static_cast<long>(found) + 1) + " and " +
                          num(static_cast<long>(c) + 1),
                      0, 0);
        found = c;
      }
    }
    if (found == n) {
      int64_t k;
      int whole = wholenumber(item, &k);
      if (whole == 0)
        return fail(err, kTableUsage,
                    header ? "--columns: no column named \"" + printable(item) +
                                 "\" in the header"
                           : "--columns: \"" + printable(item) +
                                 "\" is not a column number, and the file has "
                                 "no header to name columns",
                    0, 0);
      if (whole == 2 || k < 1 || k > static_cast<int64_t>(n))
        return fail(err, kTableUsage,
                    "--columns: no column " + printable(item) +
                        " (the lines hold " + fieldsword(n) + ")",
                    0, 0);
      found = static_cast<size_t>(k - 1);
    }
    if (labelcolumn && found == 0)
      return fail(err, kTableUsage,
                  "--columns: column 1 holds the labels, not counts", 0, 0);
    for (size_t c : *chosen) {
      if (c == found)
        return fail(err, kTableUsage,
                    "--columns: " + colname(names, header, c) +
                        " is chosen twice",
                    0, 0);
    }
    chosen->push_back(found);
    if (comma == all.size()) break;
    at = comma + 1;
  }
  if (chosen->size() < 2)
    return fail(err, kTableUsage,
                "--columns: name two columns of counts or more", 0, 0);
  return true;
}

// How the first line reads: a header, a line of counts, or a line of
// counts whose first field could as well name the label column above
// numbered spectra (said in a warning).
enum firstline { kData, kHeader, kAmbiguous };

// The first line's fields, the count of fields of the line below it (0
// when none) and which columns hold names alone below it, judged. A header looks like one: a known name above the
// labels (whatever the other fields hold), an empty name there as R's
// write.csv leaves it, one field fewer than the lines below as R's
// write.table writes it, or names above the counts; a number that is no
// count, or a missing value, in a count field makes it a line of counts
// whose fault is then named with its place.
firstline judgefirst(const std::vector<field>& first, size_t below,
                     const std::vector<char>& labels) {
  if (first.empty()) return kData;
  if (labelheadername(first[0].text)) return kHeader;
  bool bad = false, name = false, empty = false, whole = true;
  for (size_t c = 1; c < first.size(); c++) {
    // A name in a column of names below is a label, no header's.
    if (c < labels.size() && labels[c] && first.size() == below) continue;
    fieldkind k = kindof(first[c].text);
    bad = bad || k == kNumber || k == kMissing;
    name = name || k == kName;
    empty = empty || k == kEmpty;
    whole = whole && k == kWhole;
  }
  if (bad) return kData;
  if (first[0].text.empty() && first.size() > 1 && !empty) return kHeader;
  if (below == first.size() + 1 && !empty && first[0].text.size() > 0 &&
      kindof(first[0].text) != kMissing && kindof(first[0].text) != kNumber)
    return kHeader;
  if (name) return kHeader;
  if (whole && first.size() > 1 && kindof(first[0].text) == kName)
    return kAmbiguous;
  return kData;
}

// A comment line's text after its '#' and the blanks around it.
std::string uncommented(const char* p, const char* e) {
  while (p < e && isblank(*p)) p++;
  while (p < e && *p == '#') p++;
  while (p < e && isblank(*p)) p++;
  return std::string(p, e);
}

// Line numbers for a message: "7", "7 and 9", "7, 9, 12 and 3 more".
std::string linelist(const std::vector<long>& v) {
  std::string s;
  size_t shown = v.size() > 4 ? 3 : v.size();
  for (size_t i = 0; i < shown; i++) {
    s += (i == 0 ? "" : i + 1 == v.size() ? " and " : ", ") + num(v[i]);
  }
  if (shown < v.size())
    s += " and " + num(static_cast<long>(v.size() - shown)) + " more";
  return s;
}

// Whether a label or a name is UTF-8 text: otherwise the fault with its
// place, the bytes shown escaped.
bool checkutf8(const std::string& text, const char* what, long line,
               long column, tableerror* err) {
  size_t at;
  if (isutf8(text, &at)) return true;
  static const char hex[] = "0123456789ABCDEF";
  unsigned char c = static_cast<unsigned char>(text[at]);
  std::string byte = "\\x";
  byte.push_back(hex[c >> 4]);
  byte.push_back(hex[c & 15]);
  return fail(err, kTableData,
              std::string(what) + " \"" + printable(text) +
                  "\" is not UTF-8 text (the byte " + byte +
                  "): save the file as UTF-8",
              line, column);
}

bool parse(const std::string& bytes, const char* columns, labelled* out,
           tableerror* err) {
  *out = labelled{};
  if (bytes.size() > kMaxTableBytes)
    return fail(err, kTableCannotRead, "holds more than 256 MiB", 0, 0);
  if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 ||
                            bytes.compare(0, 2, "\xFE\xFF") == 0))
    return fail(err, kTableData,
                "the file is UTF-16 text: save it as UTF-8 or plain text", 1,
                0);
  std::string what = notatable(bytes);
  if (!what.empty()) return fail(err, kTableData, what, 0, 0);
  std::vector<span> all;
  datalines(bytes, &all);
  std::vector<size_t> data;  // the lines that are no comment
  for (size_t i = 0; i < all.size(); i++) {
    if (!all[i].comment) data.push_back(i);
  }
  if (data.empty())
    return fail(err, kTableData, "the file holds no table", 0, 0);
  const char* base = bytes.data();
  auto split = [&](const span& s, char with, std::vector<field>* into,
                   tableerror* e) {
    return splitline(base + s.begin, base + s.end, with, s.number, into, e);
  };
  char sep = separator(base + all[data[0]].begin, base + all[data[0]].end);

  // Every line's count of fields; an empty last field on every line is no
  // column (a spreadsheet's separator at the end of each line).
  std::vector<field> f;
  std::vector<size_t> nf(data.size());
  bool trailing = true;
  for (size_t k = 0; k < data.size(); k++) {
    if (!split(all[data[k]], sep, &f, err)) return false;
    nf[k] = f.size();
    trailing = trailing && f.size() >= 2 && f.back().text.empty();
  }
  size_t cut = trailing ? 1 : 0;

  // The first line, and whether it is a header (its own empty last field
  // dropped when the lines below have none).
  std::vector<field> first;
  split(all[data[0]], sep, &first, err);
  size_t below = data.size() > 1 ? nf[1] - cut : 0;
  if (!trailing && below > 0 && first.size() == below + 1 &&
      first.back().text.empty())
    first.pop_back();
  else
    first.resize(first.size() - cut);
  // Which columns hold names alone on the lines below the first.
  std::vector<char> names1(below, 0), notnames1(below, 0);
  for (size_t k = 1; k < data.size(); k++) {
    split(all[data[k]], sep, &f, err);
    for (size_t c = 0; c < below && c < f.size(); c++) {
      fieldkind kind = kindof(f[c].text);
      if (kind == kName) names1[c] = 1;
      if (kind != kName && kind != kEmpty) notnames1[c] = 1;
    }
  }
  for (size_t c = 0; c < below; c++) names1[c] = names1[c] && !notnames1[c];
  firstline judged = judgefirst(first, below, names1);
  bool header = judged == kHeader;
  size_t top = header ? 1 : 0;  // the first line of the table's body
  long headerline = header ? all[data[0]].number : 0;
  if (top == data.size())
    return fail(err, kTableData, "the file holds a header and no categories",
                0, 0);
  size_t n = nf[top] - cut;
  long shapeline = all[data[top]].number;
  for (size_t k = top + 1; k < data.size(); k++) {
    if (nf[k] - cut != n)
      return fail(err, kTableData,
                  "the line holds " + fieldsword(nf[k] - cut) + ", where line " +
                      num(shapeline) + " holds " + num(static_cast<long>(n)),
                  all[data[k]].number, 0);
  }

  // A commented line just above a table without a header, naming each of
  // its columns, the first by a label column's name, is its header
  // ("# position control treated").
  size_t headerspan = all.size();  // the comment taken as the header
  if (!header && data[0] > 0) {
    const span& c = all[data[0] - 1];
    std::string text = uncommented(base + c.begin, base + c.end);
    tableerror ignored;
    std::vector<field> cf;
    for (char with : {sep, static_cast<char>(0)}) {
      span s{0, text.size(), c.number, true};
      if (!splitline(text.data() + s.begin, text.data() + s.end, with,
                     c.number, &cf, &ignored))
        cf.clear();
      if (!cf.empty() && cut && cf.size() == n + 1 && cf.back().text.empty())
        cf.pop_back();
      if (cf.size() == n) break;
    }
    // Only a comment that starts with a label column's name: any other
    // remark of as many words is no header.
    if (cf.size() == n && labelheadername(cf[0].text)) {
      first = cf;
      header = true;
      headerline = c.number;
      headerspan = data[0] - 1;
      out->warnings.push_back("line " + num(c.number) +
                              ", a comment, names the columns: read as the "
                              "header");
    }
  }
  if (judged == kAmbiguous && !header)
    out->warnings.push_back(
        "line " + num(all[data[0]].number) + " (\"" +
        printable(first[0].text) +
        "\", then whole numbers) is read as a category; if it is a header "
        "naming spectra by numbers, name the label column \"Category\" or "
        "\"MutationType\" in it");

  // The header against the body: the same count of fields, or one fewer
  // (no name above the labels).
  bool shifted = false;
  if (header && first.size() != n) {
    if (first.size() + 1 != n)
      return fail(err, kTableData,
                  "the header holds " + fieldsword(first.size()) +
                      ", where line " + num(shapeline) + " below it holds " +
                      num(static_cast<long>(n)),
                  headerline, 0);
    shifted = true;
  }
  std::vector<std::string> names(n);
  for (size_t c = 0; c < n; c++) {
    if (!header)
      names[c] = "column " + num(static_cast<long>(c) + 1);
    else if (shifted)
      names[c] = c == 0 ? "" : first[c - 1].text;
    else
      names[c] = first[c].text;
  }

  // Which leading columns label the categories: column 1 when it holds a
  // name below the header; every column up to the last that holds names
  // alone (a position, then its change: "160 G>A"), when columns follow
  // it; the columns the header names as labels; and
  // column 1 below an empty name or a header one field short.
  std::vector<char> anytext(n, 0), puretext(n, 0), allnames(n, 1);
  for (size_t k = top; k < data.size(); k++) {
    split(all[data[k]], sep, &f, err);
    for (size_t c = 0; c < n; c++) {
      fieldkind kind = kindof(f[c].text);
      if (kind == kName) anytext[c] = 1;
      if (kind != kName && kind != kEmpty) allnames[c] = 0;
    }
  }
  for (size_t c = 0; c < n; c++) puretext[c] = anytext[c] && allnames[c];
  size_t lead = anytext[0] ? 1 : 0;  // the label columns: [0, lead)
  size_t lastpure = 0;
  for (size_t c = 1; c < n; c++) {
    if (puretext[c]) lastpure = c + 1;
  }
  if (lastpure > 0 && n - lastpure >= 1) {
    lead = lastpure;
  } else {
    for (size_t c = lead; c < n && puretext[c]; c++) lead = c + 1;
  }
  if (header && (shifted || (first[0].text.empty() && n > 1)) && lead < 1)
    lead = 1;
  for (size_t c = 0; header && c + 1 < n && labelheadername(names[c]); c++) {
    if (lead < c + 1) lead = c + 1;
  }

  std::vector<size_t> chosen;
  if (columns != nullptr) {
    if (!choose(columns, names, header, false, &chosen, err)) return false;
    size_t least = n;
    for (size_t c : chosen) least = c < least ? c : least;
    if (least < lead) {
      bool text = least == 0 ? anytext[0] != 0 : puretext[least] != 0;
      if (text)
        return fail(err, kTableUsage,
                    "--columns: column " + num(static_cast<long>(least) + 1) +
                        " holds the labels, not counts",
                    0, 0);
      lead = least;  // a column of numbers among the labels, chosen
    }
  } else {
    for (size_t c = lead; c < n; c++) chosen.push_back(c);
    if (chosen.size() == 1 && lead >= 2)
      return fail(err, kTableData,
                  longtable({header ? printable(names[chosen[0]]) : ""}, 0),
                  all[data[top]].number, static_cast<long>(chosen[0]) + 1);
    if (chosen.size() < 2)
      return fail(err, kTableData,
                  chosen.empty()
                      ? "the table holds no column of counts"
                      : "the table holds one column of counts: two spectra "
                        "or more are compared",
                  0, 0);
  }
  size_t cols = chosen.size();
  for (size_t c : chosen) {
    if (header &&
        !checkutf8(names[c], "the name", headerline,
                   static_cast<long>(shifted ? c : c + 1), err))
      return false;
  }

  // Comment lines below the header that hold a category's counts are
  // categories ("#C,7,1": a label that starts with '#'); the others inside
  // the table are skipped, and both are said.
  size_t from = header ? (headerspan < all.size() ? headerspan + 1
                                                  : data[0] + 1)
                       : 0;
  std::vector<size_t> body;
  std::vector<long> taken, skippedinside;
  long firstbody = all[data[top]].number,
       lastbody = all[data.back()].number;
  size_t d = top;
  for (size_t i = from; i < all.size(); i++) {
    if (!all[i].comment) {
      if (d < data.size() && data[d] == i) {
        body.push_back(i);
        d++;
      }
      continue;
    }
    if (i == headerspan) continue;
    tableerror ignored;
    bool counts = split(all[i], sep, &f, &ignored) && f.size() == n + cut;
    for (size_t j = 0; counts && j < cols; j++) {
      counts = kindof(f[chosen[j]].text) == kWhole;
    }
    if (counts) {
      body.push_back(i);
      taken.push_back(all[i].number);
    } else if (all[i].number > firstbody && all[i].number < lastbody) {
      skippedinside.push_back(all[i].number);
    }
  }
  if (!taken.empty())
    out->warnings.push_back(
        std::string(taken.size() == 1 ? "line " : "lines ") + linelist(taken) +
        (taken.size() == 1 ? " starts" : " start") +
        " with \"#\" but holds counts: read as a category, its label "
        "starting with \"#\"");
  if (!skippedinside.empty())
    out->warnings.push_back(
        std::string(skippedinside.size() == 1 ? "line " : "lines ") +
        linelist(skippedinside) + " inside the table " +
        (skippedinside.size() == 1 ? "starts" : "start") +
        " with \"#\" and " + (skippedinside.size() == 1 ? "is" : "are") +
        " skipped as a comment");

  // The body's labels and counts, every line (those with no mutants too).
  std::vector<std::string> labels;
  std::vector<long> lines;
  std::vector<int64_t> counts;
  std::vector<int64_t> coltotal(cols, 0);
  std::unordered_map<std::string, long> seen;
  std::vector<int64_t> row(cols);
  for (size_t i : body) {
    long line = all[i].number;
    split(all[i], sep, &f, err);
    std::string label;
    if (lead == 0) {
      label = num(line);
    } else {
      for (size_t c = 0; c < lead; c++) {
        if (f[c].text.empty()) continue;
        if (!checkutf8(f[c].text, "the label", line, static_cast<long>(c) + 1,
                       err))
          return false;
        if (!label.empty()) label += ' ';
        label += f[c].text;
      }
      if (label.empty())
        return fail(err, kTableData, "a category with no label", line, 1);
      auto got = seen.emplace(label, line);
      if (!got.second)
        return fail(err, kTableData,
                    "the label \"" + printable(label) + "\" is on line " +
                        num(got.first->second) + " and on line " + num(line),
                    line, 1);
    }
    for (size_t j = 0; j < cols; j++) {
      const std::string& text = f[chosen[j]].text;
      long column = static_cast<long>(chosen[j]) + 1;
      int whole = wholenumber(text, &row[j]);
      if (whole == 0) {
        std::string m =
            text.empty()
                ? "an empty field is not a whole number of mutants"
                : "\"" + printable(text) + "\" is not a whole number of mutants";
        if (kindof(text) == kNumber &&
            text.find_first_of(".%") != std::string::npos)
          m += ": counts of mutants are needed, not proportions or "
               "percentages";
        return fail(err, kTableData, m, line, column);
      }
      if (whole == 2)
        return fail(err, kTableData,
                    "\"" + printable(text) +
                        "\" is more mutants than a count may hold "
                        "(2147483647)",
                    line, column);
      coltotal[j] += row[j];
      if (coltotal[j] > kMaxCount)
        return fail(err, kTableData,
                    "the mutants of " + colname(names, header, chosen[j]) +
                        " pass 2147483647 here",
                    line, column);
    }
    labels.push_back(std::move(label));
    lines.push_back(line);
    counts.insert(counts.end(), row.begin(), row.end());
  }
  size_t all_rows = labels.size();

  // A total beside the spectra or below the categories is left out, and
  // said; --columns compares whatever columns it names.
  std::vector<std::string> chosennames;
  for (size_t c : chosen) chosennames.push_back(names[c]);
  bool named = false;
  int tc = columns == nullptr && cols >= 3
               ? totalcolumn(chosennames, counts, all_rows, cols, &named)
               : -1;
  if (tc >= 0) {
    out->warnings.push_back(
        colname(names, header, chosen[tc]) +
        (named ? " is named as a total" : " is the sum of the other columns") +
        ": left out (--columns names the columns to compare)");
    std::vector<int64_t> kept;
    kept.reserve(all_rows * (cols - 1));
    for (size_t i = 0; i < all_rows; i++) {
      for (size_t j = 0; j < cols; j++) {
        if (j != static_cast<size_t>(tc)) kept.push_back(counts[i * cols + j]);
      }
    }
    counts.swap(kept);
    chosen.erase(chosen.begin() + tc);
    coltotal.erase(coltotal.begin() + tc);
    chosennames.erase(chosennames.begin() + tc);
    cols--;
  }
  int64_t tl = totalline(lead > 0 ? labels : std::vector<std::string>(),
                         counts, all_rows, cols, &named);
  if (tl >= 0) {
    out->warnings.push_back(
        "line " + num(lines[tl]) +
        (lead > 0 ? " (\"" + printable(labels[tl]) + "\")" : "") +
        (named ? " is named as a total" : " is the sum of the lines above it") +
        ": left out");
    for (size_t j = 0; j < cols; j++) coltotal[j] -= counts[tl * cols + j];
    labels.erase(labels.begin() + tl);
    lines.erase(lines.begin() + tl);
    counts.erase(counts.begin() + tl * cols, counts.begin() + (tl + 1) * cols);
    all_rows--;
  }

  // A first column of counts that rises from line to line is as a rule a
  // column of positions: refused with the ways out.
  if (columns == nullptr && all_rows >= 5) {
    bool rises = true;
    for (size_t i = 1; i < all_rows && rises; i++) {
      rises = counts[i * cols] > counts[(i - 1) * cols];
    }
    if (rises)
      return fail(err, kTableData,
                  colname(names, header, chosen[0]) + " rises from line to "
                  "line (" + std::to_string(counts[0]) + ", " +
                      std::to_string(counts[cols]) + ", " +
                      std::to_string(counts[2 * cols]) +
                      ", ...) as positions do: name the "
                  "spectra to compare with --columns, or name the column "
                  "\"Position\" in a header",
                  lines[0], static_cast<long>(chosen[0]) + 1);
  }

  for (size_t i = 0; i < all_rows; i++) {
    bool any = false;
    for (size_t j = 0; j < cols; j++) any = any || counts[i * cols + j] != 0;
    if (!any) {
      out->leftout.push_back(std::move(labels[i]));
      continue;
    }
    out->labels.push_back(std::move(labels[i]));
    out->lines.push_back(lines[i]);
    out->counts.insert(out->counts.end(), counts.begin() + i * cols,
                       counts.begin() + (i + 1) * cols);
  }
  out->spectra = chosennames;
  out->coltotal = coltotal;

  size_t rows = out->labels.size();
  if (rows < 2) {
    std::string m = rows == 0 ? "no category holds mutants"
                              : "only 1 category holds mutants";
    if (!out->leftout.empty())
      m += " (" + num(static_cast<long>(out->leftout.size())) +
           " left out with none)";
    return fail(err, kTableData, m + ": two or more are compared", 0, 0);
  }
  for (size_t j = 0; j < cols; j++) {
    if (out->coltotal[j] == 0) {
      long column = static_cast<long>(chosen[j]) + 1;
      return fail(err, kTableData,
                  colname(names, header, chosen[j]) + " holds no mutants", 0,
                  column);
    }
  }
  out->rows = static_cast<int32_t>(rows);
  out->cols = static_cast<int32_t>(cols);
  out->header = header;
  out->labelcolumn = lead > 0;
  out->labelcolumns = static_cast<int32_t>(lead);
  return true;
}

}  // namespace

bool parselabelled(const std::string& bytes, const char* columns,
                   labelled* out, tableerror* err) {
  try {
    if (parse(bytes, columns, out, err)) return true;
    *out = labelled{};  // nothing half read is left
    return false;
  } catch (const std::bad_alloc&) {
    *out = labelled{};
    return fail(err, kTableNoMemory, "not enough memory for the table", 0, 0);
  }
}

bool readbytes(const char* name, std::string* bytes, tableerror* err) {
  bytes->clear();
  bool fromstdin = name[0] == '-' && name[1] == '\0';
  pfile* f = fromstdin ? plat()->stdinopen() : plat()->fileopen(name);
  auto why = [](const char* what) {
    std::string r = plat()->filereason();
    return r.empty() ? std::string(what) : std::string(what) + " (" + r + ")";
  };
  if (f == nullptr) return fail(err, kTableCannotRead, why("cannot be opened"), 0, 0);
  try {
    unsigned char buf[65536];
    for (;;) {
      long got = plat()->fileread(f, buf, sizeof buf);
      if (got == 0) break;
      if (got < 0) {
        std::string m = why("cannot be read");
        plat()->fileclose(f);
        return fail(err, kTableCannotRead, m, 0, 0);
      }
      if (bytes->size() + static_cast<size_t>(got) > kMaxTableBytes) {
        plat()->fileclose(f);
        bytes->clear();
        return fail(err, kTableCannotRead,
                    "holds more than 256 MiB, the most a table may hold", 0, 0);
      }
      bytes->append(reinterpret_cast<const char*>(buf),
                    static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    plat()->fileclose(f);
    bytes->clear();
    return fail(err, kTableNoMemory, "not enough memory to read the file", 0,
                0);
  }
  plat()->fileclose(f);
  return true;
}

