// Many tests decided under Benjamini-Hochberg: BH itself against cases
// worked by hand, and simulated Bernoulli(p) streams, one a test, whose
// decisions must agree with BH on the true p values but for a share of
// the runs within the risk, drawing only while a test is open.
#include "stats/sequential/manytests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// BH at 0.05 on four values: the thresholds are 0.0125, 0.025, 0.0375,
// 0.05; the largest k with v_(k) <= k 0.05 / 4 decides, so a value above
// its own threshold is rejected when a larger one is under its own.
TEST(ManyTestsTest, BenjaminiHochbergByHand) {
  const struct {
    std::vector<double> v;
    std::vector<char> want;
  } cases[] = {
      {{0.01, 0.02, 0.03, 0.04}, {1, 1, 1, 1}},
      {{0.04, 0.03, 0.02, 0.05}, {1, 1, 1, 1}},      // 0.05 <= 4/4 0.05
      {{0.013, 0.5, 0.6, 0.7}, {0, 0, 0, 0}},        // 0.013 > 0.0125
      {{0.013, 0.024, 0.6, 0.7}, {1, 1, 0, 0}},      // 0.024 <= 0.025
      {{0.3, 0.001, 0.0376, 0.0374}, {0, 1, 0, 0}},  // 0.0374 > 0.025
      {{0.3, 0.001, 0.0374, 0.024}, {0, 1, 1, 1}},   // 0.0374 <= 0.0375
      {{0.02, 0.02, 0.02, 0.9}, {1, 1, 1, 0}},       // ties
  };
  for (const auto& c : cases) {
    std::vector<char> got;
    bhreject(c.v, 0.05, &got);
    EXPECT_EQ(got, c.want) << c.v[0] << " " << c.v[1];
  }
}

// A splitmix64 stream of uniforms a test.
struct stream {
  uint64_t x;
  double next() {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-53;
  }
};

// The tests' true p values, their streams, and what was asked of them.
struct world {
  std::vector<double> p;
  std::vector<stream> g;
  std::vector<uint64_t> drawn, counted;
};

int drawbernoulli(void* ctx, int32_t i, uint64_t tables, uint64_t* count) {
  world* w = static_cast<world*>(ctx);
  for (uint64_t k = 0; k < tables; k++)
    w->counted[i] += w->g[i].next() < w->p[i];
  w->drawn[i] += tables;
  *count = w->counted[i];
  return 0;
}

// Twelve tests at alpha 0.05, risk 0.05 (large, so that the count of
// wrong runs has power), p values on both sides of their BH thresholds at
// several distances and far away: a run is wrong when any decided test
// disagrees with BH on the true p; at most the risk of the runs, within
// 4.5 binomial standard deviations. Tests far from their threshold stop
// early; every test drew whole batches of the schedule and no more than
// the most.
TEST(ManyTestsTest, SimulatedTestsAgreeWithBHWithinTheRisk) {
  // BH on these at 0.05 over 12: thresholds 0.05 k / 12; the sixth
  // smallest, 0.02, is under 0.025, the seventh, 0.06, over 0.0292, and no
  // larger one is under its own: the first six are rejected.
  const std::vector<double> p = {0.0005, 0.5,  0.002, 0.9,  0.009, 0.2,
                                 0.015,  0.06, 0.02,  0.35, 0.001, 0.7};
  std::vector<char> truth;
  bhreject(p, 0.05, &truth);
  ASSERT_EQ(truth, (std::vector<char>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
  const manyplan plan = {0.05, 0.05, 20000, kSeqBatch};
  const int kRuns = 400;
  int wrong = 0;
  std::vector<double> meantables(p.size(), 0);
  for (int r = 0; r < kRuns; r++) {
    world w;
    w.p = p;
    for (size_t i = 0; i < p.size(); i++)
      w.g.push_back({static_cast<uint64_t>(r) * 1000003u + i});
    w.drawn.assign(p.size(), 0);
    w.counted.assign(p.size(), 0);
    std::vector<manytest> out;
    ASSERT_EQ(
        manyrun(&plan, static_cast<int32_t>(p.size()), drawbernoulli, &w, &out),
        0);
    bool bad = false;
    for (size_t i = 0; i < p.size(); i++) {
      const manytest& t = out[i];
      EXPECT_EQ(t.tables, w.drawn[i]);
      EXPECT_EQ(t.count, w.counted[i]);
      EXPECT_LE(t.tables, plan.most);
      EXPECT_EQ(t.tables % kSeqBatch, 0u);
      EXPECT_LE(t.lo, t.hi);
      if (t.decision == kSeqUndecided) {
        EXPECT_EQ(t.tables, plan.most) << "an open test stopped early";
      } else if ((t.decision == kSeqBelow) != (truth[i] == 1)) {
        bad = true;
      }
      meantables[i] += static_cast<double>(t.tables) / kRuns;
    }
    wrong += bad;
  }
  EXPECT_LE(wrong, kRuns * 0.05 + 4.5 * std::sqrt(kRuns * 0.05 * 0.95));
  // Far from every threshold: a few hundred tables, where a run that
  // drew every test to the end would show 20000.
  for (size_t i : {1, 3, 11}) EXPECT_LT(meantables[i], 1000) << "p " << p[i];
  for (size_t i : {0, 10}) EXPECT_LT(meantables[i], 3000) << "p " << p[i];
}

// The round's draws given at once, made here backwards (as workers might
// finish them in any order): every round names the open tests ascending,
// and the run is manyrun's, test for test.
struct backwards {
  world* w;
  int rounds = 0;
  bool ascending = true;
};

int drawbackwards(void* ctx, const int32_t* tests, const uint64_t* tables,
                  int32_t n, uint64_t* counts) {
  backwards* b = static_cast<backwards*>(ctx);
  b->rounds++;
  for (int32_t k = n - 1; k >= 0; k--) {
    if (k > 0 && tests[k - 1] >= tests[k]) b->ascending = false;
    drawbernoulli(b->w, tests[k], tables[k], &counts[k]);
  }
  return 0;
}

TEST(ManyTestsTest, RoundsGivenAtOnceMakeTheSameRun) {
  const std::vector<double> p = {0.0005, 0.5,  0.002, 0.9,  0.009, 0.2,
                                 0.015,  0.06, 0.02,  0.35, 0.001, 0.7};
  const manyplan plan = {0.05, 0.05, 20000, kSeqBatch};
  std::vector<manytest> inturn, atonce;
  world w1, w2;
  for (world* w : {&w1, &w2}) {
    w->p = p;
    for (size_t i = 0; i < p.size(); i++) w->g.push_back({77 + i});
    w->drawn.assign(p.size(), 0);
    w->counted.assign(p.size(), 0);
  }
  const int32_t m = static_cast<int32_t>(p.size());
  ASSERT_EQ(manyrun(&plan, m, drawbernoulli, &w1, &inturn), 0);
  backwards b = {&w2};
  ASSERT_EQ(manyrounds(&plan, m, drawbackwards, &b, &atonce), 0);
  EXPECT_TRUE(b.ascending);
  EXPECT_GT(b.rounds, 1);
  ASSERT_EQ(atonce.size(), inturn.size());
  for (size_t i = 0; i < p.size(); i++) {
    EXPECT_EQ(atonce[i].decision, inturn[i].decision) << i;
    EXPECT_EQ(atonce[i].tables, inturn[i].tables) << i;
    EXPECT_EQ(atonce[i].count, inturn[i].count) << i;
    EXPECT_EQ(atonce[i].lo, inturn[i].lo) << i;
    EXPECT_EQ(atonce[i].hi, inturn[i].hi) << i;
  }
}

// One test alone: BH is p <= alpha. At p = alpha / 2, alpha, 1.2 alpha
// and 2 alpha, with a large risk (0.2) so that wrong decisions are many
// enough to count, their share is at most the risk within its noise.
TEST(ManyTestsTest, OneTestNearAlphaDecidesWronglyWithinTheRisk) {
  const double alpha = 0.05, risk = 0.2;
  const manyplan plan = {alpha, risk, 3000, kSeqBatch};
  const int kRuns = 600;
  for (double p : {alpha / 2, alpha, 1.2 * alpha, 2 * alpha}) {
    int wrong = 0;
    for (int r = 0; r < kRuns; r++) {
      world w;
      w.p = {p};
      w.g = {{static_cast<uint64_t>(r) * 7919u + 13u}};
      w.drawn = w.counted = {0};
      std::vector<manytest> out;
      ASSERT_EQ(manyrun(&plan, 1, drawbernoulli, &w, &out), 0);
      const seqdecision truth = p <= alpha ? kSeqBelow : kSeqAbove;
      wrong += out[0].decision != kSeqUndecided && out[0].decision != truth;
    }
    EXPECT_LE(wrong, kRuns * risk + 4.5 * std::sqrt(kRuns * risk * (1 - risk)))
        << "p " << p;
  }
}

// The draws of each test stop once it is decided; a failure of a draw
// ends the run with its code.
int failing(void* ctx, int32_t i, uint64_t tables, uint64_t* count) {
  int* calls = static_cast<int*>(ctx);
  (*calls)++;
  *count = i == 0 ? tables : 0;  // test 0 always reaches, test 1 never
  return *calls == 3 ? 42 : 0;
}

// Test 0's tables all reach its statistic, test 1's none.
struct counter {
  int calls[2] = {0, 0};
  uint64_t totals[2] = {0, 0};
};

int certain(void* ctx, int32_t i, uint64_t tables, uint64_t* count) {
  counter* k = static_cast<counter*>(ctx);
  k->calls[i]++;
  k->totals[i] += i == 0 ? tables : 0;
  *count = k->totals[i];
  return 0;
}

TEST(ManyTestsTest, DecidedTestsDrawNoMoreAndFailuresEndTheRun) {
  const manyplan plan = {0.05, 1e-3, 100000, kSeqBatch};
  int calls = 0;
  std::vector<manytest> out;
  ASSERT_EQ(manyrun(&plan, 2, failing, &calls, &out), 42);
  EXPECT_EQ(calls, 3);

  // p = 1 and p = 0 exactly: both decide within a few batches, and the
  // tests are then left alone.
  counter c;
  ASSERT_EQ(manyrun(&plan, 2, certain, &c, &out), 0);
  EXPECT_EQ(out[0].decision, kSeqAbove);
  EXPECT_EQ(out[1].decision, kSeqBelow);
  EXPECT_EQ(out[0].tables, kSeqBatch * c.calls[0]);
  EXPECT_EQ(out[1].tables, kSeqBatch * c.calls[1]);
  EXPECT_LE(c.calls[0] + c.calls[1], 10);
}

}  // namespace
