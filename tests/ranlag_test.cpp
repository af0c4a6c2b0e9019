// The generator's closed form against its double steps: every draw of its
// first range of B, from any seed (the later ranges, to kFormReach, were
// checked the same way by a program of their own: see stats/rng/ranjump.h).
#include "stats/rng/ranlag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "stats/rng/ranjump.h"
#include "testutil.h"

namespace {

using RanlagTest = ScriptedTest;

TEST_F(RanlagTest, ClosedFormIsTheDoubleStepsForEveryDrawItIsUsedFor) {
  amrset_(0);
  const double cd = raset1_.cd, cm = raset1_.cm;
  double c = raset1_.c - cd;  // the first draw's
  if (c < 0.0) c += cm;
  int32_t a, b;
  ASSERT_TRUE(amformopen_(nullptr, 1, &a, &b));
  EXPECT_EQ(a, 9485328);
  EXPECT_EQ(b, 0);
  long wraps = 0, grew2 = 0, grew0 = 0;
  for (int64_t n = 1; n <= kFormFirstRange - 1; n++) {
    if (formc(a, b) != c) {
      ASSERT_EQ(bitsof(formc(a, b)), bitsof(c)) << "draw " << n;
    }
    c = c - cd;
    if (c < 0.0) {
      c = c + cm;
      wraps++;
    }
    a -= kFormStep;
    if (a < 0) a += kFormModulus;
    int32_t g = formgrowth(a);
    grew2 += g == 2;
    grew0 += g == 0;
    b += g;
    // B counted from the first draw's A without the steps between.
    if ((n & 0xFFFF) == 0) {
      ASSERT_EQ(formblast(9485328, 0, static_cast<int32_t>(n + 1)), b) << n;
    }
  }
  // The first range of B ends here: the next draw reaches 2^30.
  EXPECT_EQ(b, 1 << 30);
  EXPECT_GT(wraps, 0);
  EXPECT_GT(grew2, 0);  // both arcs were visited
  EXPECT_GT(grew0, 0);
  // Past the checked range the form is not used.
  raset1_.drawn = kFormReach - 10;
  EXPECT_TRUE(amformopen_(nullptr, 10, &a, &b));
  EXPECT_FALSE(amformopen_(nullptr, 11, &a, &b));
}

// A pass whose B would pass kFormBTop takes the double steps; the passes
// before and after it take the form. B is 2^30 - 2 after kFormFirstRange -
// 2 draws, 2^30 - 1 after one more (as the loop above finds), and the
// pass's first draw is made by amrand_'s steps.
TEST_F(RanlagTest, PassesAcrossTheEndOfARangeOfB) {
  amrset_(0);
  int32_t a, b;
  struct {
    int64_t drawn;  // before the pass
    bool form;
  } cases[] = {
      {kFormFirstRange - 1002, true},   // ends at B = kFormBTop
      {kFormFirstRange - 1001, false},  // ends at 2^30 - 1
      {kFormFirstRange - 2, false},     // starts at 2^30 - 1
      {kFormFirstRange - 1, true},      // its first draw carries into A
      {kFormFirstRange, true},
  };
  for (const auto& k : cases) {
    raset1_.drawn = k.drawn;
    raset1_.c = amcorrection(k.drawn);
    EXPECT_EQ(amformopen_(nullptr, 1000, &a, &b), k.form) << k.drawn;
  }
  raset1_.c = amcorrection(kFormFirstRange - 1);
  ASSERT_TRUE(amformopen_(nullptr, 1000, &a, &b));
  EXPECT_EQ(b, 0);
}

}  // namespace
