// The engine as a library, for the packages that bring it to R (r/) and
// Python (python/): a table held in memory (counts, the categories'
// labels, the spectra's names, optionally a design putting the spectra,
// then samples, into groups) and a run's options in, the result record
// that the program's outputs are written from (run/output/result.h) out,
// and the program's JSON object of it. The comparison is batch mode's own
// (comparelabelled(), run/batch.h), so a seed gives the figures the
// program gives with -s for the same table, bit for bit.
//
// A failure is a value (core/status.h: its code, message and place), never
// the end of the process nor text on a console: while the engine runs,
// the platform (platform/platform.h) is a quiet one over the native one
// that writes nothing and shows no progress line; the clocks, the memory
// and the processors are the native one's.
//
// One run at a time in a process: the engine's state (the generator, the
// classic tables' storage) is the process's, so enginerun() and
// enginecompare() hold a lock for the run. enginecancel() may be called
// from another thread.
#ifndef MCSPECTRA_ENGINE_ENGINE_H_
#define MCSPECTRA_ENGINE_ENGINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"
#include "run/compare/comparephase.h"
#include "run/output/result.h"
#include "stats/sequential/sequential.h"

// A table of rows categories x cols spectra.
struct enginetable {
  int32_t rows = 0, cols = 0;
  std::vector<int64_t> counts;       // row-major: counts[i * cols + j]
  std::vector<std::string> labels;   // rows labels, or none: "1" to rows
  std::vector<std::string> spectra;  // cols names, or none: "column N"
  // The design, when the spectra are samples to be put in groups (the
  // program's --groups): each sample (a spectrum's name), its group and,
  // when strata is not empty, its stratum. Spectra not named are left out.
  std::vector<std::string> samples, groups, strata;
};

// The counts of a table from row-major arrays of either width.
void enginecounts(enginetable* t, const int64_t* counts, int32_t rows,
                  int32_t cols);
void enginecounts(enginetable* t, const int32_t* counts, int32_t rows,
                  int32_t cols);

// A long table (the program's --long): n triples of a sample, a category
// and a count, turned into the wide table of a spectrum a sample and a row
// a category, both in the order of their first triple; a pair not given
// is 0. A pair given twice, or a count below 0, is a failure placed at
// its triple (line: the triple's number from 1).
bool enginewiden(const std::vector<std::string>& sample,
                 const std::vector<std::string>& category,
                 const std::vector<int64_t>& count, enginetable* out,
                 status* err);

// A run's options, as the program's (run/options.h) in batch mode.
struct engineopts {
  uint32_t iterations = 10000;  // -n
  bool seeded = false;          // -s given: seed holds it
  int32_t seed = 0;             // 0 to 942377567
  int32_t jobs = 0;             // -j; 0: every processor the process may use
  bool exact = false;           // --exact
  double exactseconds = 10;     // --exact-seconds
  bool categories = false;      // --categories: res->cats
  bool model = false;           // --model dm (needs a design)
  int16_t spectratype = 0;      // 1 PositionAndType, 2 Position, 0 none
  // --statistic: "chisq", "g" or "cosine" (stats/montecarlo/statistics.h);
  // null for the chi-square.
  const char* statistic = nullptr;
  // --alpha: whether p <= alpha, decided to the risk of --risk from as few
  // tables as that takes, iterations the most (res->sequential, decision).
  bool sequential = false;
  double alpha = 0;        // strictly between 0 and 1
  double risk = kSeqRisk;  // strictly between 0 and 0.5
  // --compare: "pairs", "rest" or "vs=NAME", for enginecompare(); null
  // for enginerun().
  const char* compare = nullptr;
  const char* name = "table";  // the table's name in the result's "file"
};

// The status of a run stopped by enginecancel().
constexpr int kEngineCancelled = 130;

// Runs the comparison. Returns true with *res filled (res->file is
// o.name, which must outlive it), or false with *err set: the program's
// exit status as its code (64 options that do not fit, 65 a table or
// design that cannot be compared, the classic codes 1 to 12,
// kEngineCancelled), its message, and its place: line and column the
// cell's row and column from 1 (a design's fault: its sample's number),
// 0 where it has none; err->file is "design" for a design's fault. The
// options are checked as the program's command line is (run/options/
// options.h): what it refuses together, the engine refuses in its words.
bool enginerun(const enginetable& t, const engineopts& o, result* res,
               status* err);

// The many comparisons of --compare (o.compare) of the table's spectra,
// each a test of two, as the program's `--compare ... --format tsv` makes
// them: their head and their lines, in the program's order, with the q
// values over all of them, into *out; with a design, of its groups, each
// its samples pooled (--compare with --groups). No categories nor model go
// with them. Returns true, or false with *err set as enginerun() sets it.
bool enginecompare(const enginetable& t, const engineopts& o, comparesink* out,
                   status* err);

// The lines as the TSV's columns (run/output/compareout.h), but the run's
// fingerprint (which hashes the file's bytes, that a table in memory has
// not): each column's name and its texts (a, b, decision) or its numbers
// (NaN for NA), a value a line.
struct enginecolumn {
  std::string name;
  bool text = false;
  std::vector<std::string> texts;
  std::vector<double> numbers;
};
std::vector<enginecolumn> enginecolumns(const comparesink& s);

// Asks the run in progress (or the next, if none is) to stop: it then
// fails with kEngineCancelled within a fraction of a second in its Monte
// Carlo loops. From any thread; enginerun() clears it as it ends.
void enginecancel();

// The program's JSON object of a result (--format json), on one line.
std::string enginejson(const result& res);

#endif  // MCSPECTRA_ENGINE_ENGINE_H_
