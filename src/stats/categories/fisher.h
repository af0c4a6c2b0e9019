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
// The walked row is the smaller of the row and the rest (the same tables,
// mirrored), of total r; empty columns are dropped and the others taken
// smallest total first. Two ways sum the same tables:
//
//   walk   the first c - 2 columns are walked depth first; the last two,
//          given the count m left for them, are a hypergeometric in one
//          count whose log weight is concave, so the counts that count
//          are its two tails, found by bisection and summed outward until
//          what is left is below 1e-17 of the sum (the log-concavity
//          bounds it by a geometric series), or as 1 less the middle when
//          the middle is short and at most half. Cost: the walk's nodes
//          (about r^(c-2) / (c-2)!) times a bisection.
//   halves the columns are split in two groups; for each count s of the
//          first group, the first group's ways to hold s and the second
//          group's ways to hold r - s are listed, sorted by log weight, and
//          paired off in one pass with the second list's cumulative
//          weights. Cost: the lists' entries times their logarithm, with
//          memory for the largest pair of lists only.
//
// Before anything is summed the work of each way is counted from the
// numbers of ways each group of columns can hold each count (a sum over
// counts, c r steps): the steps (a step: a node, an entry listed or sorted
// a level, a bisection step, a term summed; some 10^8 a second) and the
// bytes each way needs. The cheaper way that fits the memory limit is taken;
// a test whose every way is over the limits is not made, and says which
// limit it was over. A walk that runs past its step limit (its tails
// summed are not counted beforehand) stops, over its time.
//
// Probabilities are in log space: log k! from lgammal, tabulated once per
// table for k up to min(N, 2^22) (64 MiB at most) and computed beyond; a
// table's log probability is within about 1e-11 (absolute) of the true
// one for N up to 10^7, so the tie rule decides exactly as exact arithmetic
// would except for tables within that of the threshold. Terms are
// exponentiated relative to their group's normalizer and summed in long
// double; the p value carries a relative error of about 1e-12 (more only
// when it is below some 1e-300, where doubles underflow, and is then 0),
// and is at most 1.
#ifndef MCSPECTRA_STATS_CATEGORIES_FISHER_H_
#define MCSPECTRA_STATS_CATEGORIES_FISHER_H_

#include <cstdint>
#include <vector>

// A table prepared once for the tests of its rows.
struct fishertable {
  int32_t rows, cols;
  std::vector<int64_t> cells;  // row-major
  std::vector<int64_t> rowsum, colsum;
  int64_t total;
  std::vector<long double> lf;  // log k!, k = 0 to min(total, 2^22)
  int32_t way;    // 0: the cheaper; for tests, 1 the walk, 2 the halves
  int32_t split;  // with way 2, the first group's columns (0: the cheapest)
};

// Prepares the rows x cols table `cells` (counts >= 0, rows >= 1, cols
// >= 1, the total below 2^62).
void fisherprep(const int64_t* cells, int32_t rows, int32_t cols,
                fishertable* ft);

// Limits of one test: its steps and its bytes (0: no limit).
struct fisherlimits {
  int64_t steps, bytes;
};

enum fisherstatus { kFisherDone = 0, kFisherTime = 1, kFisherMemory = 2 };

// What a test will cost, counted before it is made: the way chosen (1
// the walk, 2 the halves, with the first group's columns in split; 0 when
// the test is trivial), its steps (for the walk, without the tails'
// terms) and its bytes at most; status kFisherTime or kFisherMemory when
// no way fits the limits. Steps and bytes saturate at INT64_MAX.
struct fisherplan {
  fisherstatus status;
  int32_t way, split;
  int64_t steps, bytes;
};

struct fisherresult {
  double p;             // the p value (when done; else 0)
  fisherstatus status;  // done, or the limit it was over
  int64_t steps;        // the steps made (or planned, when not begun)
  int64_t bytes;        // the bytes it needed (or would have)
};

// The plan of row `row`'s test under `lim` (null: no limits).
fisherplan fisherplanrow(const fishertable* ft, int32_t row,
                         const fisherlimits* lim);

// The p value of row `row` under `lim` (null: no limits). A row whose
// total is 0 or N, or a table with fewer than two non-empty columns, has
// p = 1.
fisherresult fishercat(const fishertable* ft, int32_t row,
                       const fisherlimits* lim);

// The p values of every row, without limits, into p[rows].
void fisherall(const int64_t* cells, int32_t rows, int32_t cols, double* p);

#endif  // MCSPECTRA_STATS_CATEGORIES_FISHER_H_
