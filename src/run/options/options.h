// The command line: GNU-style options anywhere on the line (short and long
// forms, "--" ends them), and the first other word as the command word;
// further words are ignored. The same parser serves every system.
#ifndef MCSPECTRA_RUN_OPTIONS_OPTIONS_H_
#define MCSPECTRA_RUN_OPTIONS_OPTIONS_H_

#include <cstdint>
#include <string>

#include "input/variants/calls.h"

struct mcstatistic;

// How the result is written.
enum outformat { kFormatText, kFormatJson, kFormatTsv };

// The bootstrap tables of --model dm without -n (which it then implies).
constexpr uint32_t kModelTables = 999;

// The time the exact p value may take unless --exact-seconds says.
constexpr double kExactSeconds = 10;

// The options of a run, resolved: every default decided here once.
struct runopts {
  const char* file;       // the data file; "-" is standard input
  bool fileset;           // -f given
  bool batch;             // -n given: run without asking
  uint32_t iterations;    // the count -n gave
  bool seeded;            // -s given
  int32_t seed;           // the seed -s gave
  outformat format;       // --format: text, json, tsv (the categories' table)
  bool categories;        // --categories: the figures of every category
  bool allcategories;     // --categories=all: the text shows every one
  bool exact;             // --exact: the exact p value as well
  double exactseconds;    // --exact-seconds: the time it may take (10)
  const char* columns;    // --columns: the spectra chosen, or null
  const char* report;     // --report: the HTML page to write, or null
  const char* groups;     // --groups: the sample sheet, or null
  bool longtable;         // --long: the table is long (sample, category, count)
  const char* longnames;  // --long S,C,N: its three columns, or null
  bool model;             // --model dm: the Dirichlet-multinomial test
  // --compare: many comparisons of two (pairs, rest, vs=NAME or a
  // contrasts file), or null; --shard K/N: the K-th of N parts of them
  // (shardn 0: all); --effect-intervals: the effect sizes' intervals.
  const char* compare;
  int32_t shardk, shardn;
  bool effectintervals;
  // --statistic: what orders the random tables (stats/montecarlo/
  // statistics.h); null for Pearson's X^2, the default.
  const mcstatistic* statistic;
  // --alpha A: decide whether p <= A, drawing tables until the decision is
  // certain to the risk of --risk (stats/sequential/sequential.h), -n
  // the most; riskset: --risk given.
  bool sequential, riskset;
  double alpha, risk;
  // What is gathered from each random table beside the count: the
  // categories' max-T counts (for --categories and the report) and the
  // histogram of the statistics (for the report).
  bool gathercategories, gatherhistogram;
  int32_t jobs;      // worker threads: -j, or else batch mode's every
                     // processor and the prompt's one (never 0 once
                     // parsed)
  const char* word;  // the command word, or null
  callopts calls;    // variant calls: every -f, --reference, ...
};

// The most worker threads -j takes.
constexpr int32_t kMaxJobs = 1024;

enum OptResult {
  OPT_RUN,      // run with the options
  OPT_HELP,     // -h: show the usage text
  OPT_VERSION,  // -V: show the version
  OPT_USAGE,    // a usage error; *problem says what it is
};

// The options of a run given none: the prompt's (the usual data file, one
// worker).
runopts defaultopts();

// The options of argv into *o, every default resolved (the usual data
// file, the workers, the exact p value's time).
OptResult parseoptions(int argc, const char* const* argv, runopts* o,
                       std::string* problem);

// The checks parseoptions() makes once every option is read (what needs
// batch mode, what cannot go together), for options set otherwise (the
// engine's, src/engine): false with *problem set at the first misuse.
bool optionsfit(const runopts* o, std::string* problem);

// Whether the line asks for JSON (--format json, in any of its spellings,
// before "--"), however the rest of it parses: a usage error is then a
// JSON object too.
bool jsonasked(int argc, const char* const* argv);

// The usage text of -h (run/entry.cpp), and the version line of -V
// ("mcspectra 1.1.0").
extern const char kUsage[];

#endif  // MCSPECTRA_RUN_OPTIONS_OPTIONS_H_
