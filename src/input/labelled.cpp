#include "input/labelled.h"

#include <new>
#include <unordered_map>

#include "platform/platform.h"

const size_t kMaxTableBytes = kMaxStdinFile;

namespace {

constexpr int64_t kMaxCount = 2147483647;  // 2^31 - 1

// One line of the file that holds data: bytes [begin, end) of the file.
struct span {
  size_t begin, end;
  long number;
};

// One field of a line, unquoted and without the blanks around it.
struct field {
  std::string text;
};

bool isblank(char c) { return c == ' ' || c == '\t'; }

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

bool iswhole(const std::string& s) {
  int64_t v;
  return wholenumber(s, &v) != 0;
}

// A line to skip: '#' first, or nothing but blanks, commas and semicolons.
bool skipped(const char* p, const char* e) {
  while (p < e && isblank(*p)) p++;
  if (p < e && *p == '#') return true;
  for (; p < e; p++) {
    if (!isblank(*p) && *p != ',' && *p != ';') return false;
  }
  return true;
}

// The lines that hold data, after a byte order mark.
void datalines(const std::string& bytes, std::vector<span>* out) {
  size_t i = 0, n = bytes.size();
  if (n >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  long number = 1;
  while (i < n) {
    size_t b = i;
    while (i < n && bytes[i] != '\n' && bytes[i] != '\r') i++;
    size_t e = i;
    if (i < n && bytes[i] == '\r') i++;
    if (e < n && bytes[e] == '\r' && i < n && bytes[i] == '\n') i++;
    if (e < n && bytes[e] == '\n') i++;
    if (!skipped(bytes.data() + b, bytes.data() + e))
      out->push_back({b, e, number});
    number++;
  }
}

// The separator the line uses outside quotes: a tab when there is one, else
// the more frequent of comma and semicolon, else 0 (runs of blanks).
char separator(const char* p, const char* e) {
  bool quoted = false;
  long tabs = 0, commas = 0, semis = 0;
  for (; p < e; p++) {
    if (*p == '"') quoted = !quoted;
    if (quoted) continue;
    if (*p == '\t') tabs++;
    if (*p == ',') commas++;
    if (*p == ';') semis++;
  }
  if (tabs > 0) return '\t';
  if (commas == 0 && semis == 0) return 0;
  return semis > commas ? ';' : ',';
}

// Splits a line into fields at sep (0: runs of blanks).
bool splitline(const char* p, const char* e, char sep, long line,
               std::vector<field>* out, tableerror* err) {
  out->clear();
  auto blank = [sep](char c) { return c != sep && isblank(c); };
  if (sep == 0) {
    while (p < e && isblank(*p)) p++;
    if (p == e) return true;
  }
  for (;;) {
    long column = static_cast<long>(out->size()) + 1;
    out->push_back(field{});
    std::string& text = out->back().text;
    while (p < e && blank(*p)) p++;
    if (p < e && *p == '"') {
      for (p++;; p++) {
        if (p == e)
          return fail(err, kTableData, "a quoted field does not end on its line",
                      line, column);
        if (*p == '"') {
          if (p + 1 < e && p[1] == '"') {
            p++;
          } else {
            p++;
            break;
          }
        }
        text.push_back(*p);
      }
      const char* q = p;
      while (q < e && blank(*q)) q++;
      bool apart = sep == 0 ? q > p || q == e : q == e || *q == sep;
      if (!apart)
        return fail(err, kTableData, "text after the closing quote of a field",
                    line, column);
      p = q;
    } else {
      const char* b = p;
      while (p < e && *p != sep && !(sep == 0 && isblank(*p))) p++;
      const char* t = p;
      while (t > b && blank(t[-1])) t--;
      text.assign(b, t);
    }
    if (sep == 0) {
      while (p < e && isblank(*p)) p++;
      if (p == e) return true;
    } else {
      if (p == e) return true;
      p++;  // the separator
    }
  }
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
  std::vector<span> lines;
  datalines(bytes, &lines);
  const char* base = bytes.data();
  if (lines.empty())
    return fail(err, kTableData, "the file holds no table", 0, 0);
  char sep = separator(base + lines[0].begin, base + lines[0].end);

  // The first line, and whether it is a header.
  std::vector<field> first, f;
  if (!splitline(base + lines[0].begin, base + lines[0].end, sep,
                 lines[0].number, &first, err))
    return false;
  bool header = false;
  for (size_t c = 1; c < first.size(); c++) {
    if (!first[c].text.empty() && !iswhole(first[c].text)) header = true;
  }
  size_t top = header ? 1 : 0;  // the first line of the table's body

  // The body's shape, and whether column 1 holds labels.
  size_t n = 0;
  long shapeline = 0;
  bool textincol1 = false;
  for (size_t i = top; i < lines.size(); i++) {
    if (!splitline(base + lines[i].begin, base + lines[i].end, sep,
                   lines[i].number, &f, err))
      return false;
    if (i == top) {
      n = f.size();
      shapeline = lines[i].number;
    } else if (f.size() != n) {
      return fail(err, kTableData,
                  "the line holds " + fieldsword(f.size()) + ", where line " +
                      num(shapeline) + " holds " + num(static_cast<long>(n)),
                  lines[i].number, 0);
    }
    if (!f[0].text.empty() && !iswhole(f[0].text)) textincol1 = true;
  }
  if (top == lines.size())
    return fail(err, kTableData, "the file holds a header and no categories",
                0, 0);

  // The header against the body: the same count of fields, or one fewer
  // (no name above the labels).
  bool shifted = false;
  if (header && first.size() != n) {
    if (first.size() + 1 != n)
      return fail(err, kTableData,
                  "the header holds " + fieldsword(first.size()) +
                      ", where line " + num(shapeline) + " below it holds " +
                      num(static_cast<long>(n)),
                  lines[0].number, 0);
    shifted = true;
  }
  bool labelcolumn =
      textincol1 || shifted || (header && first[0].text.empty() && n > 1);

  std::vector<std::string> names(n);
  for (size_t c = 0; c < n; c++) {
    if (!header)
      names[c] = "column " + num(static_cast<long>(c) + 1);
    else if (shifted)
      names[c] = c == 0 ? "" : first[c - 1].text;
    else
      names[c] = first[c].text;
  }

  std::vector<size_t> chosen;
  if (columns != nullptr) {
    if (!choose(columns, names, header, labelcolumn, &chosen, err))
      return false;
  } else {
    for (size_t c = labelcolumn ? 1 : 0; c < n; c++) chosen.push_back(c);
    if (chosen.size() < 2)
      return fail(err, kTableData,
                  chosen.empty()
                      ? "the table holds no column of counts"
                      : "the table holds one column of counts: two spectra "
                        "or more are compared",
                  0, 0);
  }

  // The body's counts.
  size_t cols = chosen.size();
  out->spectra.reserve(cols);
  for (size_t c : chosen) out->spectra.push_back(names[c]);
  out->coltotal.assign(cols, 0);
  std::unordered_map<std::string, long> seen;
  std::vector<int64_t> row(cols);
  for (size_t i = top; i < lines.size(); i++) {
    long line = lines[i].number;
    splitline(base + lines[i].begin, base + lines[i].end, sep, line, &f, err);
    std::string label = labelcolumn ? f[0].text : num(line);
    if (labelcolumn) {
      if (label.empty())
        return fail(err, kTableData, "a category with no label", line, 1);
      auto got = seen.emplace(label, line);
      if (!got.second)
        return fail(err, kTableData,
                    "the label \"" + printable(label) + "\" is on line " +
                        num(got.first->second) + " and on line " + num(line),
                    line, 1);
    }
    bool any = false;
    for (size_t j = 0; j < cols; j++) {
      const std::string& text = f[chosen[j]].text;
      long column = static_cast<long>(chosen[j]) + 1;
      int whole = wholenumber(text, &row[j]);
      if (whole == 0)
        return fail(err, kTableData,
                    text.empty() ? "an empty field is not a whole number of "
                                   "mutants"
                                 : "\"" + printable(text) +
                                       "\" is not a whole number of mutants",
                    line, column);
      if (whole == 2)
        return fail(err, kTableData,
                    "\"" + printable(text) +
                        "\" is more mutants than a count may hold "
                        "(2147483647)",
                    line, column);
      out->coltotal[j] += row[j];
      if (out->coltotal[j] > kMaxCount)
        return fail(err, kTableData,
                    "the mutants of " + colname(names, header, chosen[j]) +
                        " pass 2147483647 here",
                    line, column);
      if (row[j] != 0) any = true;
    }
    if (!any) {
      out->leftout.push_back(std::move(label));
      continue;
    }
    out->labels.push_back(std::move(label));
    out->lines.push_back(line);
    out->counts.insert(out->counts.end(), row.begin(), row.end());
  }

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
    if (out->coltotal[j] == 0)
      return fail(err, kTableData,
                  colname(names, header, chosen[j]) + " holds no mutants", 0,
                  static_cast<long>(chosen[j]) + 1);
  }
  out->rows = static_cast<int32_t>(rows);
  out->cols = static_cast<int32_t>(cols);
  out->header = header;
  out->labelcolumn = labelcolumn;
  return true;
}

}  // namespace

bool parselabelled(const std::string& bytes, const char* columns,
                   labelled* out, tableerror* err) {
  try {
    return parse(bytes, columns, out, err);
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

std::string printable(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  size_t i = 0, n = text.size();
  auto escape = [&out](unsigned char c) {
    out += "\\x";
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  };
  while (i < n) {
    if (i >= 60) {
      out += "...";
      break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      escape(c);
      i++;
      continue;
    }
    if (c == '\\') {
      out += "\\\\";
      i++;
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      i++;
      continue;
    }
    // A UTF-8 sequence, whole and shortest, not a C1 control, or else
    // its lead byte escaped.
    size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                 : c >= 0xE0 && c <= 0xEF ? 3
                 : c >= 0xF0 && c <= 0xF4 ? 4
                                          : 0;
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; k++) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if (d < 0x80 || d > 0xBF) ok = false;
    }
    if (ok) {
      unsigned char d = static_cast<unsigned char>(text[i + 1]);
      if (c == 0xC2 && d < 0xA0) ok = false;              // C1 control
      if (c == 0xE0 && d < 0xA0) ok = false;              // overlong
      if (c == 0xED && d > 0x9F) ok = false;              // surrogate
      if (c == 0xF0 && d < 0x90) ok = false;              // overlong
      if (c == 0xF4 && d > 0x8F) ok = false;              // past U+10FFFF
    }
    if (!ok) {
      escape(c);
      i++;
      continue;
    }
    out.append(text, i, len);
    i += len;
  }
  return out;
}
