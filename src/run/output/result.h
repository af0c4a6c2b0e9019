// The result of a batch run as one plain record: what every output format
// prints (run/output/textout.h, run/output/json.h), filled once the run's
// phases are done. A new format is a routine over this record, in a file of its
// own.
#ifndef MCSPECTRA_RUN_OUTPUT_RESULT_H_
#define MCSPECTRA_RUN_OUTPUT_RESULT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "stats/categories/categories.h"  // catrow
#include "stats/exact/exact.h"
#include "stats/groups/groups.h"
#include "stats/groups/spread.h"
#include "stats/model/dm.h"

struct mcstatistic;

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
  double chisq;                 // the observed chi-square
  // --statistic: what ordered the random tables (null: the chi-square)
  // and its observed value.
  const mcstatistic* statistic;
  double statvalue;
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
  // (empty without), gtest the group test and spreads each group's
  // heterogeneity.
  bool grouped;
  groupdesign design;
  std::vector<std::vector<std::string>> groupsamples;
  std::vector<std::string> strata;
  grouptest gtest;
  double groupseconds;  // the time the exact count was allowed
  groupmaxt gmaxt;      // the categories' max-T over the reassignments
  bool hasghist;        // ghist holds the reassignments' statistics
  histogram ghist;
  std::vector<groupspread> spreads;
  bool modeled;  // --model dm: model holds the Dirichlet-multinomial test
  dmtest model;
  // --alpha: the decision of the sequential run (a seqdecision of
  // stats/sequential/sequential.h: kSeqBelow, kSeqAbove or kSeqUndecided),
  // whether a boundary stopped it (else the most tables, most); the
  // iterations are the tables it drew.
  bool sequential;
  double alpha, risk;
  int32_t decision;
  bool byboundary;
  uint32_t most;
  int32_t ticks;   // the iterations' time in clock ticks
  double seconds;  // and in seconds
};

#endif  // MCSPECTRA_RUN_OUTPUT_RESULT_H_
