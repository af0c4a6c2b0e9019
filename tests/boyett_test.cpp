/*
 * Checks the shuffle that deals labelled mutants into a random table with fixed totals, and the
 * pick of one label from a uniform number. The rcont tests share global state: the labels and
 * their number in a_1, and the generator in raset1_. Each therefore takes the totals of its table
 * and, where passes succeed, seeds with amrset_ before calling rcont, whose first pass prepares
 * what later passes reuse. The labelindex test needs none of this and compares against integer
 * arithmetic.
 */
#include "stats/tables/boyett.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/errcodes.h"
#include "stats/montecarlo/chisq.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/pick.h"
#include "testutil.h"

namespace {

using Table = std::vector<std::vector<int>>;

class RcontTest : public ScriptedTest {
 protected:
  // Totals of the observed table as the observed phase hands them over.
  static void totals(TestTable* t) { observed(&t->t, &t->x); }
  // Meaningful only after a successful rcont, since ntotal sets how many labels are copied.
  static std::vector<int> labels() {
    return std::vector<int>(a_1.nvect, a_1.nvect + a_1.ntotal);
  }
};

TEST_F(RcontTest, SeedZeroSequenceCarriesTheArrangement) {
  TestTable t({{3, 0}, {0, 2}});
  totals(&t);
  amrset_(0);
  ASSERT_EQ(rcont(&t.t, &t.w), E_OK);
  EXPECT_EQ(a_1.ntotal, 5);
  EXPECT_EQ(t.t.rc_nsubt[0], 3);
  EXPECT_EQ(t.t.rc_nsubt[1], 5);
  EXPECT_EQ(labels(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(t.table(), (Table{{3, 0}, {0, 2}}));
  ASSERT_EQ(rcont(&t.t, &t.w), E_OK);
  // Labels 1 to 3 stand for row 0, and 4 and 5 for row 1, as the cumulative totals 3 and 5 say.
  // The first three places fill column 0: 1, 2, 5 give it two of row 0 and one of row 1, and 4, 3
  // leave one of each for column 1.
  EXPECT_EQ(labels(), (std::vector<int>{1, 2, 5, 4, 3}));
  EXPECT_EQ(t.table(), (Table{{2, 1}, {1, 1}}));
  ASSERT_EQ(rcont(&t.t, &t.w), E_OK);
  ASSERT_EQ(rcont(&t.t, &t.w), E_OK);
  EXPECT_EQ(labels(), (std::vector<int>{4, 5, 3, 2, 1}));
  EXPECT_EQ(t.table(), (Table{{1, 2}, {2, 0}}));
}

TEST_F(RcontTest, EveryTableKeepsTheTotalsAndDrawsOncePerLabel) {
  TestTable t({{5, 0}, {2, 9}, {0, 1}, {13, 4}, {1, 1}, {7, 30}});
  totals(&t);
  amrset_(4242);
  const int passes = 500;
  for (int pass = 0; pass < passes; pass++) {
    ASSERT_EQ(rcont(&t.t, &t.w), E_OK);
    int c0 = 0, c1 = 0;
    for (int i = 0; i < t.t.rows; i++) {
      EXPECT_EQ(t.t.itab[i][0] + t.t.itab[i][1], t.t.irow[i]);
      EXPECT_GE(t.t.itab[i][0], 0);
      EXPECT_GE(t.t.itab[i][1], 0);
      c0 += t.t.itab[i][0];
      c1 += t.t.itab[i][1];
    }
    // The column sums of the table above; 28 + 45 = 73 labels, hence 73 draws a pass.
    EXPECT_EQ(c0, 28);
    EXPECT_EQ(c1, 45);
  }
  // The passes left the generator where 73 draws a pass leave a fresh
  // stream from the same seed.
  raset1 after = raset1_;
  amrset_(4242);
  double y;
  for (int k = 0; k < 73 * passes; k++) amrand_(&y);
  EXPECT_EQ(std::memcmp(after.u, raset1_.u, sizeof after.u), 0);
  EXPECT_EQ(bitsof(after.c), bitsof(raset1_.c));
  EXPECT_EQ(after.i97, raset1_.i97);
  EXPECT_EQ(after.j97, raset1_.j97);
}

// The counts are doubles so that a case can hold values beyond 32 bits, or infinite ones.
struct FailCase {
  const char* name;
  std::vector<std::vector<double>> rows;
  int16_t code;
};

TEST_F(RcontTest, FirstPassTestsTheTotalsInOrder) {
  // 999 rows in one column and one in the other keep both column totals above zero, so that only
  // the grand total decides: 1000 passes, 1001 does not.
  std::vector<std::vector<double>> big(1000, {1, 0});
  big[999] = {0, 1};
  std::vector<std::vector<double>> over = big;
  over.push_back({1, 0});
  const FailCase cases[] = {
      {"negative row total", {{1, -3}, {2, 2}}, E_ROWTOTAL},
      {"second column empty", {{1, 0}, {4, 0}}, E_COLTOTAL},
      {"first column empty", {{0, 1}, {0, 4}}, E_COL0TOTAL},
      {"row before column", {{0, 1}, {1, -1}}, E_ROWTOTAL},
      {"1001 mutants", over, E_TOOMANY},
      {"row total beyond 16 bits", {{40000, 1}, {1, 1}}, E_TOOMANY},
      {"column total wraps to a small one",
       {{32768, 1}, {32768, 1}},
       E_TOOMANY},
      {"cumulative total beyond 16 bits", {{20000, 20000}}, E_TOOMANY},
      {"negative total beyond 16 bits", {{-70000, 1}, {1, 1}}, E_ROWTOTAL},
      {"count beyond 32 bits, small totals",
       {{3e9, -3e9 + 1}, {-3e9 + 1, 3e9}},
       E_TOOMANY},
      {"counts of opposite infinite size",
       {{HUGE_VAL, -HUGE_VAL}, {1, 1}},
       E_ROWTOTAL},
  };
  for (const FailCase& c : cases) {
    // Totals are tested on a first pass only, so each case has to start afresh.
    mcreset();
    TestTable t(c.rows);
    totals(&t);
    amrset_(0);
    EXPECT_EQ(rcont(&t.t, &t.w), c.code) << c.name;
  }
  mcreset();
  TestTable t(big);
  totals(&t);
  amrset_(0);
  EXPECT_EQ(rcont(&t.t, &t.w), E_OK);
  EXPECT_EQ(a_1.ntotal, 1000);
}

TEST_F(RcontTest, TableShapeFailures) {
  TestTable t({{1, 2}});
  totals(&t);
  t.t.rows = 0;
  EXPECT_EQ(rcont(&t.t, &t.w), E_NOROWS);
  mcreset();
  t.t.rows = 1;
  t.t.cols = 1;
  EXPECT_EQ(rcont(&t.t, &t.w), E_NOCOLS);
}

TEST_F(RcontTest, PreparationHappensOnce) {
  TestTable t({{2, 1}, {1, 3}});
  totals(&t);
  amrset_(5);
  ASSERT_EQ(rcont(&t.t, &t.w), E_OK);
  t.t.irow[0] = -7;  // not looked at again
  EXPECT_EQ(rcont(&t.t, &t.w), E_OK);
  // Still 2 + 1, the total taken before irow was overwritten.
  EXPECT_EQ(t.t.rc_nrowt[0], 3);
}

// The exact integer part of ntemp * uvno, from the significand.
int32_t exactpick(int32_t ntemp, double uvno) {
  if (uvno == 0) return 1;
  int e;
  double f = std::frexp(uvno, &e);  // uvno = f * 2^e, f in [0.5, 1)
  // A double has 53 significant bits, so scaling f by 2^53 gives a whole number and the cast loses
  // nothing.
  uint64_t mant = static_cast<uint64_t>(std::ldexp(f, 53));
  unsigned __int128 prod = static_cast<unsigned __int128>(mant) * ntemp;
  int shift = 53 - e;
  // A 128-bit value must not be shifted by 128 or more; the product is below 2^84, so the result
  // there is 0 anyway. For 3 x (1.0 / 3) the product is 2^54 - 1 and the shift 54, which gives 0
  // and so label 1.
  return static_cast<int32_t>(shift >= 128 ? 0 : prod >> shift) + 1;
}

TEST(LabelIndexTest, ProductsClosestToWholeNumbers) {
  std::vector<std::pair<int32_t, double>> cases = {
      {1, 0.0},
      {1000, 0.0},
      {1000, std::nextafter(1.0, 0.0)},
      {1, std::nextafter(1.0, 0.0)},
      {3, 1.0 / 3},  // 3 x (1/3 rounded down) is 1 - 2^-54, not 1
  };
  // For every ntemp, the doubles on both sides of k / ntemp.
  for (int32_t ntemp = 1; ntemp <= 1000; ntemp++) {
    for (int32_t k : {1, ntemp / 3, ntemp / 2, ntemp - 1}) {
      // Small ntemp makes some k zero or equal to ntemp; skipping them keeps the quotient strictly
      // between 0 and 1.
      if (k < 1 || k >= ntemp) continue;
      double q = static_cast<double>(k) / ntemp;
      cases.push_back({ntemp, q});
      cases.push_back({ntemp, std::nextafter(q, 0.0)});
      cases.push_back({ntemp, std::nextafter(q, 1.0)});
    }
  }
  int roundsup = 0;
  for (const auto& c : cases) {
    int32_t want = exactpick(c.first, c.second);
    ASSERT_EQ(labelindex(c.first, c.second), want)
        << c.first << " x " << c.second;
    ASSERT_GE(want, 1);
    ASSERT_LE(want, c.first);
    // In double, 3 x (1.0 / 3) rounds to 1 and would pick label 2 instead of 1.
    if (static_cast<int32_t>(c.first * c.second) + 1 != want) roundsup++;
  }
  EXPECT_EQ(labelindex(3, 1.0 / 3), 1);
  EXPECT_EQ(labelindex(1000, std::nextafter(1.0, 0.0)), 1000);
  EXPECT_GT(roundsup, 0);  // the cases include ones a double product gets wrong
}

}  // namespace
