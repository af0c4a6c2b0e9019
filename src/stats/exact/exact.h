// The exact p value of the chi-square statistic for a table of two
// columns: the share of all tables with the observed row and column
// totals, each weighted by its hypergeometric probability, whose statistic
// is at least the observed one less 1e-9 of it (the Monte Carlo's tie rule).
//
// The result is always a pair of certain bounds, lower <= P <= upper for
// the true fraction P: the sums are taken in floating point, and each
// bound is widened by a proven bound on their rounding (every weight is a
// sum of products of nonnegative numbers made from integers by +, *, /
// and the rounding of extended values to double, each within half a unit
// in the last place, nothing below the normal range; the bound counts the
// roundings a term can pass through, from the sizes of the work). The
// value p is given (exact) when the bounds are within kExactWidth of each
// other relative to lower, and lies between them; they are that close
// when every table was counted with keys that needed no rounding (below),
// and wider when the tables are too many to count in the time or memory
// allowed. The work goes on to the time limit unless the value is found
// or no grid left to count fits in memory. The bounds given are the
// intersection of every certain pair found, and the grids' ladder is
// chosen by the work each grid predicts, not by the clock, the limit or
// the count of workers (stats/exact/attempts.h): runs that count the same
// grids give the same bounds, and a later stop gives bounds within those
// of an earlier one, but for one case: a larger limit that lets the
// network's pass or walk run where a smaller one gave it up at once, when
// it then runs out of time all the same and leaves the grids less of it.
// The memory allowed is the whole process's while the work goes on: the
// work's tables are counted against all of it but kExactSlack (at most
// half), which is left to what no count names (the program, the threads'
// stacks, the heap's slack).
//
// The statistic rises with S = sum a_i^2 / r_i (a_i the first-column
// count of row i, r_i its total), since n1 n2 X^2 = N^2 S - N n1^2; keys
// are S in integer units of 1/D, with D the least common multiple of the
// row totals when it fits in 64 bits. The tie rule X^2 >= X^2_obs - 1e-9
// X^2_obs is then, exactly, key >= ceil(((1e9 - 1) N K_obs + D n1^2) /
// (1e9 N)) for the observed key K_obs, so tables equal to the observed one
// always count. Otherwise the keys of the rows whose
// totals do not divide D are rounded down, and a table whose key lies
// within that rounding of the threshold counts toward the upper bound
// only. Rows with small totals form a block whose distribution of keys is
// computed densely; the other rows are stages of a network whose nodes
// (rows done, first-column count so far, key so far) merge when equal, and
// are dropped or counted at once when every completion is decided. When the
// nodes would be too many for the memory, or the last two stages would
// visit many paths, those stages are walked depth first instead, leaving
// out the branches too light to matter (their weight is added to the upper
// bound, and is far below the width that gives the value). The bounds
// also come from counts on grids (stats/exact/grid.h), each finer than the
// last, until the time ends. The operating system is not used here: the
// caller passes its clock.
#ifndef MCSPECTRA_STATS_EXACT_EXACT_H_
#define MCSPECTRA_STATS_EXACT_EXACT_H_

#include <cstddef>
#include <cstdint>

// How close certain bounds give the value: upper - lower <= 1e-12 lower.
constexpr double kExactWidth = 1e-12;

// Of the memory allowed, what is left to the process beside the work's
// counted tables (but at most half of it).
constexpr size_t kExactSlack = size_t{96} << 20;

struct exactresult {
  bool exact;    // upper - lower <= kExactWidth * lower: p is given
  double p;      // then the value (within the bounds), else 0
  double lower;  // certain bounds on it: lower <= P <= upper
  double upper;
};

// Seconds from any fixed moment, for the time limit.
typedef double (*exactclock)(void* ctx);

// Called now and then: seconds used so far and the bounds found so far
// (0 and 1 before the first).
typedef void (*exactprogress)(void* ctx, double seconds, double lower,
                              double upper);

struct exactlimits {
  double seconds;          // time allowed
  size_t memory;           // bytes the process may hold for the work
                           // (kExactSlack of them are left to what it
                           // does not count: the threads' stacks, the
                           // heap's slack)
  exactclock now;          // the clock (required)
  exactprogress progress;  // may be null
  void* ctx;               // for now and progress
  // How the work is split, for tests and benchmarks: rows with totals up
  // to blockmax go into the dense block (as far as its size allows; 0:
  // none); grid > 0 makes one count on a grid of that many units and
  // nothing else, grid < 0 only the count of every table told apart (0: a
  // coarse grid, then every table told apart while memory and part of the
  // time allow, then finer grids). maxunits caps D,
  // the key units per unit of S (0: as 64 bits allow), so that tests reach
  // the rounded keys with small tables.
  int32_t blockmax;
  int64_t grid;
  int64_t maxunits;
  // When not every node fits, the network's last two stages are walked
  // depth first, leaving out the branches lighter than light times the
  // lower bound found so far (their weight goes to the upper bound). When
  // what was left out keeps the bounds from giving the value, the walk is
  // made again with lighter branches, while time allows. grid == -2 makes
  // only the first grid and this walk, for tests.
  double light;
  // The most nodes a stage may make (0: as memory allows), so that tests
  // reach the walk from a pass that ran out of room.
  int64_t maxnodes;
  // The paths of the last two stages above which they are walked depth
  // first even when their nodes would fit (tests set it low, to reach that
  // hand-over with small tables).
  double walkfrom;
  // How many consecutive sums of the last but one stage the walk reads
  // together (0: 8 when the block's counts hold many tails, else 1), so
  // that tests reach those groups with small tables.
  int32_t walkgroup;
  // Worker threads for the grids, the block, the network's stages and the
  // walk (0 or 1: the calling thread alone). With more, the workers never call
  // now or progress: the calling thread reads the clock while they count, so
  // neither need be safe for threads. The bounds are bit for bit the same for
  // every count of workers, given the same work done: only where the time ends,
  // which a real clock sets, moves with them. The memory allowed counts every
  // worker's share, and the grids need none of their own, so that the
  // finest grid that fits is the same for every count.
  int32_t workers;
  // The least work the grids' rows, the block and the network's stages
  // share among the workers (0: 2^18 cell updates a row, 2^20 cells, 2^16
  // visits a stage), so that tests reach the workers with small tables.
  double teamwork;
};

// 10 s, 1 GB, the block of totals 1 to 3, refinement down to exact,
// light 1e-26, the walk from 2e7 paths, one worker.
exactlimits exactdefaults(exactclock now, void* ctx);

// The exact p value of the table with row totals rowtot[i] >= 1 and first
// column counts first[i] (0 to rowtot[i]), rows >= 1, at most 1000
// mutants. A table with an empty column has one arrangement only: p = 1.
exactresult exactp(const int32_t* rowtot, const int32_t* first, int32_t rows,
                   const exactlimits* lim);

#endif  // MCSPECTRA_STATS_EXACT_EXACT_H_
