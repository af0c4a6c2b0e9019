// The exact p value of each category (row) of an r x c table against all
// the others pooled: the two-sided Fisher exact test of the 2 x c table
// (this row; the sum of the rest) with the table's column totals. Given the
// margins a 2 x c table with first row x has probability
//
//   P(x) = prod_j C(C_j, x_j) / C(N, R),
//
// and the p value is the sum of P(x) over the tables with P(x) <= P(obs)
// (1 + 1e-7): tables whose probability lies within a relative 1e-7 of the
// observed one's count as ties, as R's fisher.test counts them.
//
// Columns are taken smallest total first. For two columns the sum runs
// over the hypergeometric support directly. For more, the first c - 2
// columns are a network walked depth first (a node: columns done, count of
// the row so far); a node whose completions all count, or all do not, is
// settled at once: the completions' total weight is C(S, m) by
// Vandermonde's identity (S the remaining columns' total, m the row's
// remaining count), and the largest and smallest completion are known from
// a table made once per row. The last two columns of an unsettled node are
// a hypergeometric in one count whose log weight is concave, so the counts
// that count are its two tails, found by bisection and summed from
// cumulative sums made once per remaining count. With four columns or more
// the last three are settled together instead: for each remaining count,
// the completions that some past reaching it would not count are listed
// sorted by log weight with cumulative weights (the rest count for every
// past), so that a node costs one bisection.
//
// The work grows with the spread of the row's counts and with how
// improbable the observed row is: two columns cost O(R) per row (1536 rows
// of a table of 10^6 mutants: about 0.25 s with the log-factorial table);
// six columns with a row total of 3000 take about 0.5 s for a typical row,
// but rows far from expectation (p near 1e-20 at 1000, 1e-60 at 3000) take
// from seconds to minutes: give such tables a node budget.
//
// Probabilities are in log space: log k! from lgammal, tabulated once per
// table for k = 0 to N (16 bytes each, so up to some 10^7 mutants); a
// table's log probability is within about 1e-11 (absolute) of the true
// one for N up to 10^7, so the tie rule decides exactly as exact
// arithmetic would except for tables within that of the threshold (settling a
// node needs a margin of about 2^-57 lgamma(N + 1) beyond it; a node within
// that margin is opened). Terms are exponentiated relative to the
// normalizer and summed in long double; the p value carries a relative
// error of about 1e-12 (more only when it is below some 1e-300, where
// doubles underflow), and is at most 1.
#ifndef MCSPECTRA_STATS_FISHER_H_
#define MCSPECTRA_STATS_FISHER_H_

#include <cstdint>
#include <vector>

// A table prepared once for the tests of its rows.
struct fishertable {
  int32_t rows, cols;
  std::vector<int64_t> cells;  // row-major
  std::vector<int64_t> rowsum, colsum;
  int64_t total;
  std::vector<long double> lf;  // log k!, k = 0 to total
  bool pairsonly;  // settle the last two columns only (for tests)
};

// Prepares the rows x cols table `cells` (counts >= 0, rows >= 1, cols
// >= 1, the total at most 2^28).
void fisherprep(const int64_t* cells, int32_t rows, int32_t cols,
                fishertable* ft);

struct fisherresult {
  double p;       // the p value (when done)
  bool done;      // false when the node budget ran out first (p is then 0)
  int64_t nodes;  // network nodes and two-column sums visited
};

// The p value of row `row`. maxnodes > 0 stops the work after that many
// nodes (0: no limit). A row whose total is 0 or N, or a table with fewer
// than two non-empty columns, has p = 1.
fisherresult fishercat(const fishertable* ft, int32_t row, int64_t maxnodes);

// The p values of every row, without a node limit, into p[rows].
void fisherall(const int64_t* cells, int32_t rows, int32_t cols, double* p);

#endif  // MCSPECTRA_STATS_FISHER_H_
