/*
 * Makes percentile bootstrap intervals for two effect sizes of a two-column table. bootintervals()
 * accumulates each column's counts, resample() draws new columns of the same totals from them,
 * effectsizes() scores each drawn table and quantile7() reads the limits off the scores. The draws
 * advance the generator behind amrand_(), so repeatable limits need it in the same state
 * beforehand.
 */
#include "stats/compare/effect.h"

#include <algorithm>
#include <cmath>

#include "stats/rng/ranmar.h"

double quantile7(std::vector<double>* v, double q) {
  if (v->empty()) return 0;
  std::sort(v->begin(), v->end());
  // For 5 values and q = 0.025, h is 0.1: a tenth of the way from the smallest to the next.
  double h = static_cast<double>(v->size() - 1) * q;
  size_t lo = static_cast<size_t>(std::floor(h));
  size_t hi = lo + 1 < v->size() ? lo + 1 : lo;
  return (*v)[lo] + (h - static_cast<double>(lo)) * ((*v)[hi] - (*v)[lo]);
}

namespace {

// One spectrum of `total` mutants drawn into column `col` of cells, each
// mutant's category the first whose cumulative count exceeds u total.
void resample(const std::vector<int64_t>& cum, int64_t total, int col,
              int64_t* cells) {
  int32_t rows = static_cast<int32_t>(cum.size());
  for (int32_t i = 0; i < rows; i++) cells[2 * i + col] = 0;
  for (int64_t m = 0; m < total; m++) {
    double u;
    amrand_(&u);
    // u in [0, 1): its place among the total mutants, 0 to total - 1.
    int64_t at = static_cast<int64_t>(u * static_cast<double>(total));
    if (at >= total) at = total - 1;
    // Counts 2, 0, 3 accumulate to 2, 2, 5: places 0 and 1 fall in category 0, places 2 to 4 in
    // category 2, and the empty category is never drawn.
    int32_t i = static_cast<int32_t>(
        std::upper_bound(cum.begin(), cum.end(), at) - cum.begin());
    cells[2 * i + col]++;
  }
}

}  // namespace

void bootintervals(const int64_t* cells, int32_t rows, double lo[2],
                   double hi[2]) {
  std::vector<int64_t> cum[2];
  int64_t total[2] = {0, 0};
  for (int col = 0; col < 2; col++) {
    for (int32_t i = 0; i < rows; i++) {
      total[col] += cells[2 * i + col];
      cum[col].push_back(total[col]);
    }
  }
  std::vector<int64_t> drawn(2 * static_cast<size_t>(rows));
  std::vector<double> cosines, tvds;
  for (int32_t k = 0; k < kBootTables; k++) {
    // Column 0 is drawn before column 1 from one stream; swapping them would change the limits.
    resample(cum[0], total[0], 0, drawn.data());
    resample(cum[1], total[1], 1, drawn.data());
    double c, d;
    effectsizes(drawn.data(), rows, &c, &d);
    cosines.push_back(c);
    tvds.push_back(d);
  }
  lo[0] = quantile7(&cosines, 0.025);
  hi[0] = quantile7(&cosines, 0.975);
  lo[1] = quantile7(&tvds, 0.025);
  hi[1] = quantile7(&tvds, 0.975);
}
