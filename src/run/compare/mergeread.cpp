/*
 * Checks the bytes of one shard file after another against a shared merger and turns each
 * comparison's line into a heldline. mergeread settles the format, cuts the bytes at newlines and
 * sends a line through tsvline or jsonline, which split it into spans and hand text and spans to
 * takeline, where the two formats meet. The first file fixes what later ones are held against:
 * format, columns and, from the first comparison read, the run and its count. The names must be
 * set, from the TSV header or the first JSON comparison's keys, before a field can be looked up. A
 * fault is recorded by mergefault, whose false travels straight up and ends the reading.
 */
#include "run/compare/mergeread.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/text.h"
#include "run/output/compareout.h"
#include "stats/compare/compare.h"

namespace {

// A "key": value of a flat JSON object, the value as written.
struct pair {
  // The bytes between the key's quotes, as written.
  std::string key;
  // A string's span takes in both its quotes. The span is an offset into the scanned line, so it
  // means nothing without that line.
  fieldspan value;
};

// The columns known from a header (or a first JSON line's keys): the
// names, which must be unique, must hold p_value_plus_one, q_bh and p_holm
// and end with comparison, comparisons and run; p_exact, p_exact_lower
// and p_exact_upper (--exact) are read where they are. Other columns pass
// through as they are. False when the names are not such.
bool setnames(merger* m, const std::vector<std::string>& names) {
  size_t n = names.size();
  // Six is the three closing columns and the three required p value columns. The size is tested
  // first because names[n - 3] would wrap below zero on a shorter list.
  if (n < 6 || names[n - 3] != "comparison" || names[n - 2] != "comparisons" ||
      names[n - 1] != "run")
    return false;
  // Slots run parallel to want[]: at[w] receives the place of the column called want[w].
  int* const at[] = {&m->pplusat, &m->qat,       &m->holmat,
                     &m->exactat, &m->exactloat, &m->exacthiat};
  const char* const want[] = {"p_value_plus_one", "q_bh",
                              "p_holm",           "p_exact",
                              "p_exact_lower",    "p_exact_upper"};
  for (int* a : at) *a = -1;
  for (size_t k = 0; k < n; k++) {
    // A repeated name would let the later column silently take over the index of the earlier one,
    // so it is refused, also among the columns that only pass through.
    for (size_t c = 0; c < k; c++) {
      if (names[c] == names[k]) return false;
    }
    for (int w = 0; w < 6; w++) {
      if (names[k] == want[w]) *at[w] = static_cast<int>(k);
    }
  }
  // The three exact columns come together or not at all. takeline counts on this: its loop over
  // the optional columns stops at the first index of -1.
  bool exact = m->exactat >= 0 && m->exactloat >= 0 && m->exacthiat >= 0;
  bool none = m->exactat < 0 && m->exactloat < 0 && m->exacthiat < 0;
  if (m->pplusat < 0 || m->qat < 0 || m->holmat < 0 || !(exact || none))
    return false;
  // Stored only once all tests have passed, so a non-empty m->names means that the indices above
  // are good.
  m->names = names;
  return true;
}

// A line's fields, split at its tabs.
std::vector<std::string> tabfields(const std::string& s) {
  // Gives one field more than there are tabs, so an empty line is one empty field and a trailing
  // tab adds an empty last one.
  std::vector<std::string> f;
  size_t start = 0;
  for (size_t at; (at = s.find('\t', start)) != std::string::npos;) {
    f.push_back(s.substr(start, at - start));
    start = at + 1;
  }
  f.push_back(s.substr(start));
  return f;
}

}  // namespace

// Returning false lets a caller write "return mergefault(...)" in one step. Callers pass a byte
// offset plus 1 as the column, which keeps 0 free for "no column".
bool mergefault(merger* m, const char* file, long line, size_t column,
                const std::string& message, int code) {
  failwith(&m->fail, code, message, line, static_cast<long>(column));
  m->fail.file = file;
  return false;
}

namespace {

// A count written in decimal digits, at most 18 of them.
bool readcount(const std::string& s, fieldspan v, int64_t* out) {
  // Eighteen digits reach at most 10^18 - 1, below the int64_t limit of about 9.2 * 10^18, so the
  // sum below cannot overflow. A sign is no digit and is refused.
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
bool readnumber(const std::string& s, fieldspan v, double* out) {
  // The longest %.17g text, such as -1.2345678901234567e-308, has 24 characters, so 40 leaves room
  // and keeps the copy short.
  if (v.len == 0 || v.len > 40) return false;
  std::string t = s.substr(v.at, v.len);
  char* end = nullptr;
  *out = std::strtod(t.c_str(), &end);
  // strtod stops at the first byte it cannot use, so the end test refuses trailing text. It also
  // skips leading blanks and accepts "inf" and "nan", hence the other two tests.
  return *end == '\0' && std::isfinite(*out) && t[0] != ' ';
}

// The fields every line has, checked and held: v holds the spans of the
// line's values in the order of m->names; nothing is "NA" in TSV, "null"
// in JSON; a JSON line's strings keep their quotes.
bool takeline(merger* m, const char* file, long line, std::string text,
              const std::vector<fieldspan>& v, const char* nothing) {
  // v must have exactly as many entries as m->names, since it is indexed by the column numbers;
  // tsvline and jsonline compare the sizes before they call.
  size_t n = m->names.size();
  int64_t index = 0, count = 0;
  heldline h;
  fieldspan run = v[n - 1];
  if (m->kind == kMergeJson) {
    if (run.len < 2 || text[run.at] != '"' || text[run.at + run.len - 1] != '"')
      return mergefault(m, file, line, run.at + 1, "the run is not a string");
    // Sheds the quotes: a value "ab12" at offset 10 with length 6 becomes offset 11, length 4. The
    // length test above keeps a lone quote from passing as both ends.
    run.at++, run.len -= 2;
  }
  // Numbers in the files start at 1; the held index starts at 0, hence the subtraction further
  // down.
  if (!readcount(text, v[n - 3], &index) || index < 1)
    return mergefault(m, file, line, v[n - 3].at + 1,
                      "not a comparison's number");
  if (!readcount(text, v[n - 2], &count) || count < index)
    return mergefault(m, file, line, v[n - 2].at + 1,
                      "not the count of the run's comparisons (at least the "
                      "comparison's number)");
  double pplusone = 0;
  const fieldspan pv = v[m->pplusat];
  if (!readnumber(text, pv, &pplusone) || pplusone < 0 || pplusone > 1)
    return mergefault(m, file, line, pv.at + 1,
                      "p_value_plus_one is no p value");
  // q_bh, p_holm and the exact p value's: numbers, or nothing.
  const int maybe[] = {m->qat, m->holmat, m->exactat, m->exactloat,
                       m->exacthiat};
  double ex[3] = {0, 0, 0};
  bool given[3] = {false, false, false};
  // q_bh and p_holm are always present, so without the exact columns the loop ends at j = 2. An
  // empty field equals neither the word for nothing nor a number, and is a fault.
  for (int j = 0; j < 5 && maybe[j] >= 0; j++) {
    const fieldspan f = v[maybe[j]];
    double x = 0;
    bool none = text.compare(f.at, f.len, nothing) == 0;
    if (!none && !readnumber(text, f, &x))
      return mergefault(
          m, file, line, f.at + 1,
          m->names[maybe[j]] + " is neither a number nor " + nothing);
    // j = 2, 3, 4 fill slots 0, 1, 2: the exact value, its lower bound and its upper bound. A
    // value of nothing leaves 0 there, which given[] tells apart from a real 0.
    if (j >= 2) ex[j - 2] = x, given[j - 2] = !none;
  }
  h.testp = comparetestp(pplusone, given[2], given[0], ex[0], ex[2]);
  std::string r = text.substr(run.at, run.len);
  // The first comparison read, from whichever file has one, sets the run and count. Its file and
  // line are kept so that a later mismatch can name both places. A shard without comparisons
  // reaches this point never and so sets nothing.
  if (!m->known) {
    m->known = true;
    m->run = r;
    m->count = count;
    m->reffile = file;
    m->refline = line;
  } else if (r != m->run || count != m->count) {
    return mergefault(m, file, line, 0,
                      "a shard of another run (run " + printable(r) + " of " +
                          std::to_string(count) + " comparisons, where " +
                          printable(m->reffile) + ":" +
                          std::to_string(m->refline) + " is of run " +
                          printable(m->run) + " of " +
                          std::to_string(m->count) + ")");
  }
  // Lines are appended as they come; gaps and duplicates among the indices are not looked for
  // here.
  h.index = index - 1;
  h.q = v[m->qat];
  h.holm = v[m->holmat];
  // Only the pointer is kept, as in m->first and m->reffile, so the caller's file names must
  // outlive the merger.
  h.file = file;
  h.line = line;
  // Moved last, after the final use of text. The q and holm spans are offsets, not pointers, so
  // they stay right for the moved string.
  h.text = std::move(text);
  m->lines.push_back(std::move(h));
  return true;
}

bool tsvline(merger* m, const char* file, long line, std::string text) {
  // Splits as tabfields does but keeps offsets, so that values can be found again in the held
  // line.
  std::vector<fieldspan> v;
  size_t start = 0;
  for (size_t at; (at = text.find('\t', start)) != std::string::npos;) {
    v.push_back({start, at - start});
    start = at + 1;
  }
  v.push_back({start, text.size() - start});
  if (v.size() != m->names.size())
    return mergefault(m, file, line, 0,
                      std::to_string(v.size()) +
                          " fields where the header has " +
                          std::to_string(m->names.size()));
  return takeline(m, file, line, std::move(text), v, "NA");
}

// Reads the pairs of a flat JSON object from s[at] (past its '{'): "key":
// value, ", " between them, each value a string, a bare word (a number,
// null) or, in the header, the array's "[" ending the line. Returns the
// place past the closing '}' (past the "["), or npos with *where set.
size_t scanpairs(const std::string& s, size_t at, bool header,
                 std::vector<pair>* out, size_t* where) {
  // For {"a": 1, "b": "x"} scanned from 1, the value of a is the span (6, 1), the scan goes on at
  // 9, the value of b is (14, 3) with its quotes, and 18, the line's size, is returned. Callers
  // compare the result with the size to refuse text after the object.
  out->clear();
  for (;;) {
    *where = at;
    // A key ends at the next quote; no escapes are looked for in it.
    size_t close =
        at < s.size() && s[at] == '"' ? s.find('"', at + 1) : std::string::npos;
    if (close == std::string::npos || s.compare(close + 1, 2, ": ") != 0)
      return std::string::npos;
    pair p;
    p.key = s.substr(at + 1, close - at - 1);
    at = close + 3;
    p.value.at = at;
    if (at < s.size() && s[at] == '"') {
      // A backslash takes the byte after it along, so \" does not end the string. That step may
      // pass the end of the line, hence the >= below.
      for (at++; at < s.size() && s[at] != '"';) at += s[at] == '\\' ? 2 : 1;
      if (at >= s.size()) return *where = p.value.at, std::string::npos;
      at++;
    } else if (header && at + 1 == s.size() && s[at] == '[') {
      p.value.len = 1;
      out->push_back(p);
      return at + 1;
    } else {
      while (at < s.size() && std::strchr(",} \"[]{", s[at]) == nullptr) at++;
      // A bare word of no bytes means that the value is missing, as in "a": , and is refused.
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
  static const char* const kKeys[] = {"file",    "iterations", "seed",
                                      "compare", "count",      "run"};
  std::vector<pair> p;
  size_t where = 0;
  size_t end = s.empty() || s[0] != '{' ? std::string::npos
                                        : scanpairs(s, 1, true, &p, &where);
  // Seven keys for a whole run, eight for a shard, whose extra key sits just before "comparisons".
  bool shard = p.size() == 8 && p[6].key == "shard";
  // The order matters: p.back() is reached only when the size test has shown that p is not empty.
  bool keys = end == s.size() && (p.size() == 7 || shard) &&
              p.back().key == "comparisons" &&
              s.compare(p.back().value.at, 1, "[") == 0;
  for (size_t k = 0; keys && k < 6; k++) keys = p[k].key == kKeys[k];
  if (!keys)
    return mergefault(m, file, 1, where + 1,
                      "not the first line of --compare's JSON");
  std::vector<std::string> values;
  // Starts at 1 and so leaves out "file": shards whose table had another path still agree, and the
  // merged header shows the first file's. values[k] therefore belongs to kKeys[k + 1].
  for (size_t k = 1; k < 6; k++)
    values.push_back(s.substr(p[k].value.at, p[k].value.len));
  if (m->jsonvalues.empty()) {
    m->jsonvalues = values;
    // Rebuilt from the pairs without "shard". The last value is "[", so the head ends with the
    // array open.
    m->jsonhead = "{";
    for (size_t k = 0; k < p.size(); k++) {
      if (p[k].key == "shard") continue;
      m->jsonhead += (k ? ", \"" : "\"") + p[k].key +
                     "\": " + s.substr(p[k].value.at, p[k].value.len);
    }
    m->jsonhead += "\n";
    return true;
  }
  for (size_t k = 0; k < 5; k++) {
    if (values[k] != m->jsonvalues[k])
      return mergefault(m, file, 1, p[k + 1].value.at + 1,
                        "a shard of another run (its " +
                            std::string(kKeys[k + 1]) + " " +
                            printable(values[k]) + ", " + printable(m->first) +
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
    return mergefault(m, file, line, where + 1,
                      "not a comparison's JSON object");
  // Set by the first comparison of any file; later lines, in later files too, must have the same
  // keys in the same order.
  if (m->names.empty()) {
    std::vector<std::string> keys;
    for (const pair& k : p) keys.push_back(k.key);
    if (!setnames(m, keys))
      return mergefault(m, file, line, 0,
                        "not a comparison's keys (comparison, comparisons "
                        "and run last; p_value_plus_one, q_bh, p_holm)");
  }
  std::vector<fieldspan> v;
  for (size_t k = 0; k < p.size() && k < m->names.size(); k++) {
    // The value starts three bytes after the key's closing quote, so this is the 1-based column of
    // its opening quote: for q_bh opening at offset 20 the value is at 28, and 28 - 4 - 3 = 21.
    if (p[k].key != m->names[k])
      return mergefault(m, file, line, p[k].value.at - p[k].key.size() - 3,
                        "the key \"" + printable(p[k].key) + "\" where \"" +
                            m->names[k] + "\" belongs");
    v.push_back(p[k].value);
  }
  // The loop compares only as far as the shorter list goes, so a missing or surplus key at the end
  // shows up here.
  if (p.size() != m->names.size())
    return mergefault(m, file, line, 0,
                      std::to_string(p.size()) +
                          " keys where a comparison has " +
                          std::to_string(m->names.size()));
  return takeline(m, file, line, std::move(text), v, "null");
}

// The lines of one file.
}  // namespace

// After a false, m still holds the lines taken before the fault, so it is no complete set.
bool mergeread(merger* m, const char* file, const std::string& bytes) {
  mergekind kind = !bytes.empty() && bytes[0] == '{' ? kMergeJson : kMergeTsv;
  if (bytes.empty())
    return mergefault(m, file, 0, 0,
                      "empty: no shard's output (not even its header)");
  if (m->first == nullptr) {
    m->first = file;
    m->kind = kind;
  } else if (kind != m->kind) {
    return mergefault(m, file, 0, 0,
                      std::string(kind == kMergeJson ? "JSON" : "TSV") +
                          " where " + printable(m->first) + " is " +
                          (kind == kMergeJson ? "TSV" : "JSON") +
                          ": the shards of a run are of one format");
  }
  long line = 0;
  bool ended = false, comma = false;  // JSON: the array closed; a comma due
  for (size_t at = 0; at < bytes.size();) {
    size_t nl = bytes.find('\n', at);
    line++;
    // Each line must end in a newline, the last one too, which shows a file cut in the middle of a
    // line.
    if (nl == std::string::npos)
      return mergefault(m, file, line, 0,
                        "the line has no end (a shard cut short?)");
    std::string text = bytes.substr(at, nl - at);
    at = nl + 1;
    if (kind == kMergeTsv) {
      if (line > 1) {
        if (!tsvline(m, file, line, std::move(text))) return false;
        continue;
      }
      // An accepted header is never empty, so an empty tsvheader means that this is the first
      // file. Later headers must equal it byte for byte.
      if (m->tsvheader.empty() && !setnames(m, tabfields(text)))
        return mergefault(m, file, 1, 0, "not the header of --compare's TSV");
      if (m->tsvheader.empty()) {
        m->tsvheader = text;
      } else if (text != m->tsvheader) {
        return mergefault(m, file, 1, 0,
                          "a shard of another run (its columns are not " +
                              printable(m->first) + "'s)");
      }
      continue;
    }
    if (line == 1) {
      if (!jsonheader(m, file, text)) return false;
    } else if (ended) {
      return mergefault(m, file, line, 1,
                        "a line after the end of the comparisons");
    } else if (text == "]}" || text.compare(0, 14, "], \"summary\": ") == 0) {
      if (comma)
        return mergefault(m, file, line - 1, 0,
                          "a comma after the last comparison");
      ended = true;
    } else {
      if (line > 2 && !comma)
        return mergefault(m, file, line - 1, 0,
                          "no comma after a comparison that others follow");
      comma = !text.empty() && text.back() == ',';
      // The comma goes before the text is held, as being last in a shard says nothing about the
      // place in the whole run.
      if (comma) text.pop_back();
      if (text.empty()) return mergefault(m, file, line, 1, "an empty line");
      if (!jsonline(m, file, line, std::move(text))) return false;
    }
  }
  // Catches a JSON file that was cut exactly between two lines, which the newline test above lets
  // through.
  if (kind == kMergeJson && !ended)
    return mergefault(m, file, line, 0,
                      "the comparisons do not end (a shard cut short?)");
  return true;
}
