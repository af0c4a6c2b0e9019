/*
 * Measures how far the samples inside each group disagree. groupspreads cuts a group's own table
 * out of the design, without empty samples and categories, and hands it to the moment estimate,
 * the C(alpha) test and the Monte Carlo chi-square in turn. The first two are plain sums over the
 * table; only the last draws from the generator, which is reseeded for each group just before. A
 * figure that cannot be computed stays NaN without holding back the others.
 */
#include "stats/groups/spread.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "stats/montecarlo/wide.h"
#include "stats/montecarlo/widejobs.h"
#include "stats/rng/ranmar.h"

int32_t groupseed(int32_t seed, int32_t g) {
  int64_t span = int64_t{kSeedMax} + 1;
  // Adding span after the first modulus folds a negative seed into 0 to kSeedMax: -1 becomes
  // kSeedMax. The arithmetic is 64-bit because 1000003 * (g + 1) passes int32_t's range from g =
  // 2147 on.
  int64_t s = (int64_t{seed} % span + span) % span;
  return static_cast<int32_t>((s + 1000003 * (int64_t{g} + 1)) % span);
}

double dmdispersion(const int64_t* counts, int32_t rows, int32_t samples) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> n(samples, 0.0), pi(rows, 0.0);
  double N = 0, sumsq = 0;
  int32_t J = 0;
  for (int32_t j = 0; j < samples; j++) {
    for (int32_t i = 0; i < rows; i++) {
      n[j] += static_cast<double>(counts[static_cast<size_t>(i) * samples + j]);
    }
    if (n[j] > 0) J++;
    N += n[j];
    sumsq += n[j] * n[j];
  }
  // N equals J when each sample with mutants holds just one; N - J, a divisor below, would then be
  // 0, as J - 1 is with a single sample.
  if (J < 2 || !(N > J)) return nan;
  for (int32_t i = 0; i < rows; i++) {
    for (int32_t j = 0; j < samples; j++) {
      pi[i] +=
          static_cast<double>(counts[static_cast<size_t>(i) * samples + j]);
    }
    pi[i] /= N;
  }
  double msp = 0, msg = 0;
  for (int32_t j = 0; j < samples; j++) {
    if (!(n[j] > 0)) continue;
    double between = 0, within = 0;
    for (int32_t i = 0; i < rows; i++) {
      double p =
          static_cast<double>(counts[static_cast<size_t>(i) * samples + j]) /
          n[j];
      between += (p - pi[i]) * (p - pi[i]);
      within += p * (1 - p);
    }
    msp += n[j] * between;
    msg += n[j] * within;
  }
  msp /= J - 1;
  msg /= N - J;
  // Two samples of two mutants each over two categories: (2, 0) and (0, 2) give msp 2, msg 0, nc 2
  // and theta 1, while (1, 1) twice gives msp 0, msg 1 and theta -1. With all mutants in one
  // category both squares are 0, and so is den: NaN.
  double nc = (N - sumsq / N) / (J - 1);
  double den = msp + (nc - 1) * msg;
  return den > 0 ? (msp - msg) / den : nan;
}

// x^(r), the falling factorial x (x - 1) ... (x - r + 1).
static long double falling(long double x, int r) {
  // A whole x below r meets a zero factor, as in 3 * 2 * 1 * 0 for falling(3, 4), so small margins
  // drop out of the higher moments by themselves.
  long double f = 1;
  for (int i = 0; i < r; i++) f *= x - i;
  return f;
}

bool calphatest(const int64_t* counts, int32_t rows, int32_t samples, double* z,
                double* p) {
  *z = *p = std::numeric_limits<double>::quiet_NaN();
  std::vector<long double> n(samples, 0), X;
  long double N = 0, T = 0;
  for (int32_t i = 0; i < rows; i++) {
    const int64_t* row = counts + static_cast<size_t>(i) * samples;
    long double x = 0, same = 0;
    for (int32_t j = 0; j < samples; j++) {
      long double c = static_cast<long double>(row[j]);
      n[j] += c;
      x += c;
      same += falling(c, 2);
    }
    if (x == 0) continue;
    X.push_back(x);
    T += same / x;  // times N below
  }
  for (long double v : n) N += v;
  int64_t K = static_cast<int64_t>(X.size());
  // The sums of the moments over the samples and over the categories
  // (w_k = N / X_k, the inverse of the pooled share).
  long double n2 = 0, n2sq = 0, n3 = 0, n4 = 0;
  for (long double v : n) {
    n2 += falling(v, 2);
    n2sq += falling(v, 2) * falling(v, 2);
    n3 += falling(v, 3);
    n4 += falling(v, 4);
  }
  long double x2 = 0, x2sq = 0, x3 = 0, x4 = 0, x2w = 0;
  for (long double x : X) {
    long double w = N / x;
    x2 += w * falling(x, 2);
    x2sq += w * w * falling(x, 2) * falling(x, 2);
    x3 += w * w * falling(x, 3);
    x4 += w * w * falling(x, 4);
    x2w += w * w * falling(x, 2);
  }
  // N of at least 4 keeps N2, N3 and N4 above zero as divisors.
  if (K < 2 || !(n2 > 0) || N < 4) return false;
  T *= N;
  long double N2 = falling(N, 2), N3 = falling(N, 3), N4 = falling(N, 4);
  // second is E T^2, summed over pairs of cells. The four products over N4 are, in order, pairs
  // differing in both sample and category, in category only, in sample only, and a cell with
  // itself. The last also needs the N3 and N2 terms, since (x (x - 1))^2 = x^(4) + 4 x^(3) + 2
  // x^(2).
  long double mean = n2 * x2 / N2;
  long double second =
      ((n2 * n2 - n2sq) * (x2 * x2 - x2sq) + n4 * (x2 * x2 - x2sq) +
       (n2 * n2 - n2sq) * x4 + n4 * x4) /
          N4 +
      4 * n3 * x3 / N3 + 2 * n2 * x2w / N2;
  long double var = second - mean * mean;
  if (!(var > 0)) return false;
  *z = static_cast<double>((T - mean) / std::sqrt(var));
  *p = 0.5 * std::erfc(*z / std::sqrt(2.0));
  return true;
}

namespace {

// Group g's table: its samples with mutants as columns, the categories
// they hold mutants in as rows.
void grouptable(const groupdesign& d, int32_t g, std::vector<int64_t>* cells,
                int32_t* rows, int32_t* cols) {
  std::vector<int32_t> take;
  for (int32_t s = 0; s < d.samples; s++) {
    if (d.group[s] != g) continue;
    int64_t n = 0;
    for (int32_t i = 0; i < d.rows; i++) {
      n += d.counts[static_cast<size_t>(i) * d.samples + s];
    }
    if (n > 0) take.push_back(s);
  }
  cells->clear();
  *rows = 0;
  *cols = static_cast<int32_t>(take.size());
  for (int32_t i = 0; i < d.rows; i++) {
    const int64_t* row = d.counts.data() + static_cast<size_t>(i) * d.samples;
    int64_t any = 0;
    for (int32_t s : take) any += row[s];
    // A category this group lacks would be a row with a zero total, so it is dropped for this
    // group only.
    if (any == 0) continue;
    for (int32_t s : take) cells->push_back(row[s]);
    (*rows)++;
  }
}

}  // namespace

void groupspreads(const groupdesign& d, int32_t seed, uint64_t iterations,
                  int jobs, std::vector<groupspread>* out) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  out->assign(d.groups, groupspread());
  for (int32_t g = 0; g < d.groups; g++) {
    groupspread& r = (*out)[g];
    std::vector<int64_t> cells;
    grouptable(d, g, &cells, &r.rows, &r.samples);
    r.count = r.iterations = 0;
    r.x2 = r.p = nan;
    r.dispersion =
        r.samples > 0 ? dmdispersion(cells.data(), r.rows, r.samples) : nan;
    calphatest(cells.data(), r.rows, r.samples, &r.calphaz, &r.calphap);
    widetable wt;
    // The size check comes first, so widebuild sees only tables of at least 2 x 2; on continue, x2
    // and p keep their NaN and iterations its 0.
    if (r.rows < 2 || r.samples < 2 ||
        widebuild(&wt, cells.data(), r.rows, r.samples) != kWideOK) {
      continue;
    }
    r.x2 = wt.x2;
    uint64_t n = std::min(iterations, kSpreadTables);
    if (n == 0) continue;
    // Seeding here, per group, makes a group's tables independent of how many earlier groups were
    // skipped or tested.
    amrset_(groupseed(seed, g));
    r.count = widemcjobs(&wt, n, jobs, nullptr, nullptr, nullptr);
    r.iterations = n;
    r.p = static_cast<double>(r.count) / static_cast<double>(n);
  }
}
