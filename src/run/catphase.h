// The per-category phase of batch mode (--categories, and the report):
// for each category of the compared table its counts, expected counts,
// contribution to the statistic, adjusted residuals, the exact test of it
// against the others pooled with its Holm and Benjamini-Hochberg
// adjustments, and the max-T adjusted p value that the Monte Carlo's own
// random tables give (stats/maxt.h). The figures go into the result
// record, in the file's order, for the output formats.
#ifndef MCSPECTRA_RUN_CATPHASE_H_
#define MCSPECTRA_RUN_CATPHASE_H_

#include <cstdint>
#include <string>
#include <vector>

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
// random tables give afterwards, by catmaxt()).
void catfigures(const cattable& ct, result* res);

// The max-T p values and their limits from the counts of the run's random
// tables, into res->cats made by catfigures().
void catmaxt(const maxtacc& acc, result* res);

#endif  // MCSPECTRA_RUN_CATPHASE_H_
