// Pearson's chi-square statistic of the observed and the random tables,
// and the Monte Carlo p value with its 95% limits.
//
// Arithmetic follows the program's own evaluation: expressions in extended
// precision (long double), rounded to double where a value is stored. The
// observed statistic sums row by row and skips zero cells; a random one sums
// column by column over every cell, so the two can differ by rounding for
// equal tables: a random statistic within a relative 1e-9 of the observed
// one counts as at least as large.
#ifndef MCSPECTRA_STATS_MONTECARLO_CHISQ_H_
#define MCSPECTRA_STATS_MONTECARLO_CHISQ_H_

#include <cstdint>

#include "stats/montecarlo/statistic.h"
#include "stats/tables/table.h"

// The terms of a random table's statistic, made once the first table is
// drawn: for each cell (column by column) and each value k it can take (0
// to its row total), the extended term (ye - 1) * k, split exactly into a
// double and the small remainder. With at most 1000 mutants in rows of at
// least 1, a column needs at most 2000 entries.
struct x2terms {
  bool ready;
  int32_t at[2 * kMaxMutants];   // first entry of each cell
  int32_t pos[2 * kMaxMutants];  // the cell's place in itab's block
  double hi[4 * kMaxMutants];
  double lo[4 * kMaxMutants];
};

// Lays out the terms of every value of every cell of t, column by column:
// term(k, e) of the cell's expected count e in extended precision, split
// into hi and lo; the terms are then ready. Pearson's term is the first;
// another statistic whose value is a sum of cells' terms gives its own.
void layterms(const Table* t, x2terms* terms,
              long double (*term)(double k, double e));

// The statistic of a random table in plain double, row by row, with a
// bound on how far it can lie from the program's own sum. For two columns
// a row's two cells follow from its first, so each row has a term for each
// value its first cell can take: the sum of its two cells' extended terms,
// rounded to double. The fast sum adds one term a row, in any order; both
// it and the program's sum (cell by cell, rounded after each cell) differ
// from the exact sum of the extended terms by at most a rounding of 2^-53
// for each addition times the sum of the terms' sizes, which the largest
// size of each row's terms bounds. So whenever the fast sum lies farther
// than `bound` from the threshold, it decides the count as the program's
// sum would; only in between is the program's sum made.
struct x2fast {
  bool ready;
  int32_t at[kMaxMutants];      // first term of each row
  double row[2 * kMaxMutants];  // row i's term for a first cell of k
  double bound;
  long exact;  // tables the program's sum had to decide (for tests)
};

// The statistic's values for one run.
struct Chisq {
  double x2;           // chi-square of the observed table
  double x2min;        // smallest random chi-square that counts as >= x2
  double x2m;          // chi-square of the current random table
  double axpval;       // random tables counted
  double axrat;        // the p value
  double lowerConfid;  // its 95% limits
  double upperConfid;
  x2terms terms;
  x2fast fast;
  const mcstatistic* stat;  // what counts (null: Pearson's)
};

// Pearson's X^2, as the drivers take it: observed(), countpass(),
// fastcount(), widex2() and widex2tables().
extern const mcstatistic kPearson;

// The statistic a run counts by.
static inline const mcstatistic* statof(const Chisq* x) {
  return x->stat != nullptr ? x->stat : &kPearson;
}

// Totals (sum, icol, rowsum, irow) and expected counts e of the observed
// table y with its column sums n, and its statistic x2; the counter axpval
// starts at 0, and stat is kPearson.
void observed(Table* t, Chisq* x);

// The statistic of a random table one cell at a time, for summing it
// alongside other work. x2cells() lays out the terms on its first call and
// gives the number of cells; the statistic is x2m = 0, then x2m = x2m +
// x2term() for each cell from 0, rounded to double after each; x2count()
// stores and counts it. The terms hold tables whose totals passed the
// table generator's checks (rows and columns of at least 1, at most 1000
// mutants): they are laid out only after its first table.
int x2cells(const Table* t, Chisq* x);
void x2count(Chisq* x, double x2m);

// The extended term of a cell of a table whose cells are the block
// `cells` (itab[0]): hi + lo restores it exactly.
static inline long double x2termof(const x2terms* terms, const int16_t* cells,
                                   int cell) {
  int32_t q = terms->at[cell] + cells[terms->pos[cell]];
  return static_cast<long double>(terms->hi[q]) + terms->lo[q];
}
static inline long double x2term(const Chisq* x, const Table* t, int cell) {
  return x2termof(&x->terms, t->itab[0], cell);
}

// x2m of the random table itab, summed as above; counts it when it reaches
// the observed x2.
void countpass(const Table* t, Chisq* x);

// Counts the random table in t->itab as countpass() does, with the same
// result, from the fast sum where it decides (its x2m then holds the fast
// sum). The terms are laid out at the first call, which must come after
// the table generator's first table.
void fastcount(const Table* t, Chisq* x);

// Pearson's statistic of a table of any size (stats/montecarlo/wide.h),
// of the observed totals (cells row-major): X^2 = sum over cells, row by
// row, of (x - E)^2 (1 / E) in long double, rounded to double at the end.
double widex2(const widetable* t, const int32_t* cells);

// widex2() of `tables` tables one after another (rows x cols cells each,
// from cells on) into x2: the same bits, two tables' sums side by side
// (each a chain of long double additions in widex2's order; the cells'
// expected counts and their inverses loaded once for both).
void widex2tables(const widetable* t, const int32_t* cells, int32_t tables,
                  double* x2);

// The p value axrat = axpval / NUMSIMS and its limits. With no iteration
// there is none, and the values stay 0.
void pvalue(Chisq* x, uint32_t NUMSIMS);

#endif  // MCSPECTRA_STATS_MONTECARLO_CHISQ_H_
