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

struct Run;

// Totals (sum, icol, rowsum, irow), expected counts e and x2 of the
// observed table y; the counter axpval starts at 0.
void observed(Run* r);

// x2m of the random table itab; counts it when it reaches the observed x2.
void countpass(Run* r);

// The p value axrat = axpval / NUMSIMS and its limits. With no iteration
// there is none, and the values stay 0.
void pvalue(Run* r);

#endif  // MCSPECTRA_STATS_CHISQ_H_
