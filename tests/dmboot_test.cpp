// The bootstrap's null mean of the model (dmbootmean): the expected count
// of categories with mutants, computed here from the beta-binomial's
// chance of no mutant as a product, meets its aim; and categories of the
// file without mutants, given as a count, act as empty rows would.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dmsample.h"
#include "stats/model/dm.h"

namespace {

// The expected rows with mutants: a row is empty in a sample of n mutants
// with chance prod_(j < n) (theta (1 - q) + j) / (theta + j) ((1 - q)^n at
// the multinomial).
double expectedrows(const groupdesign& d, const dmfit& null,
                    const std::vector<double>& q) {
  double e = 0;
  for (int32_t k = 0; k < d.rows; k++) {
    double empty = 1;
    for (int32_t s = 0; s < d.samples; s++) {
      int64_t n = 0;
      for (int32_t i = 0; i < d.rows; i++)
        n += d.counts[static_cast<size_t>(i) * d.samples + s];
      double t = null.theta[d.group[s]];
      for (int64_t j = 0; j < n; j++)
        empty *= std::isinf(t) ? 1 - q[k] : (t * (1 - q[k]) + j) / (t + j);
    }
    e += 1 - empty;
  }
  return e;
}

groupdesign sparse(std::mt19937_64* gen, int C, int64_t lo, int64_t hi) {
  std::vector<double> p(C);
  double sum = 0;
  for (int k = 0; k < C; k++)
    sum += (p[k] = std::exp(-3.0 * std::fmod(k * 0.618, 1.0)));
  for (double& v : p) v /= sum;
  groupdesign d;
  d.rows = C;
  d.samples = 6;
  d.groups = 2;
  d.counts.assign(static_cast<size_t>(C) * 6, 0);
  std::uniform_int_distribution<int64_t> n(lo, hi);
  for (int s = 0; s < 6; s++) {
    d.group.push_back(s < 3 ? 0 : 1);
    d.stratum.push_back(0);
    std::vector<int64_t> x = dmsample(gen, p.data(), C, 4.0, n(*gen));
    for (int k = 0; k < C; k++) d.counts[static_cast<size_t>(k) * 6 + s] = x[k];
  }
  return d;
}

// Aims: with empty rows, as many rows as the data fill; with none, half a
// row short of all (no mean is expected to fill every one).
TEST(DmBootMean, MeetsItsAim) {
  std::mt19937_64 gen(21);
  struct tc {
    int C;
    int64_t lo, hi;
  } cases[] = {{96, 50, 300}, {96, 50, 2000}, {12, 20, 40}, {6, 300, 1000}};
  int shrunk = 0;
  for (const tc& c : cases) {
    groupdesign d = sparse(&gen, c.C, c.lo, c.hi);
    dmfit null;
    ASSERT_TRUE(dmfitdesign(d, true, &null));
    std::vector<double> q;
    double lambda = dmbootmean(d, null, &q);
    ASSERT_EQ(q.size(), static_cast<size_t>(c.C));
    double sum = 0;
    for (double v : q) sum += v;
    EXPECT_NEAR(sum, 1, 1e-12);
    double aim = null.categories - (null.categories == c.C ? 0.5 : 0.0);
    double got = expectedrows(d, null, q);
    if (lambda > 0 && lambda < 1) {
      shrunk++;
      EXPECT_NEAR(got, aim, 1e-6) << c.C << " " << c.hi;
    } else if (lambda == 0) {
      EXPECT_GE(got, aim - 1e-9);
    }
    EXPECT_LT(lambda, 1) << c.C;
  }
  EXPECT_GE(shrunk, 2);
}

// The design without its empty rows and a count of the file's categories
// gives the test that the design with them gives, bit for bit.
TEST(DmBootMean, TheFilesEmptyCategoriesCount) {
  std::mt19937_64 gen(4);
  groupdesign d = sparse(&gen, 96, 50, 400);
  // The occupied rows first, then the empty ones, as one design; the same
  // occupied rows alone as the other.
  groupdesign full = d, kept = d;
  full.counts.clear();
  kept.counts.clear();
  kept.rows = 0;
  std::vector<int64_t> zeros(d.samples, 0);
  int32_t empty = 0;
  for (int pass = 0; pass < 2; pass++)
    for (int32_t k = 0; k < d.rows; k++) {
      const int64_t* row = &d.counts[static_cast<size_t>(k) * d.samples];
      bool any = false;
      for (int32_t s = 0; s < d.samples; s++) any = any || row[s] > 0;
      if (any != (pass == 0)) continue;
      full.counts.insert(full.counts.end(), row, row + d.samples);
      if (any) {
        kept.counts.insert(kept.counts.end(), row, row + d.samples);
        kept.rows++;
      } else {
        empty++;
      }
    }
  ASSERT_GT(empty, 5);
  dmtest a, b, c;
  ASSERT_TRUE(dmtestrun(full, 30, 9, 3, &a));
  ASSERT_TRUE(dmtestrun(kept, 30, 9, 3, &b, 96));
  ASSERT_TRUE(dmtestrun(kept, 30, 9, 3, &c));
  EXPECT_EQ(a.shrink, b.shrink);
  EXPECT_GT(a.shrink, 0);
  EXPECT_EQ(a.count, b.count);
  EXPECT_EQ(a.lrt, b.lrt);
  ASSERT_EQ(b.cats.size(), static_cast<size_t>(kept.rows));
  for (int32_t k = 0; k < kept.rows; k++)
    EXPECT_EQ(a.cats[k].count, b.cats[k].count);
  // Without the count the empty categories are not known: a mean that
  // aims half a row short of filling the occupied ones.
  EXPECT_NE(c.shrink, b.shrink);
}

}  // namespace
