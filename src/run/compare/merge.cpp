#include "run/compare/merge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/text.h"
#include "input/labelled.h"
#include "platform/platform.h"
#include "run/output/compareout.h"
#include "run/output/json.h"
#include "stats/compare/compare.h"

namespace {

const char kMergeUsage[] =
    "Usage: mcspectra merge FILE...\n"
    "Puts together the shards of one run of --compare (the outputs of\n"
    "--shard K/N, in --format tsv or json) and writes the run's output, with\n"
    "the q values over all comparisons, to standard output.\n"
    "Exit status: 0 success; 64 a usage error; 65 files that are not the\n"
    "complete shards of one run; 9 a file that cannot be read.\n";

enum mergekind { kMergeTsv, kMergeJson };

// Bytes [at, at + len) of a line.
struct span {
  size_t at = 0, len = 0;
};

// A comparison's line as read.
struct heldline {
  int64_t index = 0;  // from 0
  std::string text;   // without its line end (and a JSON line's comma)
  span q, holm;       // its q_bh and p_holm values in text
  double pplusone = 0;
  const char* file = nullptr;
  long line = 0;
};

// A "key": value of a flat JSON object, the value as written.
struct pair {
  std::string key;
  span value;
};

struct merger {
  mergekind kind = kMergeTsv;
  const char* first = nullptr;  // the first file, which others must match
  std::vector<std::string> names;  // the columns (JSON: the keys), once known
  std::string tsvheader;
  std::string jsonhead;         // the merged JSON's first line
  std::vector<std::string> jsonvalues;  // its values that others must match
  bool known = false;           // run and count known, from refplace
  std::string run;
  int64_t count = 0;
  const char* reffile = nullptr;
  long refline = 0;
  std::vector<heldline> lines;  // in reading order
  status fail;
};

// The columns of --compare's TSV lines, with --effect-intervals or
// without, in the order of its header (and of a JSON line's keys).
std::vector<std::string> columns(bool intervals, std::string* header) {
  comparehead h;
  h.intervals = intervals;
  std::string s = comparetsvheader(h);
  s.pop_back();
  if (header != nullptr) *header = s;
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t at; (at = s.find('\t', start)) != std::string::npos;) {
    names.push_back(s.substr(start, at - start));
    start = at + 1;
  }
  names.push_back(s.substr(start));
  return names;
}

bool bad(merger* m, const char* file, long line, size_t column,
         const std::string& message, int code = kStatusData) {
  failwith(&m->fail, code, message, line, static_cast<long>(column));
  m->fail.file = file;
  return false;
}

// A count written in decimal digits, at most 18 of them.
bool readcount(const std::string& s, span v, int64_t* out) {
  if (v.len == 0 || v.len > 18) return false;
  int64_t x = 0;
  for (size_t k = v.at; k < v.at + v.len; k++) {
    if (s[k] < '0' || s[k] > '9') return false;
    x = x * 10 + (s[k] - '0');
  }
  *out = x;
  return true;
}

// A number as the lines write them (%.17g), whole.
bool readnumber(const std::string& s, span v, double* out) {
  if (v.len == 0 || v.len > 40) return false;
  std::string t = s.substr(v.at, v.len);
  char* end = nullptr;
  *out = std::strtod(t.c_str(), &end);
  return *end == '\0' && std::isfinite(*out) && t[0] != ' ';
}

// The fields every line has, checked and held: v holds the spans of the
// line's values in the order of m->names; nothing is "NA" in TSV, "null"
// in JSON; a JSON line's strings keep their quotes.
bool takeline(merger* m, const char* file, long line, std::string text,
              const std::vector<span>& v, const char* nothing) {
  size_t n = m->names.size();
  int64_t index = 0, count = 0;
  heldline h;
  span run = v[n - 1];
  if (m->kind == kMergeJson) {
    if (run.len < 2 || text[run.at] != '"' || text[run.at + run.len - 1] != '"')
      return bad(m, file, line, run.at + 1, "the run is not a string");
    run.at++, run.len -= 2;
  }
  if (!readcount(text, v[n - 3], &index) || index < 1)
    return bad(m, file, line, v[n - 3].at + 1, "not a comparison's number");
  if (!readcount(text, v[n - 2], &count) || count < index)
    return bad(m, file, line, v[n - 2].at + 1,
               "not the count of the run's comparisons (at least the "
               "comparison's number)");
  if (!readnumber(text, v[6], &h.pplusone) || h.pplusone < 0 ||
      h.pplusone > 1)
    return bad(m, file, line, v[6].at + 1, "p_value_plus_one is no p value");
  for (size_t k : {size_t{9}, size_t{10}}) {
    double x;
    if (text.compare(v[k].at, v[k].len, nothing) != 0 &&
        !readnumber(text, v[k], &x))
      return bad(m, file, line, v[k].at + 1,
                 m->names[k] + " is neither a number nor " + nothing);
  }
  std::string r = text.substr(run.at, run.len);
  if (!m->known) {
    m->known = true;
    m->run = r;
    m->count = count;
    m->reffile = file;
    m->refline = line;
  } else if (r != m->run || count != m->count) {
    return bad(m, file, line, 0,
               "a shard of another run (run " + printable(r) + " of " +
                   std::to_string(count) + " comparisons, where " +
                   printable(m->reffile) + ":" + std::to_string(m->refline) +
                   " is of run " + printable(m->run) + " of " +
                   std::to_string(m->count) + ")");
  }
  h.index = index - 1;
  h.q = v[9];
  h.holm = v[10];
  h.file = file;
  h.line = line;
  h.text = std::move(text);
  m->lines.push_back(std::move(h));
  return true;
}

bool tsvline(merger* m, const char* file, long line, std::string text) {
  std::vector<span> v;
  size_t start = 0;
  for (size_t at; (at = text.find('\t', start)) != std::string::npos;) {
    v.push_back({start, at - start});
    start = at + 1;
  }
  v.push_back({start, text.size() - start});
  if (v.size() != m->names.size())
    return bad(m, file, line, 0,
               std::to_string(v.size()) + " fields where the header has " +
                   std::to_string(m->names.size()));
  return takeline(m, file, line, std::move(text), v, "NA");
}

// Reads the pairs of a flat JSON object from s[at] (past its '{'): "key":
// value, ", " between them, each value a string, a bare word (a number,
// null) or, in the header, the array's "[" ending the line. Returns the
// place past the closing '}' (past the "["), or npos with *where set.
size_t scanpairs(const std::string& s, size_t at, bool header,
                 std::vector<pair>* out, size_t* where) {
  out->clear();
  for (;;) {
    *where = at;
    size_t close = at < s.size() && s[at] == '"' ? s.find('"', at + 1)
                                                 : std::string::npos;
    if (close == std::string::npos || s.compare(close + 1, 2, ": ") != 0)
      return std::string::npos;
    pair p;
    p.key = s.substr(at + 1, close - at - 1);
    at = close + 3;
    p.value.at = at;
    if (at < s.size() && s[at] == '"') {
      for (at++; at < s.size() && s[at] != '"';) at += s[at] == '\\' ? 2 : 1;
      if (at >= s.size()) return *where = p.value.at, std::string::npos;
      at++;
    } else if (header && at + 1 == s.size() && s[at] == '[') {
      p.value.len = 1;
      out->push_back(p);
      return at + 1;
    } else {
      while (at < s.size() && std::strchr(",} \"[]{", s[at]) == nullptr) at++;
      if (at == p.value.at) return *where = at, std::string::npos;
    }
    p.value.len = at - p.value.at;
    out->push_back(p);
    if (at < s.size() && s[at] == '}') return at + 1;
    if (s.compare(at, 2, ", ") != 0) return *where = at, std::string::npos;
    at += 2;
  }
}

// A JSON file's first line: the keys of --compare's header, and the
// values that all files of a run share.
bool jsonheader(merger* m, const char* file, const std::string& s) {
  static const char* const kKeys[] = {"file", "iterations", "seed",
                                      "compare", "count", "run"};
  std::vector<pair> p;
  size_t where = 0;
  size_t end = s.empty() || s[0] != '{'
                   ? std::string::npos
                   : scanpairs(s, 1, true, &p, &where);
  bool shard = p.size() == 8 && p[6].key == "shard";
  bool keys = end == s.size() && (p.size() == 7 || shard) &&
              p.back().key == "comparisons" &&
              s.compare(p.back().value.at, 1, "[") == 0;
  for (size_t k = 0; keys && k < 6; k++) keys = p[k].key == kKeys[k];
  if (!keys)
    return bad(m, file, 1, where + 1, "not the first line of --compare's JSON");
  std::vector<std::string> values;
  for (size_t k = 1; k < 6; k++)
    values.push_back(s.substr(p[k].value.at, p[k].value.len));
  if (m->jsonvalues.empty()) {
    m->jsonvalues = values;
    m->jsonhead = "{";
    for (size_t k = 0; k < p.size(); k++) {
      if (p[k].key == "shard") continue;
      m->jsonhead += (k ? ", \"" : "\"") + p[k].key + "\": " +
                     s.substr(p[k].value.at, p[k].value.len);
    }
    m->jsonhead += "\n";
    return true;
  }
  for (size_t k = 0; k < 5; k++) {
    if (values[k] != m->jsonvalues[k])
      return bad(m, file, 1, p[k + 1].value.at + 1,
                 "a shard of another run (its " + std::string(kKeys[k + 1]) +
                     " " + printable(values[k]) + ", " + printable(m->first) +
                     "'s " + printable(m->jsonvalues[k]) + ")");
  }
  return true;
}

// A JSON file's line of one comparison (its comma taken off).
bool jsonline(merger* m, const char* file, long line, std::string text) {
  std::vector<pair> p;
  size_t where = 0;
  size_t end = text[0] == '{' ? scanpairs(text, 1, false, &p, &where)
                              : std::string::npos;
  if (end != text.size())
    return bad(m, file, line, where + 1, "not a comparison's JSON object");
  if (m->names.empty()) {
    m->names = columns(p.size() > 17, nullptr);
  }
  std::vector<span> v;
  for (size_t k = 0; k < p.size() && k < m->names.size(); k++) {
    if (p[k].key != m->names[k])
      return bad(m, file, line, p[k].value.at - p[k].key.size() - 3,
                 "the key \"" + printable(p[k].key) + "\" where \"" +
                     m->names[k] + "\" belongs");
    v.push_back(p[k].value);
  }
  if (p.size() != m->names.size())
    return bad(m, file, line, 0,
               std::to_string(p.size()) + " keys where a comparison has " +
                   std::to_string(m->names.size()));
  return takeline(m, file, line, std::move(text), v, "null");
}

// The lines of one file.
bool readfile(merger* m, const char* file, const std::string& bytes) {
  mergekind kind = !bytes.empty() && bytes[0] == '{' ? kMergeJson : kMergeTsv;
  if (bytes.empty())
    return bad(m, file, 0, 0, "empty: no shard's output (not even its header)");
  if (m->first == nullptr) {
    m->first = file;
    m->kind = kind;
  } else if (kind != m->kind) {
    return bad(m, file, 0, 0,
               std::string(kind == kMergeJson ? "JSON" : "TSV") + " where " +
                   printable(m->first) + " is " +
                   (kind == kMergeJson ? "TSV" : "JSON") +
                   ": the shards of a run are of one format");
  }
  long line = 0;
  bool ended = false, comma = false;  // JSON: the array closed; a comma due
  for (size_t at = 0; at < bytes.size();) {
    size_t nl = bytes.find('\n', at);
    line++;
    if (nl == std::string::npos)
      return bad(m, file, line, 0, "the line has no end (a shard cut short?)");
    std::string text = bytes.substr(at, nl - at);
    at = nl + 1;
    if (kind == kMergeTsv) {
      if (line > 1) {
        if (!tsvline(m, file, line, std::move(text))) return false;
        continue;
      }
      std::string plain, wide;
      std::vector<std::string> pn = columns(false, &plain);
      std::vector<std::string> wn = columns(true, &wide);
      if (text != plain && text != wide)
        return bad(m, file, 1, 0, "not the header of --compare's TSV");
      if (m->tsvheader.empty()) {
        m->tsvheader = text;
        m->names = text == plain ? pn : wn;
      } else if (text != m->tsvheader) {
        return bad(m, file, 1, 0,
                   "a shard of another run (its columns are not " +
                       printable(m->first) + "'s)");
      }
      continue;
    }
    if (line == 1) {
      if (!jsonheader(m, file, text)) return false;
    } else if (ended) {
      return bad(m, file, line, 1, "a line after the end of the comparisons");
    } else if (text == "]}" || text.compare(0, 14, "], \"summary\": ") == 0) {
      if (comma)
        return bad(m, file, line - 1, 0, "a comma after the last comparison");
      ended = true;
    } else {
      if (line > 2 && !comma)
        return bad(m, file, line - 1, 0,
                   "no comma after a comparison that others follow");
      comma = !text.empty() && text.back() == ',';
      if (comma) text.pop_back();
      if (text.empty()) return bad(m, file, line, 1, "an empty line");
      if (!jsonline(m, file, line, std::move(text))) return false;
    }
  }
  if (kind == kMergeJson && !ended)
    return bad(m, file, line, 0,
               "the comparisons do not end (a shard cut short?)");
  return true;
}

// The run's count checked against a JSON header's, and every comparison
// found once; the lines then in their order.
bool complete(merger* m) {
  if (!m->known)
    return bad(m, nullptr, 0, 0,
               "no comparison in any of the files: nothing to merge");
  if (m->kind == kMergeJson &&
      m->jsonvalues[3] != std::to_string(m->count))
    return bad(m, m->first, 1, 0,
               "a header of " + printable(m->jsonvalues[3]) +
                   " comparisons over lines of " + std::to_string(m->count));
  if (m->kind == kMergeJson && m->jsonvalues[4] != "\"" + m->run + "\"")
    return bad(m, m->first, 1, 0,
               "a header of run " + printable(m->jsonvalues[4]) +
                   " over lines of run " + printable(m->run));
  std::stable_sort(m->lines.begin(), m->lines.end(),
                   [](const heldline& x, const heldline& y) {
                     return x.index < y.index;
                   });
  for (size_t k = 1; k < m->lines.size(); k++) {
    const heldline &x = m->lines[k - 1], &y = m->lines[k];
    if (x.index == y.index)
      return bad(m, y.file, y.line, 0,
                 "comparison " + std::to_string(y.index + 1) +
                     " again (it is also at " + printable(x.file) + ":" +
                     std::to_string(x.line) + ")");
  }
  // The gaps, as ranges of comparison numbers.
  std::string gaps;
  int64_t ranges = 0, missing = 0, next = 0;
  for (size_t k = 0; k <= m->lines.size(); k++) {
    int64_t upto = k < m->lines.size() ? m->lines[k].index : m->count;
    if (upto > next) {
      missing += upto - next;
      if (++ranges <= 20) {
        gaps += (ranges > 1 ? ", " : "") + std::to_string(next + 1);
        if (upto - next > 1) gaps += "-" + std::to_string(upto);
      }
    }
    next = upto + 1;
  }
  if (missing == 0) return true;
  if (ranges > 20) gaps += ", ...";
  return bad(m, nullptr, 0, 0,
             std::string(missing > 1 ? "comparisons " : "comparison ") + gaps +
                 " missing, of " + std::to_string(m->count) + " (" +
                 std::to_string(missing) + " in all: a shard not given?)");
}

std::string tsvnumber(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The merged output, with the q values over all the lines.
void writemerged(const merger& m) {
  std::vector<double> p, q, holm;
  for (const heldline& h : m.lines) p.push_back(h.pplusone);
  compareadjust(p, &q, &holm);
  bool json = m.kind == kMergeJson;
  std::string s = json ? m.jsonhead : m.tsvheader + "\n";
  int64_t differ = 0;
  for (size_t k = 0; k < m.lines.size(); k++) {
    const heldline& h = m.lines[k];
    differ += q[k] <= kCompareLevel;
    size_t qend = h.q.at + h.q.len, holmend = h.holm.at + h.holm.len;
    s.append(h.text, 0, h.q.at);
    s += json ? jsonnumber(q[k]) : tsvnumber(q[k]);
    s.append(h.text, qend, h.holm.at - qend);
    s += json ? jsonnumber(holm[k]) : tsvnumber(holm[k]);
    s.append(h.text, holmend, std::string::npos);
    s += json && k + 1 < m.lines.size() ? ",\n" : "\n";
    if (s.size() > (size_t{1} << 16)) compareout(s), s.clear();
  }
  if (json) {
    comparehead h;
    h.count = m.count;
    s += comparejsonfoot(h, differ);
  }
  compareout(s);
}

void report(const status& f) {
  std::string place;
  if (f.file != nullptr) place = printable(f.file);
  if (f.line > 0) place += ":" + std::to_string(f.line);
  if (f.line > 0 && f.column > 0) place += ":" + std::to_string(f.column);
  err_printf("mcspectra: merge: %s%s%s\n", place.c_str(),
             place.empty() ? "" : ": ", f.message.c_str());
}

}  // namespace

int mergemain(int argc, const char* const* argv) {
  std::vector<const char*> files;
  bool words = false;
  for (int i = 0; i < argc; i++) {
    const char* a = argv[i];
    if (!words && std::strcmp(a, "--") == 0) {
      words = true;
    } else if (!words && (std::strcmp(a, "-h") == 0 ||
                          std::strcmp(a, "--help") == 0)) {
      con_printf("%s", kMergeUsage);
      return 0;
    } else if (!words && a[0] == '-' && a[1] != '\0') {
      err_printf(
          "mcspectra: merge: invalid option '%s'; try 'mcspectra merge "
          "--help'\n",
          printable(a).c_str());
      return kStatusUsage;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    err_printf(
        "mcspectra: merge: no FILE given (the shards to put together); try "
        "'mcspectra merge --help'\n");
    return kStatusUsage;
  }
  merger m;
  for (const char* f : files) {
    std::string bytes;
    status e;
    if (!readbytes(f, &bytes, &e)) {
      bad(&m, f, 0, 0, e.message, e.code);
      break;
    }
    if (!readfile(&m, f, bytes)) break;
  }
  if (!m.fail.failed()) complete(&m);
  if (m.fail.failed()) {
    report(m.fail);
    return m.fail.code;
  }
  writemerged(m);
  return 0;
}
