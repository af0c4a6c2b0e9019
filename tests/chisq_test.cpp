#include "stats/chisq.h"

#include <cmath>

#include "run/errors.h"
#include "testutil.h"

namespace {

using ChisqTest = ScriptedTest;

void settable(TableRun* t, const std::vector<std::vector<int>>& cells) {
  for (size_t i = 0; i < cells.size(); i++)
    for (int j = 0; j < 2; j++)
      t->r.itab[i][j] = static_cast<int16_t>(cells[i][j]);
}

TEST_F(ChisqTest, ObservedTotalsExpectedCountsAndStatistic) {
  TableRun t({{10, 0}, {0, 10}});
  observed(&t.r);
  EXPECT_EQ(t.r.sum, 20);
  EXPECT_EQ(t.r.icol[0], 10);
  EXPECT_EQ(t.r.icol[1], 10);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(t.r.rowsum[i], 10);
    EXPECT_EQ(t.r.irow[i], 10);
    EXPECT_EQ(t.r.e[i][0], 5);
    EXPECT_EQ(t.r.e[i][1], 5);
  }
  EXPECT_EQ(t.r.x2, 20);  // the two zero cells are skipped
  EXPECT_EQ(t.r.axpval, 0);
  settable(&t, {{5, 5}, {5, 5}});
  countpass(&t.r);
  EXPECT_EQ(t.r.x2m, 0);
  EXPECT_EQ(t.r.axpval, 0);
  settable(&t, {{10, 0}, {0, 10}});
  countpass(&t.r);
  EXPECT_EQ(t.r.x2m, 20);
  EXPECT_EQ(t.r.axpval, 1);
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
    TableRun t(y);
    observed(&t.r);
    EXPECT_NEAR(t.r.x2, pearson(y), 1e-12 * pearson(y));
    std::vector<std::vector<int>> same;
    for (auto& row : y) same.push_back({int(row[0]), int(row[1])});
    settable(&t, same);
    countpass(&t.r);
    EXPECT_NEAR(t.r.x2m, t.r.x2, 1e-12 * t.r.x2);
  }
}

// The observed statistic sums row by row and skips zero cells, a random one
// sums column by column: the same table can come out a rounding step lower
// and must still count as at least as large.
TEST_F(ChisqTest, RandomTableEqualToTheObservedOneCounts) {
  TableRun t({{4, 1}, {3, 5}});
  observed(&t.r);
  settable(&t, {{4, 1}, {3, 5}});
  countpass(&t.r);
  EXPECT_LT(t.r.x2m, t.r.x2);  // rounding alone puts it below
  EXPECT_EQ(t.r.axpval, 1);
  settable(&t, {{5, 0}, {2, 6}});  // a more extreme table counts
  countpass(&t.r);
  EXPECT_EQ(t.r.axpval, 2);
  settable(&t, {{3, 2}, {4, 4}});  // a less extreme one does not
  countpass(&t.r);
  EXPECT_EQ(t.r.axpval, 2);
}

TEST_F(ChisqTest, ProportionalTableCountsEveryRandomTable) {
  TableRun t({{5, 5}, {5, 5}});
  observed(&t.r);
  EXPECT_EQ(t.r.x2, 0);
  amrset_(3);
  t.r.NUMSIMS = 300;
  for (int m = 0; m < 300; m++) {
    ASSERT_EQ(rcont(&t.r), E_OK);
    countpass(&t.r);
  }
  pvalue(&t.r);
  EXPECT_EQ(t.r.axrat, 1);
  EXPECT_EQ(t.r.lowerConfid, 1);
  EXPECT_EQ(t.r.upperConfid, 1);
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
    ::Run r{};
    r.axpval = c.counted;
    r.NUMSIMS = c.sims;
    pvalue(&r);
    EXPECT_DOUBLE_EQ(r.axrat, c.p);
    EXPECT_NEAR(r.lowerConfid, c.lo, 1e-7) << c.counted << "/" << c.sims;
    EXPECT_NEAR(r.upperConfid, c.hi, 1e-6) << c.counted << "/" << c.sims;
    EXPECT_GE(r.lowerConfid, 0);
    EXPECT_LE(r.upperConfid, 1);
  }
  ::Run none{};
  pvalue(&none);  // no iteration: nothing is divided
  EXPECT_EQ(none.axrat, 0);
  EXPECT_FALSE(std::isnan(none.lowerConfid));
}

}  // namespace
