// The per-category phase of batch mode (--categories, and the report):
// for each category of the compared table its counts, expected counts,
// contribution to the statistic, adjusted residuals, the exact test of it
// against the others pooled with its Holm and Benjamini-Hochberg
// adjustments, and the max-T adjusted p value that the Monte Carlo's own
// random tables give (stats/categories/maxt.h). The figures go into the result
// record, in the file's order, for the output formats.
//
// The exact tests are made within budgets, each test's counted before it
// is begun (stats/categories/fisher.h): at most kCatRowSteps steps and
// kCatRowBytes bytes a test, at most kCatAllSteps steps all together (taken in
// the file's order), and the tests being made at once hold at most
// kCatPoolBytes between them. A test over a budget is not made and says
// which (catrow.exactwhy, catrow::why()); which tests are made depends on the
// table alone, never on the workers or the clock, and so do their p values.
#ifndef MCSPECTRA_RUN_CATEGORYPHASE_H_
#define MCSPECTRA_RUN_CATEGORYPHASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "stats/categories/budget.h"

struct maxtacc;
struct result;

// The table as the categories see it: rows x cols counts, row-major, and
// the categories' labels (a classic data file's are its row numbers); the
// counts and labels are filled only when the categories are asked for.
struct cattable {
  int32_t rows, cols;
  std::vector<int64_t> counts;
  std::vector<std::string> labels;
};

// Everything but the max-T p values into res->cats (which the run's
// random tables give afterwards, by catmaxt()), the exact tests shared
// among `workers` threads, with a progress line on a terminal.
void catfigures(const cattable& ct, int workers, result* res);

// The max-T p values and their limits from the counts of the run's random
// tables, into res->cats made by catfigures().
void catmaxt(const maxtacc& acc, result* res);

#endif  // MCSPECTRA_RUN_CATEGORYPHASE_H_
