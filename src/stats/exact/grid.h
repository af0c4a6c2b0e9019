// Certain bounds on the exact p value by counting on a grid, for tables
// whose arrangements are too many to tell apart one by one.
//
// Each row's share of the statistic, a^2/r, is rounded down to a multiple
// of 1/H, so a table's share sum S lies in [K/H, (K + m)/H) for its grid
// sum K, m the rows whose totals do not divide H. A table counts for
// certain when K/H reaches the threshold, and may count when (K + m)/H
// passes it; the probability of the tables in between is the width of the
// bounds, about m/H times the density of S there, so a finer grid narrows
// them at a cost that grows with H. The rows are split in two parts; each
// part's distribution over (first-column count, K) is computed densely,
// cells lighter than a tiny weight at the ends of a count's range are
// dropped (their weight goes to the upper bound), and the two parts meet in
// one sum over the second part's cells. A row of many updates is shared
// among lim->workers threads (stats/exact/team.h), count by count of the
// distribution after it, each count's terms added in the one order, so
// that the bounds are the same for every count of workers. The sums are
// in floating point, and the bounds are widened by a proven bound on their
// rounding (stats/exact/rounding.h), so that they stay certain.
#ifndef MCSPECTRA_STATS_EXACT_GRID_H_
#define MCSPECTRA_STATS_EXACT_GRID_H_

#include <cstddef>
#include <cstdint>

#include "stats/exact/exact.h"

struct gridbounds {
  bool done;  // false: the deadline or the memory stopped the count
  bool full;  // the memory did
  long double lower, upper;
  // The cell updates the rows made (or, when the count stopped, had made
  // up to the row it stopped at): a measure of its work that depends on
  // the table and H alone, not on the clock or the count of workers.
  double work;
};

// The bounds on the grid of H units for the table with row totals
// rowtot[i] >= 1 and first-column counts first[i], rows >= 1, with both
// columns non-empty. The work stops when lim->now passes deadline or what
// it holds would take more than lim->memory bytes: the three pools of
// cells it may hold at once (stats/exact/grid.cpp) and, beside them, its
// tables of a count's range and of a row's factors, for every count of
// workers alike (the workers hold nothing of their own).
gridbounds gridcount(const int32_t* rowtot, const int32_t* first, int32_t rows,
                     int64_t H, double deadline, const exactlimits* lim);

// A number of grid units near target (at most a quarter more) whose
// rounded rows are as few for their number as such a choice allows: a
// multiple of the least common multiple of the most frequent totals.
int64_t gridunits(const int32_t* rowtot, int32_t rows, double target);

#endif  // MCSPECTRA_STATS_EXACT_GRID_H_
