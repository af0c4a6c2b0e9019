// The model's figures per category: the Wald z of each category's share
// between groups under the alternative (at the multinomial limit the
// textbook z of two proportions; its variance against the spread of the
// fitted shares over simulated designs) and its max-T p value from the
// bootstrap tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dmsample.h"
#include "stats/model/dm.h"

namespace {

// Samples of one group with the same shares vary less than their
// mutations: the multinomial limit, where the z is that of two
// proportions, (p_a - p_b) / sqrt(p_a (1 - p_a) / N_a + p_b (1 - p_b) /
// N_b). Figures by Python from the pooled shares, A (30, 60, 90) of 180
// against B (40, 40, 40) of 120: -3.2539568672798422, 0, 2.9277002188455996.
// With a third group of B's shares, A's z is that of A against the
// others pooled, (55, 55, 55) of 165 (the same formula by Python, N_b = 165:
// -3.6211300420527497, 0.0, 3.1865100272627664).
TEST(DmWald, MultinomialLimitIsTheZOfTwoProportions) {
  struct tc {
    groupdesign d;
    double z[3];
  } cases[] = {
      {designof(3, {{10, 20, 30}, {20, 40, 60}, {30, 30, 30}, {10, 10, 10}},
                {0, 0, 1, 1}),
       {-3.2539568672798422, 0.0, 2.9277002188455996}},
      {designof(3,
                {{10, 20, 30},
                 {20, 40, 60},
                 {30, 30, 30},
                 {10, 10, 10},
                 {15, 15, 15}},
                {0, 0, 1, 1, 2}),
       {-3.6211300420527497, 0.0, 3.1865100272627664}},
  };
  for (const tc& c : cases) {
    dmfit null, alt;
    ASSERT_TRUE(dmfitdesign(c.d, true, &null));
    ASSERT_TRUE(dmfitdesign(c.d, false, &alt, &null));
    ASSERT_TRUE(alt.converged);
    ASSERT_TRUE(std::isinf(alt.theta[0]));
    std::vector<dmcategory> cats;
    dmwald(c.d, alt, &cats);
    ASSERT_EQ(cats.size(), 3u);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(cats[k].z[0], c.z[k], 1e-6) << k;
      // The statistic is the largest |z| over the groups.
      EXPECT_GE(cats[k].stat, std::fabs(c.z[k]) - 1e-6);
      if (c.d.groups == 2) {
        EXPECT_NEAR(cats[k].z[1], -c.z[k], 1e-6);
        EXPECT_NEAR(cats[k].stat, std::fabs(c.z[k]), 1e-6);
      }
    }
    if (c.d.groups == 2) {
      EXPECT_NEAR(dmmaxwald(cats), -c.z[0], 1e-6);
    }
  }
  // A row without mutants has no z; the largest over the others ignores it.
  groupdesign gap =
      designof(3, {{5, 0, 9}, {7, 0, 3}, {2, 0, 8}, {9, 0, 1}}, {0, 0, 1, 1});
  dmfit null, alt;
  ASSERT_TRUE(dmfitdesign(gap, true, &null));
  ASSERT_TRUE(dmfitdesign(gap, false, &alt, &null));
  std::vector<dmcategory> cats;
  dmwald(gap, alt, &cats);
  EXPECT_TRUE(std::isnan(cats[1].stat));
  EXPECT_TRUE(std::isnan(cats[1].z[0]));
  EXPECT_EQ(dmmaxwald(cats), std::fmax(cats[0].stat, cats[2].stat));
}

// The z's variance, p_h (1 - p_h) / m_h summed over the groups with m_h
// the effective mutants, against the spread of the fitted difference over
// 300 null designs of 8 against 8 overdispersed samples (rho = 0.1) of
// unequal sizes: the model's variance (read back from its z) averages
// within a quarter of the differences' own variance, where the
// multinomial's (the samples' mutants taken as independent) would be about
// a sixth of it.
TEST(DmWald, VarianceMatchesTheSpreadOfTheFit) {
  std::mt19937_64 gen(3);
  const double p[4] = {0.4, 0.3, 0.2, 0.1};
  const int K = 4, per = 8, reps = 300;
  std::vector<double> sumd2(K, 0.0), sumv(K, 0.0);
  std::vector<int> used(K, 0);
  std::uniform_int_distribution<int64_t> n(60, 400);
  for (int r = 0; r < reps; r++) {
    std::vector<std::vector<int64_t>> s;
    std::vector<int32_t> g;
    for (int j = 0; j < 2 * per; j++) {
      s.push_back(dmsample(&gen, p, K, 9.0, n(gen)));
      g.push_back(j < per ? 0 : 1);
    }
    groupdesign d = designof(K, s, g);
    dmfit null, alt;
    ASSERT_TRUE(dmfitdesign(d, true, &null));
    ASSERT_TRUE(dmfitdesign(d, false, &alt, &null));
    std::vector<dmcategory> cats;
    dmwald(d, alt, &cats);
    for (int k = 0; k < K; k++) {
      double diff = cats[k].share[0] - cats[k].share[1];
      if (cats[k].z[0] == 0) continue;
      double v = diff / cats[k].z[0];
      sumd2[k] += diff * diff;
      sumv[k] += v * v;
      used[k]++;
    }
  }
  for (int k = 0; k < K; k++) {
    ASSERT_GT(used[k], reps - 5);
    double ratio = sumv[k] / sumd2[k];
    EXPECT_GT(ratio, 0.75) << k;
    EXPECT_LT(ratio, 1.25) << k;
  }
}

// 5 against 5 samples over 12 categories (rho = 0.01), the first's mean share
// tripled in the second group: it has the largest z and a max-T p value below
// 0.05; the p values fall as the statistics rise;
// and every count of threads gives the same counts.
TEST(DmWald, MaxTFromTheBootstrapTables) {
  std::mt19937_64 gen(8);
  const int K = 12;
  std::vector<double> p(K), q(K);
  for (int k = 0; k < K; k++) p[k] = 1.0 / 11.5 * (k == 0 ? 0.5 : 1.0);
  q = p;
  q[0] = 3 * p[0];
  for (int k = 1; k < K; k++) q[k] = p[k] * (1 - q[0]) / (1 - p[0]);
  std::vector<std::vector<int64_t>> s;
  std::vector<int32_t> g;
  std::uniform_int_distribution<int64_t> n(300, 600);
  for (int j = 0; j < 10; j++) {
    s.push_back(dmsample(&gen, j < 5 ? p.data() : q.data(), K, 99.0, n(gen)));
    g.push_back(j < 5 ? 0 : 1);
  }
  groupdesign d = designof(K, s, g);
  const uint64_t B = 199;
  dmtest one, many;
  ASSERT_TRUE(dmtestrun(d, B, 5, 1, &one));
  ASSERT_TRUE(dmtestrun(d, B, 5, 6, &many));
  ASSERT_EQ(one.cats.size(), static_cast<size_t>(K));
  for (int k = 0; k < K; k++) {
    EXPECT_EQ(one.cats[k].count, many.cats[k].count) << k;
    EXPECT_EQ(one.cats[k].stat, many.cats[k].stat) << k;
    EXPECT_EQ(one.cats[k].p, (one.cats[k].count + 1.0) / (B + 1));
    if (k > 0) {
      EXPECT_GT(one.cats[0].stat, one.cats[k].stat);
    }
    for (int j = 0; j < K; j++) {
      if (one.cats[j].stat > one.cats[k].stat) {
        EXPECT_LE(one.cats[j].count, one.cats[k].count);
      }
    }
  }
  EXPECT_LT(one.cats[0].z[0], 0);  // fewer in the first group
  // Its z is near 3.6, past which a normal's two tails over 12 categories
  // hold 0.004; the tables' largest z, of fits of five samples a group,
  // reach it a little more often (6 of 199 here).
  EXPECT_LE(one.cats[0].p, 0.05);
  EXPECT_EQ(many.cats[0].p, one.cats[0].p);
}

}  // namespace
