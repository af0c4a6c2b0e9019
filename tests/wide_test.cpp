// The Monte Carlo of tables of any size (stats/montecarlo/wide.h) and its
// parts: the elementary functions, the hypergeometric probabilities and
// sampler, the two table samplers' distributions against exact enumeration, p
// values against exact ones, the shuffle against the classic table generator
// bit for bit, and large tables.
//
// The goodness-of-fit tests draw from a fixed seed, so they are
// deterministic; their critical value is generous on purpose: df + 7
// sqrt(2 df) + 10 (for 10 degrees of freedom 51, a chance below 1e-7 for a
// correct sampler), while the faults they are there for (a value off by
// one, a wrong ratio, a biased pick) give statistics in the thousands with
// these sample sizes.
#include "stats/montecarlo/wide.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "stats/rng/ranjump.h"
#include "stats/rng/ranlag.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"
#include "stats/tables/hypergeom.h"
#include "stats/tables/patefield.h"
#include "stats/tables/pick.h"
#include "stats/tables/wideshuffle.h"
#include "stats/tables/xmath.h"
#include "testutil.h"

namespace {

using Cells = std::vector<int32_t>;
typedef long double ext;

// k! for k <= 20, exact in long double (64-bit significand).
ext factorial(int k) {
  ext f = 1;
  for (int i = 2; i <= k; i++) f *= i;
  return f;
}

// C(n, k) exactly, for n <= 120 (every value below 2^127).
unsigned __int128 choose(int64_t n, int64_t k) {
  if (k < 0 || k > n) return 0;
  unsigned __int128 c = 1;
  for (int64_t i = 1; i <= k; i++) c = c * (n - k + i) / i;
  return c;
}

ext exacthyper(int64_t N, int64_t K, int64_t n, int64_t x) {
  return static_cast<ext>(choose(K, x)) *
         static_cast<ext>(choose(N - K, n - x)) /
         static_cast<ext>(choose(N, n));
}

// Every table with these totals, and its probability (the multiple
// hypergeometric law: prod r_i! prod c_j! / (N! prod x_ij!)).
struct Enumerated {
  std::vector<Cells> tables;
  std::vector<ext> prob;
};

void enumerate(const std::vector<int64_t>& rows,
               const std::vector<int64_t>& cols, size_t q, Cells* cells,
               std::vector<int64_t>* rowleft, std::vector<int64_t>* colleft,
               Enumerated* out) {
  const size_t c = cols.size();
  if (q == cells->size()) {
    for (int64_t v : *colleft)
      if (v != 0) return;
    ext p = 1;
    int64_t N = 0;
    for (int64_t r : rows) p *= factorial(static_cast<int>(r)), N += r;
    for (int64_t k : cols) p *= factorial(static_cast<int>(k));
    p /= factorial(static_cast<int>(N));
    for (int32_t x : *cells) p /= factorial(x);
    out->tables.push_back(*cells);
    out->prob.push_back(p);
    return;
  }
  size_t i = q / c, j = q % c;
  int64_t hi = std::min((*rowleft)[i], (*colleft)[j]);
  int64_t lo = j + 1 == c ? (*rowleft)[i] : 0;  // a row's last cell: the rest
  for (int64_t x = lo; x <= hi; x++) {
    (*cells)[q] = static_cast<int32_t>(x);
    (*rowleft)[i] -= x;
    (*colleft)[j] -= x;
    enumerate(rows, cols, q + 1, cells, rowleft, colleft, out);
    (*rowleft)[i] += x;
    (*colleft)[j] += x;
  }
}

Enumerated alltables(const std::vector<int64_t>& rows,
                     const std::vector<int64_t>& cols) {
  Enumerated out;
  Cells cells(rows.size() * cols.size());
  std::vector<int64_t> rl = rows, cl = cols;
  enumerate(rows, cols, 0, &cells, &rl, &cl, &out);
  return out;
}

// Pearson's goodness of fit of counts to probabilities, categories whose
// expected count is below 5 pooled; *df gets the degrees of freedom.
double goodness(const std::vector<int64_t>& seen, const std::vector<ext>& prob,
                int64_t draws, int* df) {
  double x2 = 0, poolseen = 0, poolexp = 0;
  int bins = 0;
  for (size_t k = 0; k < seen.size(); k++) {
    double e = static_cast<double>(prob[k] * draws);
    if (e < 5) {
      poolseen += seen[k];
      poolexp += e;
      continue;
    }
    x2 += (seen[k] - e) * (seen[k] - e) / e;
    bins++;
  }
  if (poolexp > 0) {
    x2 += (poolseen - poolexp) * (poolseen - poolexp) / std::max(poolexp, 1.0);
    bins++;
  }
  *df = bins - 1;
  return x2;
}

double critical(int df) { return df + 7 * std::sqrt(2.0 * df) + 10; }

// A table built from rows of counts.
widetable build(const std::vector<std::vector<int64_t>>& rows) {
  widetable t;
  std::vector<int64_t> flat;
  for (const auto& r : rows) flat.insert(flat.end(), r.begin(), r.end());
  int32_t code = widebuild(&t, flat.data(), static_cast<int32_t>(rows.size()),
                           static_cast<int32_t>(rows[0].size()));
  EXPECT_EQ(code, kWideOK);
  return t;
}

class WideTest : public ScriptedTest {};

TEST_F(WideTest, ElementaryFunctionsAgreeWithTheLibrary) {
  // Against the C library's, to a few units in the last place.
  for (double y : {1e-300, 1e-20, 0.001, 0.3, 0.7071, 0.70711, 0.99999999, 1.0,
                   1.0000001, 1.5, 2.0, 3.14159, 1e5, 2147483647.0, 1e300}) {
    double want = std::log(y);
    EXPECT_NEAR(xlog(y), want, 4e-16 * std::fabs(want) + 1e-300) << y;
  }
  for (double x : {-745.0, -700.5, -50.25, -1.0, -0.34, -1e-10, 0.0, 1e-12,
                   0.3465, 0.5, 1.0, 10.0, 100.125, 700.0}) {
    double want = std::exp(x);
    EXPECT_NEAR(xexp(x), want, 4e-16 * want) << x;
  }
  EXPECT_EQ(xexp(-800.0), 0.0);
  EXPECT_EQ(xlog(1.0), 0.0);
}

TEST_F(WideTest, StirlingRemainderAgreesWithLogGamma) {
  // ln k! - (k + 1/2) ln k + k - ln(2 pi)/2 in long double; its own
  // rounding is about 1e-19 of ln k!, so the tolerance grows with k.
  // (MinGW's lgammal is good to some 1e-18 of ln k! only: there the
  // reference, not the remainder, sets the tolerance.)
#if defined(_WIN32)
  const double kRef = 1e-18;
#else
  const double kRef = 2e-19;
#endif
  for (int64_t k = 1; k <= 2000; k++) {
    ext dk = k;
    ext want = lgammal(dk + 1) - (dk + 0.5L) * logl(dk) + dk -
               0.5L * logl(2 * 3.14159265358979323846264338327950288L);
    EXPECT_NEAR(stirlerr(k), static_cast<double>(want),
                kRef * static_cast<double>(lgammal(dk + 1)) + 2e-18)
        << k;
  }
  // 1/(12k) to the last place for huge k.
  EXPECT_DOUBLE_EQ(stirlerr(int64_t{1} << 40), 1.0 / 12 / 0x1p40);
}

// The bound hypergeom.h gives: (1 + |ln p|) 3e-15 of p.
double tolerance(double p) { return (1 + std::fabs(std::log(p))) * 3e-15 * p; }

TEST_F(WideTest, HypergeometricProbabilitiesAreExact) {
  // Small populations: every value against exact binomials.
  const int64_t small[][3] = {{2, 1, 1},    {10, 3, 4},   {20, 10, 10},
                              {30, 1, 29},  {50, 45, 7},  {60, 30, 30},
                              {100, 3, 97}, {120, 60, 17}};
  for (const auto& c : small) {
    int64_t N = c[0], K = c[1], n = c[2];
    ext sum = 0;
    for (int64_t x = hyperlow(N, K, n); x <= hyperhigh(N, K, n); x++) {
      ext want = exacthyper(N, K, n, x);
      sum += hyperprob(N, K, n, x);
      EXPECT_NEAR(hyperprob(N, K, n, x), static_cast<double>(want),
                  tolerance(static_cast<double>(want)))
          << N << " " << K << " " << n << " " << x;
    }
    EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-14);
    EXPECT_EQ(hyperprob(N, K, n, hyperlow(N, K, n) - 1), 0.0);
    EXPECT_EQ(hyperprob(N, K, n, hyperhigh(N, K, n) + 1), 0.0);
  }
  // Large populations: exact probabilities computed once with Python's
  // big integers (C(K, x) C(N - K, n - x) / C(N, n) as a Fraction,
  // rounded to double).
  struct Case {
    int64_t N, K, n, x;
    double p;
  };
  const Case large[] = {
      {1000000, 300000, 10000, 3000, 0x1.1eb1c12b75fb5p-7},
      {1000000, 300000, 10000, 3050, 0x1.396c00a4174a6p-8},
      {1000000, 300000, 10000, 2800, 0x1.186780da1da50p-21},
      {2147483647, 1073741824, 1000, 500, 0x1.9d496b55e4d66p-6},
      {2147483647, 1073741824, 1000, 570, 0x1.6f2b310b706d3p-20},
      {2147483647, 123456789, 100000, 5748, 0x1.632fecc5c6cf7p-8},
      {2147483647, 123456789, 100000, 5708, 0x1.3149242f031f7p-8},
      {2147483647, 7, 1073741824, 4, 0x1.18000008c0000p-2},
      {5000000, 4999990, 2500000, 2499995, 0x1.f8002107ba8c3p-3},
      {5000000, 4999990, 2500000, 2499992, 0x1.67ffc2a883359p-5},
      {3000, 1000, 2000, 697, 0x1.7c8462ee4850bp-10},
  };
  for (const Case& c : large) {
    EXPECT_NEAR(hyperprob(c.N, c.K, c.n, c.x), c.p, tolerance(c.p))
        << c.N << " " << c.K << " " << c.n << " " << c.x;
  }
}

TEST_F(WideTest, HypergeometricProbabilitiesSumToOneAtAnySize) {
  // The mode's probability times the sum of the exact ratios out to both
  // ends (in long double) is 1: a check of the mode's value that needs no
  // large binomial, up to totals of 2^31 - 1 and beyond.
  const int64_t cases[][3] = {{2147483647, 1073741823, 1073741824},
                              {2147483647, 2000000000, 5},
                              {2147483647, 1000, 2147482000},
                              {4294967294, 2147483647, 30000},
                              {1000000, 1, 999999},
                              {999, 500, 500},
                              {10000000, 9999999, 5000000},
                              {12884901882, 2147483647, 2147483647}};
  for (const auto& c : cases) {
    int64_t N = c[0], K = c[1], n = c[2];
    int64_t m = hypermode(N, K, n);
    ext pm = hyperprob(N, K, n, m), sum = pm, p = pm;
    for (int64_t x = m; x < hyperhigh(N, K, n) && p > 1e-40L * pm; x++) {
      p *= static_cast<ext>(K - x) * (n - x) /
           (static_cast<ext>(x + 1) * (N - K - n + x + 1));
      sum += p;
    }
    p = pm;
    for (int64_t x = m; x > hyperlow(N, K, n) && p > 1e-40L * pm; x--) {
      p *= static_cast<ext>(x) * (N - K - n + x) /
           (static_cast<ext>(K - x + 1) * (n - x + 1));
      sum += p;
    }
    EXPECT_NEAR(static_cast<double>(sum), 1.0, 3e-15)
        << N << " " << K << " " << n;
  }
}

TEST_F(WideTest, HypergeometricDrawIsTheInversionFromTheMode) {
  // For uniforms across [0, 1), the value drawn is the one whose interval
  // holds u in the order mode, +1, -1, +2, -2, ..., with exact
  // probabilities (uniforms within 1e-12 of an interval's end are skipped).
  const int64_t cases[][3] = {
      {40, 12, 20},          {1000, 999, 500},
      {100000, 30000, 5000}, {2147483647, 1 << 30, 1 << 20},
      {500, 3, 2},           {60, 59, 1}};
  for (const auto& c : cases) {
    int64_t N = c[0], K = c[1], n = c[2];
    int64_t lo = hyperlow(N, K, n), hi = hyperhigh(N, K, n);
    std::vector<int64_t> order;
    int64_t m = std::min(std::max(hypermode(N, K, n), lo), hi);
    order.push_back(m);
    for (int64_t d = 1; m + d <= hi || m - d >= lo; d++) {
      if (m + d <= hi) order.push_back(m + d);
      if (m - d >= lo) order.push_back(m - d);
    }
    std::vector<ext> ends;  // the running sums
    ext s = 0;
    for (int64_t x : order) {
      s += static_cast<ext>(hyperprob(N, K, n, x));
      ends.push_back(s);
    }
    int checked = 0;
    for (int k = 0; k < 20000; k++) {
      double u = (k + 0.5) / 20000;
      size_t at = 0;
      while (at + 1 < ends.size() && ends[at] <= u) at++;
      if (std::fabs(static_cast<double>(ends[at]) - u) < 1e-12 ||
          (at > 0 && std::fabs(static_cast<double>(ends[at - 1]) - u) < 1e-12))
        continue;
      ASSERT_EQ(hyperdraw(N, K, n, u), order[at])
          << N << " " << K << " " << n << " " << u;
      checked++;
    }
    EXPECT_GT(checked, 19990);
  }
}

TEST_F(WideTest, HypergeometricSamplerFrequencies) {
  const int64_t cases[][3] = {
      {20, 7, 9}, {100, 50, 50}, {120, 10, 40}, {110, 100, 50}, {90, 2, 45}};
  amrset_(2718);
  const int64_t draws = 400000;
  for (const auto& c : cases) {
    int64_t N = c[0], K = c[1], n = c[2];
    int64_t lo = hyperlow(N, K, n), hi = hyperhigh(N, K, n);
    std::vector<int64_t> seen(hi - lo + 1, 0);
    std::vector<ext> prob;
    for (int64_t x = lo; x <= hi; x++) prob.push_back(exacthyper(N, K, n, x));
    for (int64_t d = 0; d < draws; d++) {
      int64_t x = hyperdraw(N, K, n, hyperuniform());
      ASSERT_GE(x, lo);
      ASSERT_LE(x, hi);
      seen[x - lo]++;
    }
    int df;
    double x2 = goodness(seen, prob, draws, &df);
    EXPECT_LT(x2, critical(df)) << N << " " << K << " " << n << " df " << df;
  }
}

TEST_F(WideTest, UniformTakesTwoNumbersAndTheirFirst24Bits) {
  amrset_(77);
  double a, b;
  amrand_(&a);
  amrand_(&b);
  double want =
      (std::floor(a * 0x1p24) * 0x1p24 + std::floor(b * 0x1p24)) * 0x1p-48;
  amrset_(77);
  EXPECT_EQ(hyperuniform(), want);
  EXPECT_EQ(raset1_.drawn, kHyperUniforms);
  // Many at once: the same uniforms, the generator left where the calls
  // leave it (across the blocks they are drawn in).
  const int64_t count = 2500;
  amrset_(31000);
  std::vector<double> one(count + 1);
  for (double& v : one) v = hyperuniform();
  amrset_(31000);
  std::vector<double> many(count);
  hyperuniforms(many.data(), count);
  EXPECT_EQ(raset1_.drawn, count * kHyperUniforms);
  EXPECT_EQ(hyperuniform(), one[count]);
  for (int64_t k = 0; k < count; k++) ASSERT_EQ(many[k], one[k]) << k;
}

// Many uniforms at once leave the generator, every bit of it, as the calls
// one by one leave it, and give the same uniforms: from the seeding, and
// across the draw where the correction term's B first reaches 2^30 (where
// the generator's closed form, stats/rng/ranlag.h, hands over from one range
// of B to the next).
TEST_F(WideTest, UniformsLeaveTheGeneratorAsTheCallsDo) {
  const int64_t count = 3000;  // three blocks and a part
  for (int64_t from : {int64_t{0}, int64_t{kFormFirstRange} - 4000}) {
    amrset_(9001);
    amjump(&raset1_, from);
    raset1 start = raset1_;
    std::vector<double> one(count);
    for (double& v : one) v = hyperuniform();
    raset1 want = raset1_;
    raset1_ = start;
    std::vector<double> many(count);
    hyperuniforms(many.data(), count);
    for (int64_t k = 0; k < count; k++)
      ASSERT_EQ(many[k], one[k]) << from << " " << k;
    EXPECT_EQ(raset1_.drawn, want.drawn);
    EXPECT_EQ(raset1_.i97, want.i97);
    EXPECT_EQ(raset1_.j97, want.j97);
    EXPECT_EQ(std::memcmp(&raset1_.c, &want.c, sizeof want.c), 0) << from;
    EXPECT_EQ(std::memcmp(raset1_.u, want.u, sizeof want.u), 0) << from;
  }
}

// Both samplers' tables against the exact law of every table.
TEST_F(WideTest, TableFrequenciesMatchTheExactLaw) {
  struct Case {
    std::vector<int64_t> rows, cols;
  };
  const Case cases[] = {
      {{3, 4}, {2, 5}},           // 2 x 2
      {{4, 5}, {3, 3, 3}},        // 2 x 3
      {{3, 3, 4}, {2, 4, 4}},     // 3 x 3
      {{2, 5, 1}, {1, 2, 2, 3}},  // 3 x 4
  };
  const widesampler samplers[] = {kWidePatefield, kWideShuffle};
  amrset_(31415);
  for (const Case& c : cases) {
    Enumerated all = alltables(c.rows, c.cols);
    std::map<Cells, size_t> index;
    for (size_t k = 0; k < all.tables.size(); k++) index[all.tables[k]] = k;
    // Any table with these totals will do as the observed one.
    std::vector<std::vector<int64_t>> obs(c.rows.size());
    for (size_t i = 0; i < c.rows.size(); i++)
      obs[i].assign(all.tables[0].begin() + i * c.cols.size(),
                    all.tables[0].begin() + (i + 1) * c.cols.size());
    for (widesampler sampler : samplers) {
      widetable t = build(obs);
      t.sampler = sampler;
      widestate s;
      widestart(&t, &s);
      const int64_t draws = 200000;
      std::vector<int64_t> seen(all.tables.size(), 0);
      for (int64_t d = 0; d < draws; d++) {
        widedraw(&t, &s);
        auto it = index.find(s.cells);
        ASSERT_NE(it, index.end());
        seen[it->second]++;
      }
      int df;
      double x2 = goodness(seen, all.prob, draws, &df);
      EXPECT_LT(x2, critical(df)) << "sampler " << sampler << ", tables "
                                  << all.tables.size() << ", df " << df;
    }
  }
}

TEST_F(WideTest, PValuesAgreeWithExactEnumeration) {
  // The exact p value: the probability of the tables whose statistic
  // counts. Estimates from 100000 tables must lie within 4.5 standard
  // errors of it.
  const std::vector<std::vector<int64_t>> tables[] = {
      {{5, 0, 1}, {1, 4, 2}, {0, 2, 4}},
      {{3, 1, 0, 2}, {0, 2, 3, 1}, {1, 1, 1, 0}},
      {{2, 6, 1}, {4, 1, 3}},
      {{1, 0, 2, 3}, {2, 3, 0, 0}, {0, 1, 1, 1}, {2, 0, 1, 0}},
  };
  const widesampler samplers[] = {kWidePatefield, kWideShuffle};
  for (const auto& rows : tables) {
    widetable t = build(rows);
    Enumerated all = alltables(t.rowtot, t.coltot);
    ext exact = 0;
    for (size_t k = 0; k < all.tables.size(); k++)
      if (widecounts(&t, widex2(&t, all.tables[k].data())))
        exact += all.prob[k];
    ASSERT_GT(exact, 0.001L);
    ASSERT_LT(exact, 0.999L);
    for (widesampler sampler : samplers) {
      t.sampler = sampler;
      amrset_(12345);
      const uint64_t B = 100000;
      double p =
          static_cast<double>(widemc(&t, B, nullptr, nullptr, nullptr)) / B;
      double se = std::sqrt(static_cast<double>(exact * (1 - exact)) / B);
      EXPECT_NEAR(p, static_cast<double>(exact), 4.5 * se)
          << "sampler " << sampler << ", " << all.tables.size() << " tables";
    }
  }
}

TEST_F(WideTest, ShuffleGivesTheClassicTablesAndCount) {
  struct Case {
    std::vector<std::vector<double>> rows;
    int32_t seed;
  };
  std::vector<std::vector<double>> big;
  for (int i = 0; i < 40; i++)
    big.push_back({double(i % 7 + 10), double((i * 5) % 13 + 2)});
  const Case cases[] = {
      {{{3, 0}, {0, 2}}, 0},
      {{{5, 0}, {2, 9}, {0, 1}, {13, 4}, {1, 1}, {7, 30}}, 4242},
      {{{500, 1}, {1, 498}}, 31328 * 30081 - 1},
      {big, 777},
  };
  for (const Case& c : cases) {
    const int passes = 3000;
    // The classic tables and count.
    mcreset();
    std::vector<Cells> classic;
    double classiccount;
    {
      TestTable tt(c.rows);
      observed(&tt.t, &tt.x);
      amrset_(c.seed);
      for (int k = 0; k < passes; k++) {
        ASSERT_EQ(rcont(&tt.t, &tt.w), 0);
        Cells cells;
        for (const auto& r : tt.table())
          cells.insert(cells.end(), r.begin(), r.end());
        classic.push_back(cells);
      }
    }
    mcreset();
    {
      TestTable tt(c.rows);
      observed(&tt.t, &tt.x);
      amrset_(c.seed);
      ASSERT_EQ(montecarlo(&tt.t, &tt.x, &tt.w, passes, nullptr, nullptr), 0);
      classiccount = tt.x.axpval;
    }
    std::vector<std::vector<int64_t>> rows;
    for (const auto& r : c.rows) rows.push_back({int64_t(r[0]), int64_t(r[1])});
    widetable t = build(rows);
    t.sampler = kWideShuffle;
    widestate s;
    widestart(&t, &s);
    amrset_(c.seed);
    for (int k = 0; k < passes; k++) {
      widedraw(&t, &s);
      ASSERT_EQ(s.cells, classic[k]) << "pass " << k + 1;
    }
    amrset_(c.seed);
    EXPECT_EQ(
        static_cast<double>(widemc(&t, passes, nullptr, nullptr, nullptr)),
        classiccount);
  }
}

TEST_F(WideTest, ShufflePickIsTheExactFloor) {
  // Against the classic pick where both apply, and against exact
  // arithmetic on the double's fraction elsewhere.
  amrset_(99);
  for (int k = 0; k < 100000; k++) {
    double u;
    amrand_(&u);
    uint32_t m = 1 + k % 1000;
    ASSERT_EQ(shufflepick(m, u) + 1, static_cast<uint32_t>(labelindex(m, u)));
    // pick <= m u < pick + 1 with u = uh + ul, uh its first 24 bits: m uh
    // and m ul and their sums with the pick are exact in long double.
    uint32_t big = 0x7FFFFFFFu - static_cast<uint32_t>(k);
    double uh = static_cast<float>(u), ul = u - uh;
    ext r = (static_cast<ext>(big) * uh - shufflepick(big, u)) +
            static_cast<ext>(big) * ul;
    ASSERT_GE(r, 0.0L) << u;
    ASSERT_LT(r, 1.0L) << u;
  }
  EXPECT_EQ(shufflepick(1000, 0.9995), 999u);
  EXPECT_EQ(shufflepick(1000, 0.999), 998u);  // the double is below 0.999
  EXPECT_EQ(shufflepick(4294967295u, 0x1.fffffffffffffp-1), 4294967294u);
  EXPECT_EQ(shufflepick(3, 0.75), 2u);
  EXPECT_EQ(shufflepick(3, 2.0 / 3), 1u);  // the double is below 2/3
  EXPECT_EQ(shufflepick(5, 0.0), 0u);
  EXPECT_EQ(shufflepick(4294967295u, 1e-300), 0u);
  EXPECT_EQ(shufflepick(1u << 31, 0.5), 1u << 30);
}

TEST_F(WideTest, EveryTableTakesAFixedCountOfNumbers) {
  const std::vector<std::vector<int64_t>> rows = {
      {5, 0, 7}, {1, 30, 2}, {9, 9, 9}, {0, 1, 4}};
  for (widesampler sampler : {kWidePatefield, kWideShuffle}) {
    widetable t = build(rows);
    t.sampler = sampler;
    widestate s;
    widestart(&t, &s);
    amrset_(5);
    for (int k = 1; k <= 50; k++) {
      widedraw(&t, &s);
      ASSERT_EQ(static_cast<uint64_t>(raset1_.drawn), k * widedrawsper(&t));
    }
  }
  widetable t = build(rows);
  t.sampler = kWidePatefield;
  EXPECT_EQ(widedrawsper(&t), 3u * 2u * kHyperUniforms);
  t.sampler = kWideShuffle;
  EXPECT_EQ(widedrawsper(&t), 77u);
}

struct Seen {
  const widetable* t;
  uint64_t tables = 0, counted = 0, passes = 0;
  bool statok = true, totalsok = true, passok = true;
};

void onpass(void* ctx, uint64_t m) {
  Seen* s = static_cast<Seen*>(ctx);
  if (m != s->passes + 1 || m != s->tables + 1) s->passok = false;
  s->passes = m;
}

void ontable(void* ctx, const int32_t* cells, double x2) {
  Seen* s = static_cast<Seen*>(ctx);
  s->tables++;
  if (widex2(s->t, cells) != x2) s->statok = false;
  s->counted += widecounts(s->t, x2);
  for (int32_t i = 0; i < s->t->rows; i++) {
    int64_t sum = 0;
    for (int32_t j = 0; j < s->t->cols; j++) sum += cells[i * s->t->cols + j];
    if (sum != s->t->rowtot[i]) s->totalsok = false;
  }
  for (int32_t j = 0; j < s->t->cols; j++) {
    int64_t sum = 0;
    for (int32_t i = 0; i < s->t->rows; i++) {
      if (cells[i * s->t->cols + j] < 0) s->totalsok = false;
      sum += cells[i * s->t->cols + j];
    }
    if (sum != s->t->coltot[j]) s->totalsok = false;
  }
}

TEST_F(WideTest, LoopCallsItsHooksAndCountsWhatTheyAreShown) {
  widetable t = build({{3, 2, 1, 4}, {2, 3, 2, 2}, {1, 2, 3, 1}});
  for (widesampler sampler : {kWidePatefield, kWideShuffle}) {
    t.sampler = sampler;
    Seen seen{&t};
    amrset_(2024);
    uint64_t count = widemc(&t, 5000, ontable, onpass, &seen);
    EXPECT_EQ(seen.tables, 5000u);
    EXPECT_EQ(seen.passes, 5000u);
    EXPECT_TRUE(seen.passok && seen.statok && seen.totalsok);
    EXPECT_EQ(count, seen.counted);
    EXPECT_GT(count, 0u);
    // The same run without hooks counts the same.
    amrset_(2024);
    EXPECT_EQ(widemc(&t, 5000, nullptr, nullptr, nullptr), count);
  }
  // The observed table counts against itself; zero iterations count none.
  std::vector<int32_t> same = t.counts;
  EXPECT_TRUE(widecounts(&t, widex2(&t, same.data())));
  EXPECT_EQ(widemc(&t, 0, nullptr, nullptr, nullptr), 0u);
}

TEST_F(WideTest, StatisticAgainstAPlainSum) {
  // Hand-computed: rows (10, 20), (30, 40).
  widetable t = build({{10, 20}, {30, 40}});
  // E = 30*40/100 = 12, 30*60/100 = 18, 70*40/100 = 28, 70*60/100 = 42:
  // (2^2)/12 + 2^2/18 + 2^2/28 + 2^2/42 = 0.79365079365...
  EXPECT_NEAR(t.x2, 4.0 / 12 + 4.0 / 18 + 4.0 / 28 + 4.0 / 42, 1e-15);
  EXPECT_DOUBLE_EQ(t.x2min, t.x2 - 1e-9 * t.x2);
  EXPECT_EQ(build({{3, 6}, {1, 2}}).x2, 0.0);
}

TEST_F(WideTest, StatisticsOfSeveralTablesAreEachTablesBits) {
  // Random tables of a 7 x 3 table with the observed totals, one to five
  // at a time, against widex2() table by table.
  widetable t = build({{30, 2, 11},
                       {5, 9, 40},
                       {3, 17, 1},
                       {1, 12, 8},
                       {60, 25, 6},
                       {70, 2, 9},
                       {13, 1, 4}});
  t.sampler = kWidePatefield;
  amrset_(8128);
  widestate s;
  widestart(&t, &s);
  const size_t rc = t.counts.size();
  std::vector<int32_t> cells;
  for (int k = 0; k < 5; k++) {
    widedraw(&t, &s);
    cells.insert(cells.end(), s.cells.begin(), s.cells.end());
  }
  for (int32_t count = 1; count <= 5; count++) {
    std::vector<double> x2(count, -1.0);
    widex2tables(&t, cells.data(), count, x2.data());
    for (int32_t k = 0; k < count; k++) {
      const double want = widex2(&t, cells.data() + k * rc);
      EXPECT_EQ(std::memcmp(&x2[k], &want, sizeof want), 0)
          << count << " " << k;
      EXPECT_GT(want, 0.0);
    }
  }
}

TEST_F(WideTest, LargeTablesBuildAndRunWithoutOverflow) {
  // 10^6 mutants over 1536 rows and 6 columns, and columns of 2^31 - 1.
  std::vector<std::vector<int64_t>> rows(1536, std::vector<int64_t>(6));
  int64_t total = 0;
  for (int i = 0; i < 1536; i++)
    for (int j = 0; j < 6; j++) {
      rows[i][j] =
          1 + (i * 7919 + j * 104729) % 211 + (j == 2 && i % 97 == 0 ? 200 : 0);
      total += rows[i][j];
    }
  ASSERT_LT(total, 1000000);
  rows[0][0] += 1000000 - total;
  widetable t = build(rows);
  EXPECT_EQ(t.total, 1000000);
  EXPECT_EQ(t.sampler, kWidePatefield);
  // The statistic against a plain double sum.
  double plain = 0;
  for (int i = 0; i < 1536; i++)
    for (int j = 0; j < 6; j++) {
      double e = double(t.rowtot[i]) * double(t.coltot[j]) / 1e6;
      plain += (rows[i][j] - e) * (rows[i][j] - e) / e;
    }
  EXPECT_NEAR(t.x2, plain, 1e-10 * plain);
  Seen seen{&t};
  amrset_(1);
  uint64_t count = widemc(&t, 3, ontable, onpass, &seen);
  EXPECT_EQ(seen.tables, 3u);
  EXPECT_TRUE(seen.statok && seen.totalsok);
  EXPECT_EQ(count, 0u);  // the observed table is far from independence

  widetable huge = build({{2147483000, 1000000}, {647, 2146483646}, {0, 1}});
  EXPECT_EQ(huge.total, int64_t{2147483647} * 2);
  EXPECT_TRUE(std::isfinite(huge.x2));
  EXPECT_GT(huge.x2, 4e9);
  Seen big{&huge};
  amrset_(2);
  EXPECT_EQ(widemc(&huge, 4, ontable, nullptr, &big), 0u);
  EXPECT_TRUE(big.statok && big.totalsok);
}

TEST_F(WideTest, BuildRefusesWhatItCannotHold) {
  struct Case {
    std::vector<int64_t> counts;
    int32_t rows, cols, code;
  };
  const Case cases[] = {
      {{}, 0, 2, kWideNoRows},
      {{1, 2}, 2, 1, kWideNoColumns},
      {{1, -1, 2, 2}, 2, 2, kWideBadCount},
      {{1, int64_t{1} << 31, 2, 2}, 2, 2, kWideBadCount},
      {{0, 0, 2, 2}, 2, 2, kWideEmptyRow},
      {{0, 3, 0, 2}, 2, 2, kWideEmptyColumn},
      {{2147483647, 1, 1, 1}, 2, 2, kWideColumnTooBig},
      {{2147483647, 1, 0, 1}, 2, 2, kWideOK},
  };
  for (const Case& c : cases) {
    widetable t;
    EXPECT_EQ(widebuild(&t, c.counts.data(), c.rows, c.cols), c.code)
        << c.rows << " x " << c.cols;
  }
}

TEST_F(WideTest, SamplerChoice) {
  EXPECT_EQ(widechoose(2, 2, 52), kWideShuffle);
  EXPECT_EQ(widechoose(2, 2, 53), kWidePatefield);
  EXPECT_EQ(widechoose(96, 2, 1932), kWideShuffle);
  EXPECT_EQ(widechoose(96, 2, 1933), kWidePatefield);
  EXPECT_EQ(widechoose(96, 6, 9532), kWideShuffle);
  EXPECT_EQ(widechoose(1536, 6, 1000000), kWidePatefield);
  EXPECT_EQ(widechoose(100000, 200, int64_t{1} << 30), kWidePatefield);
  // Never the shuffle beyond 2^24 mutants, whatever the shape.
  EXPECT_EQ(widechoose(1000000, 100, (int64_t{1} << 24) + 1), kWidePatefield);
  EXPECT_EQ(widechoose(1000000, 100, int64_t{1} << 24), kWideShuffle);
}

}  // namespace
