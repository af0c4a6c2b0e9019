// The heterogeneity within groups (stats/groups/spread.h): the
// overdispersion against fractions worked by hand and against simulated
// Dirichlet-multinomial samples of known overdispersion; each group's
// chi-square p value against an enumeration of every table with its
// margins; the groups' seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "dmsample.h"
#include "stats/groups/spread.h"
#include "stats/rng/ranmar.h"

namespace {

TEST(GroupSpreadTest, DispersionOfTinyDesignsWorkedByHand) {
  struct hand {
    int32_t rows, samples;
    std::vector<int64_t> counts;  // rows x samples
    double theta;
  };
  // By hand from the estimator's definition:
  // (3,1) and (1,3): N = 8, pi = (1/2, 1/2), MSP = 1, MSG = 3/6,
  //   n_c = (8 - 32/8) / 1 = 4, theta = (1 - 1/2) / (1 + 3/2) = 1/5.
  // (2,0) and (1,2): N = 5, pi = (3/5, 2/5), MSP = 0.64 + 96/225 = 16/15,
  //   MSG = (0 + 3 (4/9)) / 3 = 4/9, n_c = 5 - 13/5 = 12/5,
  //   theta = (16/15 - 4/9) / (16/15 + (7/5)(4/9)) = 28/76 = 7/19.
  // (2,2), (1,1) and a sample without mutants: alike, N = 6, MSP = 0,
  //   MSG = (4 (1/2) + 2 (1/2)) / 4 = 3/4, n_c = (6 - 20/6) / 1 = 8/3,
  //   theta = -3/4 / (5/3 * 3/4) = -3/5.
  const hand cases[] = {
      {2, 2, {3, 1, 1, 3}, 1.0 / 5},
      {2, 2, {2, 1, 0, 2}, 7.0 / 19},
      {2, 3, {2, 0, 1, 2, 0, 1}, -3.0 / 5},
  };
  for (const hand& c : cases) {
    EXPECT_NEAR(dmdispersion(c.counts.data(), c.rows, c.samples), c.theta,
                1e-12)
        << c.counts[0];
  }
  // One sample with mutants, or a mutant a sample: nothing to estimate.
  const int64_t one[] = {3, 0, 2, 0};
  EXPECT_TRUE(std::isnan(dmdispersion(one, 2, 2)));
  const int64_t single[] = {1, 0, 0, 1};
  EXPECT_TRUE(std::isnan(dmdispersion(single, 2, 2)));
}

TEST(GroupSpreadTest, DispersionRecoversThatOfSimulatedSamples) {
  // 200 samples of 40 to 200 mutants over 6 categories from a
  // Dirichlet-multinomial of concentration a, whose overdispersion is
  // 1 / (1 + a); the limits are 4 standard deviations of the estimate,
  // measured over 50 such designs (0.0083, 0.0026 and 0.0004).
  const double p[6] = {0.3, 0.2, 0.15, 0.15, 0.1, 0.1};
  struct known {
    double a, within;
  };
  const known cases[] = {{5.0, 0.034}, {20.0, 0.011}, {1e9, 0.002}};
  std::mt19937_64 gen(20270105);
  for (const known& c : cases) {
    const int J = 200;
    std::vector<int64_t> counts(6 * J);
    for (int j = 0; j < J; j++) {
      std::vector<int64_t> v = dmsample(&gen, p, 6, c.a, 40 + (j * 7) % 161);
      for (int i = 0; i < 6; i++) counts[i * J + j] = v[i];
    }
    EXPECT_NEAR(dmdispersion(counts.data(), 6, J), 1 / (1 + c.a), c.within)
        << c.a;
  }
}

// The chi-square p value of a table over every table with its margins,
// each of probability prod r! prod c! / (N! prod x!): the cells filled in
// turn, the last column and the last row given by the margins.
struct enumeration {
  int32_t rows, cols;
  std::vector<int64_t> r, c;
  long double n, observed, p;
  std::vector<int64_t> x;

  long double x2() const {
    long double s = 0;
    for (int32_t i = 0; i < rows; i++) {
      for (int32_t j = 0; j < cols; j++) {
        long double e = static_cast<long double>(r[i]) * c[j] / n;
        long double d = x[i * cols + j] - e;
        s += d * d / e;
      }
    }
    return s;
  }
  void fill(int32_t k, std::vector<int64_t> rl, std::vector<int64_t> cl) {
    int32_t i = k / cols, j = k % cols;
    if (i == rows - 1) {
      // The last row is what the columns have left.
      long double lp = 0;
      for (int32_t jj = 0; jj < cols; jj++) x[i * cols + jj] = cl[jj];
      for (int64_t v : r) lp += std::lgamma(static_cast<long double>(v) + 1);
      for (int64_t v : c) lp += std::lgamma(static_cast<long double>(v) + 1);
      lp -= std::lgamma(n + 1);
      for (int64_t v : x) lp -= std::lgamma(static_cast<long double>(v) + 1);
      if (x2() >= observed - 1e-9L * observed) p += std::exp(lp);
      return;
    }
    if (j == cols - 1) {
      x[k] = rl[i];
      if (x[k] > cl[j]) return;
      cl[j] -= x[k];
      fill(k + 1, rl, cl);
      return;
    }
    for (int64_t v = 0; v <= std::min(rl[i], cl[j]); v++) {
      x[k] = v;
      std::vector<int64_t> r2 = rl, c2 = cl;
      r2[i] -= v;
      c2[j] -= v;
      fill(k + 1, r2, c2);
    }
  }
};

long double enumeratedp(int32_t rows, int32_t cols,
                        const std::vector<int64_t>& cells) {
  enumeration e{rows,
                cols,
                std::vector<int64_t>(rows, 0),
                std::vector<int64_t>(cols, 0),
                0,
                0,
                0,
                cells};
  for (int32_t i = 0; i < rows; i++) {
    for (int32_t j = 0; j < cols; j++) {
      e.r[i] += cells[i * cols + j];
      e.c[j] += cells[i * cols + j];
      e.n += cells[i * cols + j];
    }
  }
  e.observed = e.x2();
  e.fill(0, e.r, e.c);
  return e.p;
}

TEST(GroupSpreadTest, EachGroupsPValueHoldsItsEnumeratedOne) {
  // Group 0: three samples over three categories; group 1: two samples
  // with mutants (and one without, left out) that hold none of the third
  // category, so its table is 2 x 2.
  groupdesign d;
  d.rows = 3;
  d.samples = 6;
  d.groups = 2;
  //            g0: s0 s1 s2   g1: s3 s4 s5
  d.counts = {6, 2, 1, 8, 3, 0,  //
              1, 5, 2, 2, 7, 0,  //
              2, 1, 6, 0, 0, 0};
  d.group = {0, 0, 0, 1, 1, 1};
  d.stratum.assign(6, 0);
  long double want[2] = {
      enumeratedp(3, 3, {6, 2, 1, 1, 5, 2, 2, 1, 6}),
      enumeratedp(2, 2, {8, 3, 2, 7}),
  };
  // More tables asked for than a group's test draws: kSpreadTables.
  const uint64_t n = kSpreadTables;
  std::vector<groupspread> one, many, again;
  groupspreads(d, 4242, 4 * n, 1, &one);
  groupspreads(d, 4242, 4 * n, 6, &many);
  groupspreads(d, 4243, 4 * n, 1, &again);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].rows, 3);
  EXPECT_EQ(one[0].samples, 3);
  EXPECT_EQ(one[1].rows, 2);
  EXPECT_EQ(one[1].samples, 2);
  for (int g = 0; g < 2; g++) {
    double p = static_cast<double>(want[g]);
    double se = std::sqrt(p * (1 - p) / n);
    EXPECT_NEAR(one[g].p, p, 4 * se) << g;
    EXPECT_EQ(one[g].iterations, n);
    // The same tables on every count of workers; another seed, others.
    EXPECT_EQ(one[g].count, many[g].count) << g;
    EXPECT_NE(one[g].count, again[g].count) << g;
  }
}

TEST(GroupSpreadTest, GroupsThatCannotBeTestedSayNaN) {
  // Group 0 has one sample with mutants; group 1's two samples hold one
  // category only; -n 0 draws nothing.
  groupdesign d;
  d.rows = 2;
  d.samples = 4;
  d.groups = 2;
  d.counts = {5, 0, 4, 3,  //
              2, 0, 0, 0};
  d.group = {0, 0, 1, 1};
  d.stratum.assign(4, 0);
  std::vector<groupspread> r;
  groupspreads(d, 1, 1000, 1, &r);
  EXPECT_TRUE(std::isnan(r[0].p));
  EXPECT_TRUE(std::isnan(r[0].dispersion));
  EXPECT_TRUE(std::isnan(r[1].p));
  EXPECT_EQ(r[1].iterations, 0u);
  d.counts = {5, 1, 4, 3, 2, 6, 1, 5};
  groupspreads(d, 1, 0, 1, &r);
  EXPECT_TRUE(std::isnan(r[0].p));
  EXPECT_FALSE(std::isnan(r[0].x2));
  EXPECT_FALSE(std::isnan(r[0].dispersion));
}

TEST(GroupSpreadTest, GroupSeedsAreDistinctStreamsOfTheRunsSeed) {
  for (int32_t seed : {0, 1, 12345, kSeedMax - 1, kSeedMax}) {
    std::set<int32_t> seen = {seed};
    for (int32_t g = 0; g < 941; g++) {
      int32_t s = groupseed(seed, g);
      EXPECT_GE(s, kSeedMin);
      EXPECT_LE(s, kSeedMax);
      EXPECT_TRUE(seen.insert(s).second) << seed << " " << g;
    }
  }
  EXPECT_EQ(groupseed(7, 0), 7 + 1000003);
  EXPECT_EQ(groupseed(kSeedMax, 0), 1000002);
}

}  // namespace

namespace {

// The C(alpha) test of the multinomial, its statistic T = sum_k sum_j
// x_jk (x_jk - 1) / p_k standardized by the mean and variance of T over
// every table with the same margins, each weighed by its multiple
// hypergeometric probability, enumerated here. By hand, samples (3, 1) and
// (0, 4) (margins 4, 4 and 3, 5): T = 6 / (3/8) + 12 / (5/8) = 35.2.
TEST(CAlphaTest, StandardizedByTheMomentsOfTheTablesWithItsMargins) {
  struct tc {
    std::vector<int64_t> first;  // the first category's counts
    std::vector<int64_t> n;      // the samples' mutants
  } cases[] = {{{3, 0}, {4, 4}},
               {{5, 1, 4}, {8, 9, 4}},
               {{0, 7, 2}, {3, 12, 6}},
               {{2, 2, 2, 9}, {5, 5, 5, 12}}};
  for (const tc& c : cases) {
    const int J = static_cast<int>(c.n.size());
    int64_t X = 0, N = 0;
    for (int j = 0; j < J; j++) X += c.first[j], N += c.n[j];
    auto stat = [&](const std::vector<int64_t>& x) {
      double t = 0;
      for (int j = 0; j < J; j++) {
        double a = static_cast<double>(x[j]),
               b = static_cast<double>(c.n[j] - x[j]);
        t += a * (a - 1) * N / X + b * (b - 1) * N / (N - X);
      }
      return t;
    };
    // Every split of the first category's X mutants over the samples: its
    // probability prod_j C(n_j, x_j) / C(N, X).
    auto choose = [](int64_t n, int64_t k) {
      return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) -
                      std::lgamma(n - k + 1.0));
    };
    double m1 = 0, m2 = 0, total = 0;
    std::vector<int64_t> x(J, 0);
    std::function<void(int, int64_t)> walk = [&](int j, int64_t left) {
      if (j == J - 1) {
        if (left > c.n[j]) return;
        x[j] = left;
        double w = 1;
        for (int i = 0; i < J; i++) w *= choose(c.n[i], x[i]);
        w /= choose(N, X);
        double t = stat(x);
        total += w, m1 += w * t, m2 += w * t * t;
        return;
      }
      for (int64_t v = 0; v <= std::min(left, c.n[j]); v++) {
        x[j] = v;
        walk(j + 1, left - v);
      }
    };
    walk(0, X);
    ASSERT_NEAR(total, 1, 1e-12);
    std::vector<int64_t> cells(2 * J);
    for (int j = 0; j < J; j++) {
      cells[j] = c.first[j];
      cells[J + j] = c.n[j] - c.first[j];
    }
    double z, p;
    ASSERT_TRUE(calphatest(cells.data(), 2, J, &z, &p));
    double want = (stat(c.first) - m1) / std::sqrt(m2 - m1 * m1);
    EXPECT_NEAR(z, want, 1e-9 * (1 + std::fabs(want))) << J;
    EXPECT_NEAR(p, 0.5 * std::erfc(want / std::sqrt(2.0)), 1e-9);
  }
  // Samples of exactly the pooled shares vary less than chance.
  const int64_t even[] = {10, 20, 5, 20, 40, 10, 30, 60, 15};
  double z, p;
  ASSERT_TRUE(calphatest(even, 3, 3, &z, &p));
  EXPECT_LT(z, 0);
  EXPECT_GT(p, 0.5);
  // Not defined: one category, or no sample with two mutants.
  const int64_t one[] = {4, 6}, single[] = {1, 0, 1, 0, 1, 0};
  EXPECT_FALSE(calphatest(one, 1, 2, &z, &p));
  EXPECT_TRUE(std::isnan(z) && std::isnan(p));
  EXPECT_FALSE(calphatest(single, 2, 3, &z, &p));
}

// Its size on multinomial samples, 2000 designs each (10 samples of 100
// to 400 mutants over 6 categories; 3 samples of 50 to 2000 over 96,
// where Tarone's own standardization would reject none): rejection at
// 0.05 between 0.035 and 0.065 (123 and 109 of 2000 here: the normal's
// tail a little light for a sum of few skewed terms); and its power on
// Dirichlet-multinomial samples of overdispersion 0.02 (nearly every design
// rejected).
TEST(CAlphaTest, SizeOnMultinomialSamplesAndPowerOnOverdispersed) {
  std::mt19937_64 gen(23);
  struct tc {
    int J, K;
    int64_t lo, hi;
  } cases[] = {{10, 6, 100, 400}, {3, 96, 50, 2000}};
  for (const tc& c : cases) {
    std::vector<double> p(c.K);
    for (int k = 0; k < c.K; k++)
      p[k] = std::exp(-3.0 * std::fmod(k * 0.618, 1.0));
    double sum = 0;
    for (double v : p) sum += v;
    for (double& v : p) v /= sum;
    std::uniform_int_distribution<int64_t> size(c.lo, c.hi);
    std::discrete_distribution<int> pick(p.begin(), p.end());
    int null = 0, over = 0;
    for (int rep = 0; rep < 2000; rep++) {
      std::vector<int64_t> x(static_cast<size_t>(c.K) * c.J, 0);
      for (int j = 0; j < c.J; j++)
        for (int64_t m = size(gen); m > 0; m--) x[pick(gen) * c.J + j]++;
      double z, pv;
      ASSERT_TRUE(calphatest(x.data(), c.K, c.J, &z, &pv));
      null += pv <= 0.05;
    }
    for (int rep = 0; rep < 200; rep++) {
      std::vector<int64_t> x(static_cast<size_t>(c.K) * c.J, 0);
      for (int j = 0; j < c.J; j++) {
        std::vector<int64_t> s = dmsample(&gen, p.data(), c.K, 49.0, size(gen));
        for (int k = 0; k < c.K; k++) x[k * c.J + j] = s[k];
      }
      double z, pv;
      ASSERT_TRUE(calphatest(x.data(), c.K, c.J, &z, &pv));
      over += pv <= 0.05;
    }
    EXPECT_GE(null, 70) << c.K;
    EXPECT_LE(null, 130) << c.K;
    EXPECT_GE(over, 190) << c.K;
  }
}

}  // namespace
