/*
 * Reads the shard files one after another into a single merger, checks that together they hold
 * each comparison of one run exactly once, and prints them in order with freshly computed q and
 * Holm values. A fault is recorded in the merger, and the first one stops the work and decides the
 * exit status. Output starts only after the checks have passed, so incomplete shards leave nothing
 * on standard output.
 */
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
#include "run/compare/mergeread.h"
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
// The run's count checked against a JSON header's, and every comparison
// found once; the lines then in their order.
bool complete(merger* m) {
  if (!m->known)
    return mergefault(m, nullptr, 0, 0,
                      "no comparison in any of the files: nothing to merge");
  // The header values are compared as the text they had in the file, which is why the count is
  // turned into a string here and the run is given quotes below.
  if (m->kind == kMergeJson && m->jsonvalues[3] != std::to_string(m->count))
    return mergefault(m, m->first, 1, 0,
                      "a header of " + printable(m->jsonvalues[3]) +
                          " comparisons over lines of " +
                          std::to_string(m->count));
  if (m->kind == kMergeJson && m->jsonvalues[4] != "\"" + m->run + "\"")
    return mergefault(m, m->first, 1, 0,
                      "a header of run " + printable(m->jsonvalues[4]) +
                          " over lines of run " + printable(m->run));
  // Sorting brings repeats together and puts the lines in output order. Being stable, it keeps
  // equal numbers in the order they were read, so the message names the later one as the repeat.
  std::stable_sort(
      m->lines.begin(), m->lines.end(),
      [](const heldline& x, const heldline& y) { return x.index < y.index; });
  for (size_t k = 1; k < m->lines.size(); k++) {
    const heldline &x = m->lines[k - 1], &y = m->lines[k];
    if (x.index == y.index)
      return mergefault(m, y.file, y.line, 0,
                        "comparison " + std::to_string(y.index + 1) +
                            " again (it is also at " + printable(x.file) + ":" +
                            std::to_string(x.line) + ")");
  }
  // The gaps, as ranges of comparison numbers.
  std::string gaps;
  int64_t ranges = 0, missing = 0, next = 0;
  // The extra turn at k == size uses the count as its end, which catches a gap after the last
  // line. With 6 comparisons and indexes 0, 3 and 4, next is 1 when upto is 3, giving "2-3", then
  // 5 when upto is 6, giving "6": 3 missing. Numbers are printed from 1.
  for (size_t k = 0; k <= m->lines.size(); k++) {
    int64_t upto = k < m->lines.size() ? m->lines[k].index : m->count;
    if (upto > next) {
      missing += upto - next;
      // Only the first 20 ranges are spelled out, but missing goes on counting through all of
      // them.
      if (++ranges <= 20) {
        gaps += (ranges > 1 ? ", " : "") + std::to_string(next + 1);
        if (upto - next > 1) gaps += "-" + std::to_string(upto);
      }
    }
    next = upto + 1;
  }
  if (missing == 0) return true;
  if (ranges > 20) gaps += ", ...";
  return mergefault(m, nullptr, 0, 0,
                    std::string(missing > 1 ? "comparisons " : "comparison ") +
                        gaps + " missing, of " + std::to_string(m->count) +
                        " (" + std::to_string(missing) +
                        " in all: a shard not given?)");
}

std::string tsvnumber(double v) {
  char buf[40];
  // 17 significant digits are enough for a double to read back as the same value.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The merged output, with the q values over all the lines.
void writemerged(const merger& m) {
  std::vector<double> p, q, holm;
  // The adjustment needs the p values of all shards at once, so it waits for the full list; q[k]
  // and holm[k] then belong to lines[k].
  for (const heldline& h : m.lines) p.push_back(h.testp);
  compareadjust(p, &q, &holm);
  bool json = m.kind == kMergeJson;
  std::string s = json ? m.jsonhead : m.tsvheader + "\n";
  int64_t differ = 0;
  for (size_t k = 0; k < m.lines.size(); k++) {
    const heldline& h = m.lines[k];
    differ += q[k] <= kCompareLevel;
    // Both fields are replaced inside the original text and everything around them is copied byte
    // for byte. With q at 4 and holm at 6, each one long, bytes 0 to 3, byte 5 and those from 7 on
    // are kept. The q field must come before the Holm field, or the unsigned length between them
    // would wrap.
    size_t qend = h.q.at + h.q.len, holmend = h.holm.at + h.holm.len;
    s.append(h.text, 0, h.q.at);
    s += json ? jsonnumber(q[k]) : tsvnumber(q[k]);
    s.append(h.text, qend, h.holm.at - qend);
    s += json ? jsonnumber(holm[k]) : tsvnumber(holm[k]);
    s.append(h.text, holmend, std::string::npos);
    // JSON lines are array elements, so the last one gets no comma.
    s += json && k + 1 < m.lines.size() ? ",\n" : "\n";
    // Text is passed on in pieces of a little over 64 KiB, so the merged output is not built up a
    // second time in memory.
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
  // The place grows as far as it is known, as in "a.tsv:7:3"; a line or column of 0 is left out,
  // and a column is not shown without its line.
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
  // Arguments count from 0, so argv must start after the program's name and the word merge.
  for (int i = 0; i < argc; i++) {
    const char* a = argv[i];
    if (!words && std::strcmp(a, "--") == 0) {
      words = true;
    } else if (!words &&
               (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0)) {
      con_printf("%s", kMergeUsage);
      // Options are taken from left to right: help ends the run even after file names, but an
      // invalid option before it is reported first.
      return 0;
    } else if (!words && a[0] == '-' && a[1] != '\0') {
      // A lone "-" is not an option and is kept as a file name, as is everything after "--".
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
      mergefault(&m, f, 0, 0, e.message, e.code);
      break;
    }
    if (!mergeread(&m, f, bytes)) break;
  }
  // The result of complete() is not needed here, since mergefault() leaves what it found in
  // m.fail, which the next test reads.
  if (!m.fail.failed()) complete(&m);
  if (m.fail.failed()) {
    report(m.fail);
    return m.fail.code;
  }
  writemerged(m);
  return 0;
}
