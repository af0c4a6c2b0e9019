#include "stats/montecarlo/chisq.h"

#include <cmath>

#include "core/errcodes.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"
#include "testutil.h"

namespace {

using ChisqTest = ScriptedTest;

void settable(TestTable* t, const std::vector<std::vector<int>>& cells) {
  for (size_t i = 0; i < cells.size(); i++)
    for (int j = 0; j < 2; j++)
      t->t.itab[i][j] = static_cast<int16_t>(cells[i][j]);
}

TEST_F(ChisqTest, ObservedTotalsExpectedCountsAndStatistic) {
  TestTable t({{10, 0}, {0, 10}});
  observed(&t.t, &t.x);
  EXPECT_EQ(t.t.sum, 20);
  EXPECT_EQ(t.t.icol[0], 10);
  EXPECT_EQ(t.t.icol[1], 10);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(t.t.rowsum[i], 10);
    EXPECT_EQ(t.t.irow[i], 10);
    EXPECT_EQ(t.t.e[i][0], 5);
    EXPECT_EQ(t.t.e[i][1], 5);
  }
  EXPECT_EQ(t.x.x2, 20);  // the two zero cells are skipped
  EXPECT_EQ(t.x.axpval, 0);
  settable(&t, {{5, 5}, {5, 5}});
  countpass(&t.t, &t.x);
  EXPECT_EQ(t.x.x2m, 0);
  EXPECT_EQ(t.x.axpval, 0);
  settable(&t, {{10, 0}, {0, 10}});
  countpass(&t.t, &t.x);
  EXPECT_EQ(t.x.x2m, 20);
  EXPECT_EQ(t.x.axpval, 1);
}

// The usual sum of (y - e)^2 / e, computed in another way.
double pearson(const std::vector<std::vector<double>>& y) {
  double n0 = 0, n1 = 0;
  for (auto& row : y) n0 += row[0], n1 += row[1];
  double x = 0;
  for (auto& row : y) {
    double rs = row[0] + row[1];
    double e0 = rs * n0 / (n0 + n1), e1 = rs * n1 / (n0 + n1);
    x +=
        (row[0] - e0) * (row[0] - e0) / e0 + (row[1] - e1) * (row[1] - e1) / e1;
  }
  return x;
}

TEST_F(ChisqTest, StatisticIsPearsonsChiSquare) {
  const std::vector<std::vector<double>> tables[] = {
      {{4, 1}, {3, 5}},
      {{12, 4}, {3, 6}, {0, 3}, {8, 10}, {5, 2}},
      {{1, 0}, {0, 1}, {7, 7}},
  };
  for (const auto& y : tables) {
    TestTable t(y);
    observed(&t.t, &t.x);
    EXPECT_NEAR(t.x.x2, pearson(y), 1e-12 * pearson(y));
    std::vector<std::vector<int>> same;
    for (auto& row : y) same.push_back({int(row[0]), int(row[1])});
    settable(&t, same);
    countpass(&t.t, &t.x);
    EXPECT_NEAR(t.x.x2m, t.x.x2, 1e-12 * t.x.x2);
  }
}

// The observed statistic sums row by row and skips zero cells, a random one
// sums column by column: the same table can come out a rounding step lower
// and must still count as at least as large.
TEST_F(ChisqTest, RandomTableEqualToTheObservedOneCounts) {
  TestTable t({{4, 1}, {3, 5}});
  observed(&t.t, &t.x);
  settable(&t, {{4, 1}, {3, 5}});
  countpass(&t.t, &t.x);
  EXPECT_LT(t.x.x2m, t.x.x2);  // rounding alone puts it below
  EXPECT_EQ(t.x.axpval, 1);
  settable(&t, {{5, 0}, {2, 6}});  // a more extreme table counts
  countpass(&t.t, &t.x);
  EXPECT_EQ(t.x.axpval, 2);
  settable(&t, {{3, 2}, {4, 4}});  // a less extreme one does not
  countpass(&t.t, &t.x);
  EXPECT_EQ(t.x.axpval, 2);
}

// The fast count decides as the program's sum does: on a threshold far
// from the statistic by itself, and exactly on it (or one step above) by
// the program's own sum.
TEST_F(ChisqTest, FastCountDecidesAsTheProgramsSum) {
  TestTable t({{12, 4}, {3, 6}, {0, 3}, {8, 10}, {5, 2}, {1, 1}, {7, 0}});
  observed(&t.t, &t.x);
  amrset_(21);
  ASSERT_EQ(rcont(&t.t, &t.w), E_OK);
  for (int pass = 0; pass < 200; pass++) {
    ASSERT_EQ(rcont(&t.t, &t.w), E_OK);
    Chisq exact = t.x;
    countpass(&t.t, &exact);  // the program's own sum and count
    const double x2m = exact.x2m;
    const double thresholds[] = {t.x.x2min,
                                 x2m,
                                 std::nextafter(x2m, 1e300),
                                 std::nextafter(x2m, -1e300),
                                 x2m * 1.5,
                                 x2m / 1.5};
    for (double thr : thresholds) {
      Chisq fast = t.x, slow = t.x;
      fast.x2min = slow.x2min = thr;
      fast.fast.ready = false;  // laid out again for this threshold
      const long before = fast.fast.exact;
      fastcount(&t.t, &fast);
      countpass(&t.t, &slow);
      EXPECT_EQ(fast.axpval, slow.axpval) << "pass " << pass << " at " << thr;
      if (thr == x2m || thr == std::nextafter(x2m, 1e300)) {
        EXPECT_GT(fast.fast.exact, before) << "only the exact sum can tell";
      }
    }
  }
}

TEST_F(ChisqTest, ProportionalTableCountsEveryRandomTable) {
  TestTable t({{5, 5}, {5, 5}});
  observed(&t.t, &t.x);
  EXPECT_EQ(t.x.x2, 0);
  amrset_(3);
  for (int m = 0; m < 300; m++) {
    ASSERT_EQ(rcont(&t.t, &t.w), E_OK);
    countpass(&t.t, &t.x);
  }
  pvalue(&t.x, 300);
  EXPECT_EQ(t.x.axrat, 1);
  EXPECT_EQ(t.x.lowerConfid, 1);
  EXPECT_EQ(t.x.upperConfid, 1);
}

TEST_F(ChisqTest, PValueAndLimits) {
  struct {
    double counted;
    uint16_t sims;
    double p, lo, hi;
  } cases[] = {
      {17, 1000, 0.017, 0.0089877, 0.0250123},
      {50, 100, 0.5, 0.402, 0.598},
      {0, 100, 0, 0, 0},
      {100, 100, 1, 1, 1},
      {1, 65535, 1.0 / 65535, 0,
       1.0 / 65535 + 1.96 * std::sqrt(1 - 1.0 / 65535) / 65535},
  };
  for (const auto& c : cases) {
    Chisq r{};
    r.axpval = c.counted;
    pvalue(&r, c.sims);
    EXPECT_DOUBLE_EQ(r.axrat, c.p);
    EXPECT_NEAR(r.lowerConfid, c.lo, 1e-7) << c.counted << "/" << c.sims;
    EXPECT_NEAR(r.upperConfid, c.hi, 1e-6) << c.counted << "/" << c.sims;
    EXPECT_GE(r.lowerConfid, 0);
    EXPECT_LE(r.upperConfid, 1);
  }
  Chisq none{};
  pvalue(&none, 0);  // no iteration: nothing is divided
  EXPECT_EQ(none.axrat, 0);
  EXPECT_FALSE(std::isnan(none.lowerConfid));
}

}  // namespace
