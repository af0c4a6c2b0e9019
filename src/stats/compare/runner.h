// The comparisons of a run made on worker threads, each one whole on one
// thread: its random tables are those of the same two spectra compared
// alone (mcspectra -n N -s SEED --columns A,B, with the same --statistic),
// bit for bit, since each starts as a fresh process does, from its own
// seed: two spectra of at
// most 1000 mutants by the classic path's tables (stats/tables/boyett.h)
// and count (stats/montecarlo/chisq.h), others by the tables of any size
// (stats/montecarlo/wide.h). The alone run spreads one comparison's
// tables over its workers, with the same count; here the workers share
// the comparisons instead, which costs nothing to split.
#ifndef MCSPECTRA_STATS_COMPARE_RUNNER_H_
#define MCSPECTRA_STATS_COMPARE_RUNNER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/categories/categories.h"
#include "stats/exact/exact.h"

class team;
struct mcstatistic;

// One comparison: its two-column table and seed in, its result out.
struct comparework {
  std::vector<int64_t> cells;  // rows x 2, row-major; no row of zeros
  std::vector<int32_t> rowof;  // each row's category in the whole table
  int32_t rows = 0;
  int32_t seed = 0;

  int16_t code = 0;      // 0, or the classic failure code of its table
  bool classic = false;  // drawn by the classic path
  double x2 = 0;         // the observed statistic
  double count = 0;      // random tables at least as extreme
  double p = 0, lower = 0, upper = 0;  // count / N and its 95% limits
  double cosine = 0, tvd = 0;          // stats/compare/effect.h
  // With intervals: the null's and the bootstrap's 95% intervals, [0] the
  // cosine's and [1] the distance's.
  double nulllo[2] = {0, 0}, nullhi[2] = {0, 0};
  double bootlo[2] = {0, 0}, boothi[2] = {0, 0};
  // With exact: the exact p value's bounds (and the value when they give
  // it), made for a table of at most 1000 mutants only.
  bool exactmade = false;
  exactresult ex = {false, 0, 0, 1};
  // With categories: each row's figures (stats/compare/catcompare.h),
  // labels left empty.
  std::vector<catrow> cats;
};

// The memory each comparison's exact p value may take, whatever the count
// of workers (the bounds found depend on it, and must not depend on them).
constexpr size_t kCompareExactMemory = size_t{256} << 20;

struct compareopts {
  uint32_t iterations = 0;  // random tables a comparison
  bool intervals = false;   // the effect sizes' intervals too
  bool categories = false;  // the categories' figures too
  // The exact p value too, each comparison given exactseconds on the
  // clock now (which must be safe to call from any thread).
  bool exact = false;
  double exactseconds = 0;
  exactclock now = nullptr;
  void* ctx = nullptr;
  // What orders the random tables (stats/montecarlo/statistics.h): null
  // for Pearson's X^2; x2 is then that statistic's observed value.
  const mcstatistic* statistic = nullptr;
};

// Makes work[0..n-1], on the team's workers when pool is not null (each
// worker taking the next comparison not yet taken), else on this thread.
// The results do not depend on which thread made which.
void runcomparisons(comparework* work, int64_t n, const compareopts& o,
                    team* pool);

// One comparison on the calling thread (which it reseeds).
void runcomparison(comparework* w, const compareopts& o);

#endif  // MCSPECTRA_STATS_COMPARE_RUNNER_H_
