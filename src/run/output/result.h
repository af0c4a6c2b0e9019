// The result of a batch run as one plain record: what every output format
// prints (run/output/textout.h, run/output/json.h), filled once the run's
// phases are done. A new format is a routine over this record, in a file of its
// own.
#ifndef MCSPECTRA_RUN_OUTPUT_RESULT_H_
#define MCSPECTRA_RUN_OUTPUT_RESULT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "stats/exact/exact.h"
#include "stats/groups/groups.h"

// One category's figures (--categories): counts, expected counts and
// residuals per spectrum, in the spectra's order. The max-T values are
// NaN when no random table was drawn.
struct catrow {
  std::string label;
  std::vector<int64_t> counts;
  std::vector<double> expected;
  double contribution;
  std::vector<double> residual;  // adjusted standardized, per spectrum
  double pexact, pholm, pbh;     // exact test against the rest, adjusted
  // Why the exact test was not made (its p values NaN): 0 it was, 1 over
  // its time budget, 2 over its memory budget (run/categoryphase.h).
  int32_t exactwhy;
  // That reason in a word, as every format writes it: "" (made), "time"
  // or "memory".
  const char* why() const {
    return exactwhy == 1 ? "time" : exactwhy == 2 ? "memory" : "";
  }
  double pmaxt, pmaxtlo, pmaxthi;  // max-T adjusted, with its 95% limits
};

struct result {
  const char* file;  // the data file as named ("-": standard input)
  // A labelled table's chosen columns (empty for a classic data file), the
  // labels of the categories it left out, and the warnings said on
  // standard error.
  std::vector<std::string> spectra, leftout, warnings;
  int16_t spectratype;          // 1 position and type, 2 position, else none
  uint32_t rows;                // categories
  std::vector<double> mutants;  // each spectrum's total
  int64_t ntotal;               // mutants in all
  double chisq;                 // the observed statistic
  int32_t seed;
  uint32_t iterations;
  double count;              // random tables at least as extreme
  double p;                  // count / iterations (0 with no iteration)
  double lower, upper;       // its 95% limits (Wald's, as the screen shows)
  double pplusone;           // (count + 1) / (iterations + 1)
  double cplower, cpupper;   // the exact binomial (Clopper-Pearson) limits
  bool exactasked;           // --exact given
  bool exactdone;            // and the exact p value computed (two spectra)
  exactresult exact;         // it, or its bounds
  double exactseconds;       // the time it took
  bool categories;           // --categories: cats holds every category
  bool allcategories;        // --categories=all: the text shows every one
  std::vector<catrow> cats;  // in the file's order
  // --groups: the spectra are the groups, design holds their samples,
  // groupsamples each group's sample names, strata the strata's names
  // (empty without), and gtest the group test.
  bool grouped;
  groupdesign design;
  std::vector<std::vector<std::string>> groupsamples;
  std::vector<std::string> strata;
  grouptest gtest;
  int32_t ticks;             // the iterations' time in clock ticks
  double seconds;            // and in seconds
};

#endif  // MCSPECTRA_RUN_OUTPUT_RESULT_H_
