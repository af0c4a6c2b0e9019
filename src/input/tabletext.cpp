#include "input/tabletext.h"

#include <utility>

namespace {

// A line of nothing but blanks, commas and semicolons: a blank line, or an
// empty row of a spreadsheet.
bool emptyline(const char* p, const char* e) {
  for (; p < e; p++) {
    if (!isblank(*p) && *p != ',' && *p != ';') return false;
  }
  return true;
}

// Whether the line's first byte that is no blank is '#'.
bool commentline(const char* p, const char* e) {
  while (p < e && isblank(*p)) p++;
  return p < e && *p == '#';
}

}  // namespace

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
    const char* p = bytes.data();
    bool comment = commentline(p + b, p + e);
    if (comment || !emptyline(p + b, p + e))
      out->push_back({b, e, number, comment});
    number++;
  }
}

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

bool splitline(const char* p, const char* e, char sep, long line,
               std::vector<field>* out, status* err) {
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
          return failwith(err, kStatusData,
                          "a quoted field does not end on its line", line,
                          column);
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
        return failwith(err, kStatusData,
                        "text after the closing quote of a field", line,
                        column);
      p = q;
    } else {
      const char* b = p;
      // (With runs of blanks, sep is 0 and a NUL byte is no separator.)
      while (p < e && (sep == 0 ? !isblank(*p) : *p != sep)) p++;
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

void placeof(const std::string& bytes, size_t at, long* line, long* column) {
  // What comes before the byte, and a stand-in for the byte (which may be
  // past the bytes kept) so that a line it starts is one.
  std::vector<span> all;
  datalines(bytes.substr(0, at) + "x", &all);
  *line = 1;
  *column = 0;
  size_t b = 0;
  // The line that holds the byte: the last one that starts at or before it.
  for (const span& s : all) {
    if (s.begin <= at) {
      *line = s.number;
      b = s.begin;
    }
  }
  char sep = 0;
  for (const span& s : all) {
    if (!s.comment) {
      sep = separator(bytes.data() + s.begin, bytes.data() + s.end);
      break;
    }
  }
  // The fields before it on its line: separators outside quotes, or runs
  // of blanks; the byte itself starts a field when blanks come before it.
  bool quoted = false, prevblank = true;
  long field = 1, runs = 0;
  for (size_t i = b; i < at && i < bytes.size(); i++) {
    char c = bytes[i];
    if (c == '"') quoted = !quoted;
    if (sep != 0) {
      if (!quoted && c == sep) field++;
      continue;
    }
    bool blank = !quoted && isblank(c);
    if (!blank && prevblank) runs++;
    prevblank = blank;
  }
  if (sep == 0) field = prevblank ? runs + 1 : runs;
  *column = field;
}
