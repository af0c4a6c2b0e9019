#include "stats/rng/ranmar.h"

#include <cmath>
#include <vector>

#include "testutil.h"

namespace {

using RanmarTest = ScriptedTest;

const double k24 = 16777216.0;  // 2^24

// The lag table of Marsaglia and Zaman's generator for the seed pair
// (is1, is2), written from the published description.
std::vector<double> lagtable(int is1, int is2) {
  long i = (is1 / 177) % 177 + 2, j = is1 % 177 + 2;
  long k = (is2 / 169) % 178 + 1, l = is2 % 169;
  std::vector<double> u;
  for (int ii = 0; ii < 97; ii++) {
    double s = 0, t = 0.5;
    for (int jj = 0; jj < 24; jj++) {
      long m = (((i * j) % 179) * k) % 179;
      i = j, j = k, k = m;
      l = (53 * l + 1) % 169;
      if ((l * m) % 64 >= 32) s += t;
      t *= 0.5;
    }
    u.push_back(s);
  }
  return u;
}

std::vector<double> currenttable() {
  return std::vector<double>(raset1_.u, raset1_.u + 97);
}

TEST_F(RanmarTest, SeedZeroTableAndFirstDraws) {
  amrset_(0);
  EXPECT_EQ(raset1_.u[0], 4562114 / k24);
  EXPECT_EQ(raset1_.u[1], 5996173 / k24);
  EXPECT_EQ(raset1_.u[2], 10214693 / k24);
  double y;
  amrand_(&y);
  EXPECT_EQ(y, 3196532 / k24);
  EXPECT_EQ(bitsof(y), 0x3FC8633A00000000u);
  EXPECT_EQ(raset1_.c, 9485328 / k24);
  amrand_(&y);
  EXPECT_EQ(y, 5802284 / k24 - std::ldexp(1.0, -54));
  EXPECT_EQ(bitsof(y), 0x3FD6224AFFFFFFFFu);
  amrand_(&y);
  EXPECT_EQ(y, 16032146 / k24 - std::ldexp(1.0, -53));
  EXPECT_EQ(bitsof(y), 0x3FEE94323FFFFFFFu);
}

TEST_F(RanmarTest, CorrectionConstantsAreTheDecimalOnesNotTheFractions) {
  amrset_(12345);
  EXPECT_EQ(bitsof(raset1_.c), 0x3F961F1000000001u);
  EXPECT_EQ(bitsof(raset1_.cd), 0x3FDD32EC3FFFFFFFu);
  EXPECT_EQ(raset1_.cm, 16777213 / k24);
  EXPECT_GT(raset1_.c, 362436 / k24);
  EXPECT_LT(raset1_.cd, 7654321 / k24);
  EXPECT_EQ(raset1_.i97, 97);
  EXPECT_EQ(raset1_.j97, 33);
  EXPECT_EQ(raset1_.initialized, 1);
}

// The seed is split into a pair and clamped to 1..31328, 1..30081; where
// first is not 0, the first number drawn is exactly first / 2^24.
TEST_F(RanmarTest, SeedSplitAndClamping) {
  struct {
    long seed;
    int is1, is2;
    double first;
  } cases[] = {
      {0, 1, 1, 3196532},
      {1, 1, 2, 15491625},
      {-5, 1, 1, 3196532},
      {-30081, 1, 1, 0},
      {-1000000, 1, 1, 0},
      {1573039, 53, 8828, 0},  // the last tick of a day
      {30080, 1, 30081, 0},
      {30081, 2, 1, 0},
      {942377568L, 31328, 1, 0},     // is1 would be 31329: held at its top
      {2147483647L, 5855, 1058, 0},  // is1 narrowed to 16 bits first
  };
  for (const auto& c : cases) {
    amrset_(static_cast<int32_t>(c.seed));
    std::vector<double> want = lagtable(c.is1, c.is2);
    EXPECT_EQ(currenttable(), want) << "seed " << c.seed;
    if (c.first != 0) {
      double y;
      amrand_(&y);
      EXPECT_EQ(y, c.first / k24) << "seed " << c.seed;
    }
  }
}

// Marsaglia and Zaman's published check of the generator: seeded with the
// pair (1802, 9373), the draws 20001 to 20006 times 2^24 are these whole
// numbers. Here they come a few units in the last place below them (the
// correction constants are the decimal ones), so they round to them. The
// draws go round the lag table some 200 times.
TEST_F(RanmarTest, PublishedSequenceAfterTwentyThousandDraws) {
  amrset_((1802 - 1) * 30081 + (9373 - 1));
  EXPECT_EQ(currenttable(), lagtable(1802, 9373));
  double y;
  for (int n = 0; n < 20000; n++) amrand_(&y);
  const double want[] = {6533892.0, 14220222.0, 7275067.0,
                         6172232.0, 8354498.0,  10633180.0};
  for (double w : want) {
    amrand_(&y);
    EXPECT_EQ(std::nearbyint(y * k24), w);
    EXPECT_LE(y * k24, w);
    EXPECT_GT(y * k24, w - 1e-3);
  }
}

TEST_F(RanmarTest, DrawsStayInUnitIntervalAndCanComeJustBelowOne) {
  const int32_t seeds[] = {0, 1, 786520, 1573039};
  for (int32_t seed : seeds) {
    amrset_(seed);
    double lo = 1, hi = 0;
    for (int n = 0; n < 2000000; n++) {
      double y;
      amrand_(&y);
      ASSERT_GE(y, 0.0) << seed;
      ASSERT_LT(y, 1.0) << seed;
      lo = std::fmin(lo, y);
      hi = std::fmax(hi, y);
    }
    EXPECT_LT(lo, 1e-5);
    EXPECT_GT(hi, 1 - 1e-5);
  }
}

TEST_F(RanmarTest, DrawBeforeSeedingEndsTheProcess) {
  double y;
  EXPECT_EXIT(amrand_(&y), ::testing::ExitedWithCode(1),
              "^Amrand not initialized, exiting \\.\\.\\.$");
}

}  // namespace
