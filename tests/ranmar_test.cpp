#include "stats/ranmar.h"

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

TEST_F(RanmarTest, SeedOne) {
  amrset_(1);
  EXPECT_EQ(currenttable(), lagtable(1, 2));
  double y;
  amrand_(&y);
  EXPECT_EQ(y, 15491625 / k24);
}

// The seed is split into a pair and clamped to 1..31328, 1..30081.
TEST_F(RanmarTest, SeedSplitAndClamping) {
  struct {
    long seed;
    int is1, is2;
  } cases[] = {
      {0, 1, 1},
      {-5, 1, 1},
      {-30081, 1, 1},
      {-1000000, 1, 1},
      {1573039, 53, 8828},  // the last tick of a day
      {30080, 1, 30081},
      {30081, 2, 1},
      {942377568L, 31328, 1},     // is1 would be 31329: held at its top
      {2147483647L, 5855, 1058},  // is1 narrowed to 16 bits first
  };
  for (const auto& c : cases) {
    amrset_(static_cast<int32_t>(c.seed));
    std::vector<double> want = lagtable(c.is1, c.is2);
    EXPECT_EQ(currenttable(), want) << "seed " << c.seed;
  }
}

TEST_F(RanmarTest, LagPositionsWrapAfterNinetySevenDraws) {
  amrset_(777);
  double y;
  for (int n = 0; n < 97; n++) amrand_(&y);
  EXPECT_EQ(raset1_.i97, 97);
  EXPECT_EQ(raset1_.j97, 33);
  double u97 = raset1_.u[96], u33 = raset1_.u[32];
  amrand_(&y);  // the 98th draw takes position 97 again
  double want = u97 - u33;
  if (want < 0) want += 1;
  EXPECT_EQ(raset1_.u[96], want);
  EXPECT_EQ(raset1_.i97, 96);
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

TEST_F(RanmarTest, SeedingPhaseSeedsFromTheClockAndSaysSo) {
  sp.clock = {1573039};
  ::Run r{};
  seedrun(&r);
  EXPECT_EQ(r.iseed, 1573039);
  EXPECT_EQ(sp.screen, "\nRandom number generator seeded with 1573039\n");
  EXPECT_EQ(currenttable(), lagtable(53, 8828));
}

}  // namespace
