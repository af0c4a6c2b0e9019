// The sequential decision's boundaries: the chances of stopping wrongly
// against an enumeration of every path of trials, the schedule of checks,
// and the share of wrong decisions in simulated Bernoulli(p) streams at p
// around alpha against the risk.
#include "stats/sequential/sequential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// One check: its point and its boundaries.
struct check {
  uint64_t n;
  int64_t upper, lower;
  long double up, down;  // the chances spent by then, as the routine has them
};

std::vector<check> checksof(const seqplan& plan) {
  seqstate s;
  seqstart(&s, &plan);
  std::vector<check> out;
  while (seqnext(&s) > 0) {
    seqadvance(&s);
    out.push_back({s.drawn, s.upper, s.lower, s.up, s.down});
  }
  return out;
}

// The decision of a run of the trials in bits (bit i: trial i + 1
// counted) at these checks, and the check it stopped at (-1: none).
seqdecision decide(const std::vector<check>& cs, uint32_t bits, int* at) {
  uint64_t count = 0, n = 0;
  for (size_t k = 0; k < cs.size(); k++) {
    for (; n < cs[k].n; n++) count += (bits >> n) & 1;
    if (static_cast<int64_t>(count) >= cs[k].upper) {
      *at = static_cast<int>(k);
      return kSeqAbove;
    }
    if (static_cast<int64_t>(count) <= cs[k].lower) {
      *at = static_cast<int>(k);
      return kSeqBelow;
    }
  }
  *at = -1;
  return kSeqUndecided;
}

// Every path of 18 trials, weighted by its chance at p: the chance of
// stopping above and below by each check, summed path by path, against
// what the routine carries (its own recursion over counts) and against
// the spending; then at p on either side of alpha, the wrong side's
// chance within the risk.
TEST(SequentialTest, EnumeratedPathsStopWithinTheSpending) {
  const int kTrials = 18;
  struct plancase {
    double alpha, risk;
    uint64_t batch;
  } plans[] = {{0.25, 0.1, 2}, {0.05, 0.2, 1}, {0.5, 0.05, 3}};
  for (const plancase& pc : plans) {
    const seqplan plan = {pc.alpha, pc.risk, kTrials, pc.batch};
    const std::vector<check> cs = checksof(plan);
    ASSERT_FALSE(cs.empty());
    ASSERT_EQ(cs.back().n, static_cast<uint64_t>(kTrials));
    for (double p : {pc.alpha, pc.alpha / 2, pc.alpha * 1.5, 0.9, 0.01}) {
      std::vector<long double> up(cs.size(), 0), down(cs.size(), 0), weight;
      for (int ones = 0; ones <= kTrials; ones++)
        weight.push_back(std::pow(static_cast<long double>(p), ones) *
                         std::pow(1.0L - p, kTrials - ones));
      for (uint32_t bits = 0; bits < (1u << kTrials); bits++) {
        int at;
        long double w = weight[__builtin_popcount(bits)];
        seqdecision d = decide(cs, bits, &at);
        if (d == kSeqAbove) up[at] += w;
        if (d == kSeqBelow) down[at] += w;
      }
      long double sumup = 0, sumdown = 0;
      for (size_t k = 0; k < cs.size(); k++) {
        sumup += up[k];
        sumdown += down[k];
        if (p == pc.alpha) {
          EXPECT_NEAR(static_cast<double>(sumup), static_cast<double>(cs[k].up),
                      1e-12)
              << "alpha " << pc.alpha << " check " << cs[k].n;
          EXPECT_NEAR(static_cast<double>(sumdown),
                      static_cast<double>(cs[k].down), 1e-12);
          const double eps = seqspend(pc.risk, cs[k].n) * (1 + 1e-12);
          EXPECT_LE(sumup, eps) << "alpha " << pc.alpha << " at " << cs[k].n;
          EXPECT_LE(sumdown, eps) << "alpha " << pc.alpha << " at " << cs[k].n;
        }
      }
      // The wrong side: above for p <= alpha, below for p > alpha.
      long double wrong = p <= pc.alpha ? sumup : sumdown;
      EXPECT_LE(wrong, pc.risk) << "alpha " << pc.alpha << " p " << p;
      // Far from alpha the run decides, and rightly, almost always.
      if (p == 0.9 && pc.alpha <= 0.25) {
        EXPECT_GT(sumup, 0.9L);
      }
    }
  }
}

// The boundaries are the widest the spending allows: one count further
// in at a check would spend more than eps there (a routine that only
// stops late would pass the risk checks and fail this).
TEST(SequentialTest, BoundariesAreAsTightAsTheSpendingAllows) {
  const int kTrials = 16;
  const seqplan plan = {0.25, 0.1, kTrials, 2};
  const std::vector<check> cs = checksof(plan);
  for (size_t k = 0; k < cs.size(); k++) {
    for (int side = 0; side < 2; side++) {
      std::vector<check> moved = cs;
      if (side == 0) {
        moved[k].upper--;
      } else {
        moved[k].lower++;
      }
      if (moved[k].lower >= moved[k].upper) continue;
      long double spent = 0;
      for (uint32_t bits = 0; bits < (1u << kTrials); bits++) {
        int ones = __builtin_popcount(bits), at;
        seqdecision d = decide(moved, bits, &at);
        if (at < 0 || at > static_cast<int>(k)) continue;
        if ((side == 0 && d == kSeqAbove) || (side == 1 && d == kSeqBelow))
          spent += std::pow(0.25L, ones) * std::pow(0.75L, kTrials - ones);
      }
      EXPECT_GT(spent, seqspend(plan.risk, cs[k].n))
          << "check " << cs[k].n << (side == 0 ? " upper" : " lower");
    }
  }
}

// The checks: every batch of the first size up to ten of them, then a
// tenth of the tables drawn in whole batches, the last cut to the most.
TEST(SequentialTest, ChecksFollowTheFixedSchedule) {
  const seqplan plan = {0.05, 1e-3, 5000, 100};
  std::vector<uint64_t> points;
  for (const check& c : checksof(plan)) points.push_back(c.n);
  const std::vector<uint64_t> want = {
      100,  200,  300,  400,  500,  600,  700,  800,  900,  1000, 1100,
      1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2200, 2400,
      2600, 2800, 3000, 3300, 3600, 3900, 4200, 4600, 5000};
  EXPECT_EQ(points, want);
}

// A small fast generator for the simulated streams (splitmix64).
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

// 10^4 runs of Bernoulli(p) trials, each a table that counts with chance
// p, at alpha 0.05 and risk 0.05 (large, so that a count of wrong
// decisions has power): at p = alpha/2, alpha, 1.2 alpha, 2 alpha and far
// away the share that decides wrongly is at most the risk within 4.5 of
// its binomial standard deviations. At p = alpha both shares must match
// the chances the routine carries (they are what its boundaries spend).
TEST(SequentialTest, SimulatedStreamsDecideWronglyWithinTheRisk) {
  const double alpha = 0.05, risk = 0.05;
  const int kRuns = 10000;
  const seqplan plan = {alpha, risk, 20000, kSeqBatch};
  const std::vector<check> cs = checksof(plan);
  for (double p : {alpha / 2, alpha, 1.2 * alpha, 2 * alpha, 0.5, 0.002}) {
    stream g = {static_cast<uint64_t>(p * 1e9)};
    int wrong = 0, right = 0;
    for (int r = 0; r < kRuns; r++) {
      uint64_t count = 0, n = 0;
      seqdecision d = kSeqUndecided;
      for (const check& c : cs) {
        for (; n < c.n; n++) count += g.next() < p;
        if (static_cast<int64_t>(count) >= c.upper) d = kSeqAbove;
        if (static_cast<int64_t>(count) <= c.lower) d = kSeqBelow;
        if (d != kSeqUndecided) break;
      }
      const seqdecision truth = p <= alpha ? kSeqBelow : kSeqAbove;
      if (d != kSeqUndecided) (d == truth ? right : wrong)++;
    }
    const double noise = 4.5 * std::sqrt(kRuns * risk * (1 - risk));
    EXPECT_LE(wrong, kRuns * risk + noise) << "p " << p;
    if (p == alpha) {
      const double up = static_cast<double>(cs.back().up);
      const double down = static_cast<double>(cs.back().down);
      EXPECT_NEAR(wrong, kRuns * up, 4.5 * std::sqrt(kRuns * up * (1 - up)));
      EXPECT_NEAR(right, kRuns * down,
                  4.5 * std::sqrt(kRuns * down * (1 - down)));
    }
    if (p == 0.5 || p == 0.002) {
      EXPECT_EQ(right, kRuns) << "p " << p;
    }
  }
}

}  // namespace
