// The pieces of --compare: the order of the comparisons, each one's seed,
// BH and Holm over a run, the effect sizes and their quantiles, and a
// comparison made apart from the process's labels against the classic
// loop itself.
#include "stats/compare/compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/team.h"
#include "stats/compare/effect.h"
#include "stats/compare/runner.h"
#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/montecarlo.h"
#include "stats/rng/ranmar.h"

namespace {

comparelist listof(comparemode m, int n, int ref = 0) {
  comparelist l;
  l.mode = m;
  for (int k = 0; k < n; k++) l.names.push_back(std::string(1, 'A' + k));
  l.reference = ref;
  return l;
}

// Every mode's comparisons, against a listing by nested loops.
TEST(CompareListTest, EachModeGivesItsComparisonsInOrder) {
  for (int n = 2; n <= 7; n++) {
    std::vector<std::string> want;
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++)
        want.push_back(std::string(1, 'A' + i) + "-" + std::string(1, 'A' + j));
    comparelist l = listof(kComparePairs, n);
    ASSERT_EQ(comparecount(l), static_cast<int64_t>(want.size()));
    for (int64_t k = 0; k < comparecount(l); k++) {
      compareside a, b;
      comparisonat(l, k, &a, &b);
      EXPECT_EQ(a.name + "-" + b.name, want[k]) << n << " " << k;
      ASSERT_EQ(a.spectra.size(), 1u);
      EXPECT_EQ(a.spectra[0], a.name[0] - 'A');
    }
  }
  compareside a, b;
  comparelist rest = listof(kCompareRest, 4);
  ASSERT_EQ(comparecount(rest), 4);
  comparisonat(rest, 2, &a, &b);
  EXPECT_EQ(a.name, "C");
  EXPECT_EQ(b.name, "A+B+D");
  EXPECT_EQ(b.spectra, (std::vector<int32_t>{0, 1, 3}));
  comparelist vs = listof(kCompareVs, 4, 1);
  ASSERT_EQ(comparecount(vs), 3);
  const char* others[] = {"A", "C", "D"};
  for (int k = 0; k < 3; k++) {
    comparisonat(vs, k, &a, &b);
    EXPECT_EQ(a.name, others[k]);
    EXPECT_EQ(b.name, "B");
  }
}

// FNV-1a 64's published values, and seeds computed apart: Python,
// h = 0xcbf29ce484222325; for c in b"A\0B\0" + b"17": h ^= c;
// h = h * 0x100000001b3 % 2**64; then h % 942377568.
TEST(CompareSeedTest, TheHashIsFnv1aAndTheSeedItsRemainder) {
  EXPECT_EQ(fnv1a64("", 0), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64("foobar", 6), 0x85944171f73967e8ull);
  EXPECT_EQ(compareseed(17, "A", "B"), 451845974);
  // The names are kept apart: "AB" with "" is not "A" with "B".
  EXPECT_NE(compareseed(17, "AB", ""), compareseed(17, "A", "B"));
  EXPECT_NE(compareseed(18, "A", "B"), compareseed(17, "A", "B"));
  for (int32_t s : {0, 1, 942377567}) {
    int32_t v = compareseed(s, "x", "y");
    EXPECT_GE(v, kSeedMin);
    EXPECT_LE(v, kSeedMax);
  }
}

// R 4: p <- c(0.001, 0.0125, 0.02, 0.02, 0.04, 0.3, 0.5, 0.0005);
// sprintf("%.17g", p.adjust(p, "BH")) and p.adjust(p, "holm").
TEST(CompareAdjustTest, BhAndHolmAreRsPadjust) {
  std::vector<double> p = {0.001, 0.0125, 0.02, 0.02, 0.04, 0.3, 0.5, 0.0005};
  const double bh[] = {0.0040000000000000001,
                       0.032000000000000001,
                       0.032000000000000001,
                       0.032000000000000001,
                       0.05333333333333333,
                       0.3428571428571428,
                       0.5,
                       0.0040000000000000001};
  const double holm[] = {0.0070000000000000001,
                         0.075000000000000011,
                         0.10000000000000001,
                         0.10000000000000001,
                         0.12,
                         0.59999999999999998,
                         0.59999999999999998,
                         0.0040000000000000001};
  std::vector<double> q, h;
  compareadjust(p, &q, &h);
  for (size_t k = 0; k < p.size(); k++) {
    EXPECT_DOUBLE_EQ(q[k], bh[k]) << k;
    EXPECT_DOUBLE_EQ(h[k], holm[k]) << k;
  }
}

// By hand: a = (3, 1, 0), b = (1, 1, 2): a.b = 4, |a| = sqrt 10, |b| =
// sqrt 6, so the cosine is 4 / sqrt 60; the shares (3/4, 1/4, 0) and
// (1/4, 1/4, 1/2) differ by 1/2 + 0 + 1/2, half of which is 1/2.
TEST(CompareEffectTest, CosineAndDistanceByHand) {
  const struct {
    std::vector<int64_t> cells;
    double cosine, tvd;
  } cases[] = {
      {{3, 1, 1, 1, 0, 2}, 4 / std::sqrt(60.0), 0.5},
      {{2, 1, 2, 1}, 1, 0},  // the same shares
      {{5, 0, 0, 7}, 0, 1},  // nothing in common
      // a = (1, 0), b = (1, 3): 1 / sqrt 10; shares (1, 0) and (1/4, 3/4).
      {{1, 1, 0, 3}, 1 / std::sqrt(10.0), 0.75},
  };
  for (const auto& c : cases) {
    double cos, tvd;
    effectsizes(c.cells.data(), static_cast<int32_t>(c.cells.size() / 2), &cos,
                &tvd);
    EXPECT_NEAR(cos, c.cosine, 1e-15);
    EXPECT_NEAR(tvd, c.tvd, 1e-15);
  }
  // R: quantile(1:5, c(0.025, 0.975)) is 1.1 and 4.9.
  std::vector<double> v = {5, 3, 1, 4, 2};
  EXPECT_NEAR(quantile7(&v, 0.025), 1.1, 1e-15);
  EXPECT_NEAR(quantile7(&v, 0.975), 4.9, 1e-15);
}

// A comparison made by the runner, on this thread and on a team, counts
// what montecarlo() counts from a fresh process's state with its seed.
TEST(CompareRunnerTest, AComparisonIsTheClassicLoopsFromItsSeed) {
  const std::vector<int64_t> cells = {12, 4, 3, 6, 0, 3, 8, 10, 5, 2};
  const int32_t rows = 5;
  for (int32_t seed : {0, 4711, 942377567}) {
    // The classic loop, as a fresh process runs it.
    mcreset();
    std::vector<int16_t> cellsof(2 * rows);
    std::vector<int16_t*> itab(rows);
    std::vector<double> yc(2 * rows), ec(2 * rows);
    std::vector<double*> y(rows), e(rows);
    for (int i = 0; i < rows; i++) {
      itab[i] = &cellsof[2 * i];
      y[i] = &yc[2 * i];
      e[i] = &ec[2 * i];
      y[i][0] = static_cast<double>(cells[2 * i]);
      y[i][1] = static_cast<double>(cells[2 * i + 1]);
    }
    int16_t iwork[2] = {0, 0}, icol[2] = {0, 0}, ncolt[2], nsubt[2];
    std::vector<int16_t> irow(rows), nrowt(rows);
    double n[2] = {28, 25}, rowsum[5];  // the columns' totals
    Table t = {rows,   2,           itab.data(),  y.data(), e.data(), iwork,
               icol,   irow.data(), nrowt.data(), ncolt,    nsubt,    n,
               rowsum, 0,           false};
    std::unique_ptr<Chisq> x(new Chisq());
    std::unique_ptr<rcwork> w(new rcwork());
    observed(&t, x.get());
    amrset_(seed);
    ASSERT_EQ(montecarlo(&t, x.get(), w.get(), 3000, nullptr, nullptr), 0);
    for (int way = 0; way < 2; way++) {
      comparework cw;
      cw.cells = cells;
      cw.rows = rows;
      cw.seed = seed;
      compareopts o;
      o.iterations = 3000;
      if (way == 0) {
        runcomparison(&cw, o);
      } else {
        lazyteam pool(3);
        std::vector<comparework> many(5, cw);
        runcomparisons(many.data(), 5, o, pool.get());
        cw = many[4];
      }
      EXPECT_TRUE(cw.classic);
      EXPECT_EQ(cw.count, x->axpval) << seed << " " << way;
      EXPECT_EQ(cw.x2, x->x2);
    }
  }
  mcreset();
}

}  // namespace
