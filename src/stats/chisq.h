// Pearson's chi-square statistic of the observed and the random tables,
// and the Monte Carlo p value with its 95% limits.
//
// Arithmetic follows the program's own evaluation: expressions in extended
// precision (long double), rounded to double where a value is stored. The
// observed statistic sums row by row and skips zero cells; a random one sums
// column by column over every cell, so the two can differ by rounding for
// equal tables: a random statistic within a relative 1e-9 of the observed
// one counts as at least as large.
#ifndef MCSPECTRA_STATS_CHISQ_H_
#define MCSPECTRA_STATS_CHISQ_H_

#include <cstdint>

#include "run/run.h"

// Totals (sum, icol, rowsum, irow), expected counts e and x2 of the
// observed table y; the counter axpval starts at 0.
void observed(Run* r);

// x2m of the random table itab; counts it when it reaches the observed x2.
void countpass(Run* r);

// The statistic of a random table one cell at a time, for summing it
// alongside other work: x2cells() is the number of cells (0 when the table
// does not fit the laid-out terms, which a table that passed the first
// draw always does); the statistic is x2m = 0, then x2m = x2m + x2term()
// for each cell from 0, rounded to double after each; x2count() stores and
// counts it. countpass() is exactly that.
int x2cells(Run* r);
void x2count(Run* r, double x2m);

// The extended term of a cell: hi + lo restores it exactly.
static inline long double x2term(const Run* r, int cell) {
  int32_t q = r->x2at[cell] + r->itab[0][r->x2pos[cell]];
  return static_cast<long double>(r->x2hi[q]) + r->x2lo[q];
}

// The p value axrat = axpval / NUMSIMS and its limits. With no iteration
// there is none, and the values stay 0.
void pvalue(Run* r);

#endif  // MCSPECTRA_STATS_CHISQ_H_
