// The generator jumped ahead against drawing every number on the way, from
// every kind of seed and position, through the end of the closed form's
// first range of B, and far out against figures found another way.
#include "stats/rng/ranjump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "testutil.h"

namespace {

using RanjumpTest = ScriptedTest;

// The whole state as amrand_ reads and leaves it.
void expectsame(const raset1& got, const raset1& want, int64_t n) {
  EXPECT_EQ(std::memcmp(got.u, want.u, sizeof want.u), 0) << "draw " << n;
  EXPECT_EQ(bitsof(got.c), bitsof(want.c)) << "draw " << n;
  EXPECT_EQ(got.i97, want.i97) << "draw " << n;
  EXPECT_EQ(got.j97, want.j97) << "draw " << n;
  EXPECT_EQ(got.drawn, want.drawn) << "draw " << n;
  EXPECT_EQ(bitsof(got.cd), bitsof(want.cd));
  EXPECT_EQ(bitsof(got.cm), bitsof(want.cm));
}

TEST_F(RanjumpTest, JumpIsDrawingFromEveryKindOfSeedAndPosition) {
  // Seeds at both ends of the range, where is1 and is2 turn over, and
  // ones clamped or narrowed.
  const int32_t seeds[] = {0, 1, 30080, 30081, 942377568, 2147483647, -1000000};
  double y;
  for (int32_t seed : seeds) {
    amrset_(seed);
    const raset1 seeded = raset1_;
    EXPECT_EQ(bitsof(amcorrection(0)), bitsof(seeded.c));
    raset1 from150{};
    for (int64_t n = 0; n <= 3000; n++) {
      if (n == 150) from150 = raset1_;
      // Every count through the first turns of the lag table, then some.
      if (n <= 400 || n % 37 == 0) {
        raset1 g = seeded;
        amjump(&g, n);
        expectsame(g, raset1_, n);
        ASSERT_FALSE(HasFailure()) << "seed " << seed;
      }
      amrand_(&y);
    }
    if (seed == 0) {  // counts of every size up to 10^7
      const int64_t far[] = {65536, 1000000, 9999991};
      int64_t n = 3001;
      for (int64_t f : far) {
        for (; n < f; n++) amrand_(&y);
        raset1 g = seeded;
        amjump(&g, f);
        expectsame(g, raset1_, f);
      }
    }
    // From a state away from the seeded positions.
    raset1 stepped = from150;
    for (int64_t d = 1; d <= 500; d++) {
      raset1 keep = raset1_;
      raset1_ = stepped;
      amrand_(&y);
      stepped = raset1_;
      raset1_ = keep;
      raset1 g = from150;
      amjump(&g, d);
      expectsame(g, stepped, 150 + d);
      ASSERT_FALSE(HasFailure()) << "seed " << seed;
    }
  }
}

// One jump prepared once moves every state as amjump does: from two seeds
// and a state drawn on, by counts across a range of B and not.
TEST_F(RanjumpTest, APreparedJumpMovesEveryStateAlike) {
  double y;
  amrset_(12);
  const raset1 a = raset1_;
  for (int k = 0; k < 777; k++) amrand_(&y);
  const raset1 b = raset1_;
  amrset_(942377567);
  raset1 c = raset1_;
  amjump(&c, kFormFirstRange - 3000);
  for (int64_t n : {int64_t{1}, int64_t{5000}, int64_t{997} * 4099}) {
    ranleap leap;
    amleap(&leap, n);
    const raset1* states[] = {&a, &b, &c};
    for (const raset1* from : states) {
      raset1 once = *from, prepared = *from;
      amjump(&once, n);
      amjumpby(&prepared, &leap);
      expectsame(prepared, once, from->drawn + n);
    }
  }
}

// Through the end of the first range of B: c by amrand_'s double steps
// from a draw of the first range (where RanlagTest holds the form to the
// double steps at every draw), against the jump at every draw across the
// hand-over; the whole state on both sides against lag entries found by
// the independent program of the test below (drawing 10^9 numbers here
// would take 15 s).
TEST_F(RanjumpTest, JumpThroughTheEndOfTheFirstRangeOfB) {
  const int64_t around = kFormFirstRange;
  double c = amcorrection(around - 1100);
  amrset_(0);
  const double cd = raset1_.cd, cm = raset1_.cm;
  for (int64_t n = around - 1100; n <= around + 1100; n++) {
    if (amcorrection(n) != c) {
      ASSERT_EQ(bitsof(amcorrection(n)), bitsof(c)) << "draw " << n;
    }
    c = c - cd;
    if (c < 0.0) c += cm;
  }
  // The hand-over: B at its top, then A one higher and B from 0.
  int32_t a, b;
  format(around - 1, &a, &b);
  EXPECT_EQ(b, (1 << 30) - 1);
  int32_t a1, b1;
  format(around, &a1, &b1);
  EXPECT_EQ(b1, 0);
  EXPECT_EQ(a1, formaof(a, 1) + 1);

  // From the top seed: positions 1, 2, 3, 51 and 97, i97 and j97.
  const struct {
    int64_t n;
    int32_t lag[5];
    int32_t i97, j97;
  } cases[] = {
      {1000000000, {5041947, 14686075, 8380150, 13801046, 5019960}, 63, 96},
      {around + 1000, {15973855, 4050042, 2728546, 4677198, 7517159}, 50, 83},
  };
  const int at[] = {0, 1, 2, 50, 96};
  for (const auto& k : cases) {
    amrset_(2147483647);
    raset1 g = raset1_;
    amjump(&g, k.n);
    for (int i = 0; i < 5; i++)
      EXPECT_EQ(g.u[at[i]], k.lag[i] * 0x1p-24) << k.n << " " << at[i] + 1;
    EXPECT_EQ(g.i97, k.i97);
    EXPECT_EQ(g.j97, k.j97);
    EXPECT_EQ(bitsof(g.c), bitsof(amcorrection(k.n)));
  }
}

// The most draws a run makes, 2^32 - 1 passes of 1000, from seed 0.
// The lag entries were found by an independent program: the 97 draws of
// one round of the table's positions as a matrix modulo 2^24 (applied to
// unit vectors), raised to the power by squaring, then the last draws one
// by one. c is the one the checking program found by amrand_'s double
// steps (it steps every draw to kFormReach, in segments that each start
// where the one before ended).
TEST_F(RanjumpTest, FarJumpMatchesFiguresFoundAnotherWay) {
  amrset_(0);
  raset1 g = raset1_;
  const int64_t n = 4294967295000;
  amjump(&g, n);
  const int32_t lags[][2] = {{0, 7359761},  {1, 750739},   {2, 12051925},
                             {3, 12471715}, {46, 8939488}, {96, 12924261}};
  for (const auto& l : lags) {
    EXPECT_EQ(g.u[l[0]], l[1] * 0x1p-24) << "position " << l[0] + 1;
  }
  EXPECT_EQ(g.i97, 47);
  EXPECT_EQ(g.j97, 80);
  EXPECT_EQ(g.drawn, n);
  EXPECT_EQ(bitsof(g.c), bitsof(0x1.7836a4edbd636p-3));

  // Jumps in steps arrive where one jump does: long ones, ones of a few
  // draws, across ranges of B and the lag table's turns.
  const int64_t parts[][2] = {{kFormFirstRange - 5, 10},
                              {1, n - 1},
                              {n - 1, 1},
                              {4000000000000, 294967295000},
                              {123456789, 4294843838211}};
  for (const auto& p : parts) {
    raset1 h = raset1_;
    amjump(&h, p[0]);
    amjump(&h, p[1]);
    raset1 once = raset1_;
    amjump(&once, p[0] + p[1]);
    expectsame(h, once, p[0] + p[1]);
  }
}

}  // namespace
