// The generator's closed form against its double steps, for every draw the
// program uses the form for: from any seed, kFormDraws draws.
#include "stats/ranlag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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
  for (int64_t n = 1; n <= kFormDraws; n++) {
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
  EXPECT_LT(b, 1 << 30);  // still inside the form's range
  EXPECT_GT(wraps, 0);
  EXPECT_GT(grew2, 0);  // both arcs were visited
  EXPECT_GT(grew0, 0);
  // Past the range the form is not used.
  raset1_.drawn = kFormDraws - 10;
  EXPECT_TRUE(amformopen_(nullptr, 10, &a, &b));
  EXPECT_FALSE(amformopen_(nullptr, 11, &a, &b));
}

// A pass's last A and B, and any draw's, without stepping through the
// pass: from A near either end of both arcs and anywhere, for passes
// shorter and longer than the arcs' steps.
TEST_F(RanlagTest, LastDrawOfAPassWithoutItsSteps) {
  std::vector<int32_t> starts = {0, 8388607, 8388608, 9545712, 9545713,
                                 9857178, 9857179, kFormModulus - 1};
  uint32_t s = 99;
  for (int k = 0; k < 40; k++) {
    s = s * 1664525u + 1013904223u;
    starts.push_back(static_cast<int32_t>((s >> 4) % kFormModulus));
  }
  for (int32_t a0 : starts) {
    const int32_t b0 = 12345;
    int32_t a = a0, b = b0;
    for (int32_t n = 1; n <= 1000; n++) {
      ASSERT_EQ(formaof(a0, n - 1), a) << a0 << " " << n;
      ASSERT_EQ(formblast(a0, b0, n), b) << a0 << " " << n;
      a -= kFormStep;
      if (a < 0) a += kFormModulus;
      b += formgrowth(a);
    }
  }
}

// A pass made in integers leaves the generator as many amrand_ calls do,
// and the next pass from there goes on in step.
TEST_F(RanlagTest, OpenAndCloseKeepTheState) {
  amrset_(31337);
  double y;
  for (int k = 0; k < 150; k++) amrand_(&y);  // positions away from 97, 33
  raset1 start = raset1_;
  int32_t U[97 + 500];
  int32_t a, b;
  ASSERT_TRUE(amformopen_(U, 500, &a, &b));
  for (int k = 0; k < 500; k++) {
    U[97 + k] = (U[k] - U[k + 64]) & static_cast<int32_t>(kLagMask);
    if (k < 499) {
      a -= kFormStep;
      if (a < 0) a += kFormModulus;
      b += formgrowth(a);
    }
  }
  amformclose_(U, 500, a, b);
  raset1 fast = raset1_;
  raset1_ = start;
  for (int k = 0; k < 500; k++) amrand_(&y);
  EXPECT_EQ(std::memcmp(fast.u, raset1_.u, sizeof fast.u), 0);
  EXPECT_EQ(bitsof(fast.c), bitsof(raset1_.c));
  EXPECT_EQ(fast.i97, raset1_.i97);
  EXPECT_EQ(fast.j97, raset1_.j97);
  EXPECT_EQ(fast.drawn, raset1_.drawn);
}

}  // namespace
