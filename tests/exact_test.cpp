#include "stats/exact/exact.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

typedef unsigned __int128 uwide;
typedef __int128 wide;

struct row {
  int32_t a, b;  // first and second column
};

// The exact p value as a fraction, by listing every table with the
// totals: its weight prod C(r_i, a_i) over C(N, n1), and whether its
// statistic reaches the observed one less 1e-9 of it. With L the lcm of
// the row totals, n1 n2 L X^2 = N^2 K - N n1^2 L for K = sum a_i^2 L / r_i,
// so the rule is compared in integers.
struct fraction {
  uwide num, den;
  long double value() const {
    return static_cast<long double>(num) / static_cast<long double>(den);
  }
};

uwide binom(int n, int k) {
  uwide c = 1;
  for (int i = 1; i <= k; i++) c = c * (n - k + i) / i;
  return c;
}

wide gcdw(wide a, wide b) { return b == 0 ? a : gcdw(b, a % b); }

fraction bruteforce(const std::vector<row>& t) {
  std::vector<int> r;
  int N = 0, n1 = 0;
  wide L = 1;
  for (const row& x : t) {
    r.push_back(x.a + x.b);
    N += x.a + x.b;
    n1 += x.a;
    L = L / gcdw(L, x.a + x.b) * (x.a + x.b);
  }
  auto key = [&](const std::vector<int>& a) {
    wide k = 0;
    for (size_t i = 0; i < a.size(); i++) k += wide{a[i]} * a[i] * (L / r[i]);
    return k;
  };
  std::vector<int> obs;
  for (const row& x : t) obs.push_back(x.a);
  const wide base = wide{N} * n1 * n1 * L;
  const wide xobs = wide{N} * N * key(obs) - base;  // n1 n2 L X^2_obs
  fraction f{0, binom(N, n1)};
  std::vector<int> a(t.size(), 0);
  // Depth-first over the rows, the first column's count left to place.
  auto walk = [&](auto&& self, size_t i, int left, uwide weight) -> void {
    if (i == t.size()) {
      if (left != 0) return;
      wide x = wide{N} * N * key(a) - base;
      if (wide{1000000000} * x >= wide{999999999} * xobs) f.num += weight;
      return;
    }
    for (int k = 0; k <= r[i] && k <= left; k++) {
      a[i] = k;
      self(self, i + 1, left - k, weight * binom(r[i], k));
    }
  };
  walk(walk, 0, n1, 1);
  return f;
}

double noclock(void*) { return 0; }

// A clock that moves one second at every reading.
double stepclock(void* ctx) { return (*static_cast<double*>(ctx))++; }

exactresult run(const std::vector<row>& t, const exactlimits& lim) {
  std::vector<int32_t> tot, first;
  for (const row& x : t) {
    tot.push_back(x.a + x.b);
    first.push_back(x.a);
  }
  return exactp(tot.data(), first.data(), static_cast<int32_t>(t.size()), &lim);
}

// The ways the work can be split, each of which must give the same value.
struct way {
  const char* name;
  int32_t blockmax;
  int64_t grid;
  int64_t maxunits;
  bool bounds;   // a grid that may leave an interval
  double light;  // 0: the default
  int64_t maxnodes = 0;
  double walkfrom = 0;
  int32_t walkgroup = 0;
};

const way kWays[] = {
    {"block and network", 3, 0, 0, false, 0},
    {"block only", 1000, 0, 0, false, 0},
    {"network only", 0, 0, 0, false, 0},
    {"rounded keys", 3, -1, 1 << 20, true, 0},
    {"coarsely rounded keys", 3, -1, 60, true, 0},
    {"grid of one unit", 3, 1, 0, true, 0},
    {"grid of 7 units", 3, 7, 0, true, 0},
    {"grid of 60 units", 3, 60, 0, true, 0},
    {"fine grid", 3, 4096, 0, true, 0},
    {"last two stages depth first", 3, -2, 0, false, 0},
    {"last two stages without light branches", 3, -2, 0, false, 1e-3},
    {"rounded keys, last two stages depth first", 3, -2, 1 << 20, true, 0},
    {"coarsely rounded keys, last two stages depth first", 3, -2, 60, true, 0},
    {"coarsely rounded keys without light branches", 3, -2, 7, true, 0.05},
    {"network only, last two stages without light branches", 0, -2, 0, false,
     0.3},
    // Room for few nodes: the first pass ends before the last two stages
    // (and the walk goes on from its nodes) or sooner (grids only).
    {"few nodes", 3, 0, 0, true, 0, 12},
    // The first pass stops before the last two stages, which are walked.
    {"walk from the first pass", 3, 0, 0, false, 0, 0, 1},
    {"network only, walk from the first pass", 0, -1, 0, false, 0, 0, 1},
    // The walk reads the sums of the last but one stage in groups.
    {"last two stages depth first, in groups of 3", 3, -2, 0, false, 0, 0, 0,
     3},
    {"rounded keys, last two stages in groups of 2", 3, -2, 60, true, 0, 0, 0,
     2},
    {"network only, last two stages in groups of 5", 0, -2, 0, false, 1e-3, 0,
     0, 5},
};

struct named {
  const char* name;
  std::vector<row> t;
};

const named kTables[] = {
    {"ties", {{4, 1}, {3, 5}}},
    {"all rows alike", {{2, 2}, {3, 3}, {1, 1}, {5, 5}}},
    {"one mutant in a spectrum", {{3, 0}, {2, 1}, {4, 0}, {1, 0}}},
    {"tiny p", {{12, 0}, {0, 9}, {7, 0}, {0, 6}, {1, 1}}},
    {"mixed rows",
     {{5, 0},
      {1, 0},
      {0, 1},
      {2, 1},
      {0, 3},
      {7, 2},
      {1, 1},
      {0, 2},
      {6, 9},
      {1, 0}}},
    {"singletons and a hotspot",
     {{1, 0},
      {0, 1},
      {1, 0},
      {1, 0},
      {0, 1},
      {0, 1},
      {1, 0},
      {9, 2},
      {1, 1},
      {0, 1}}},
    {"two large rows", {{17, 3}, {4, 15}, {2, 2}}},
    {"one row holds all of a spectrum", {{0, 6}, {5, 0}, {0, 3}, {0, 2}}},
    // Three large rows: the one of 12 joins the block (its unit 1/12 keeps
    // the cells fewest), the two others stay stages.
    {"hotspots among small rows",
     {{30, 10}, {20, 25}, {8, 4}, {1, 0}, {0, 1}, {1, 1}, {2, 0}}},
    // On a grid, nearly all of the p value lies in cells too light to keep.
    {"the p value in light cells", {{0, 37}, {0, 38}, {15, 4}}},
    // A row far larger than the first spectrum: its keys for counts no
    // table reaches would not fit in 64 bits.
    {"a large row beside a small spectrum",
     {{0, 4}, {1, 3}, {4, 49}, {0, 4}, {1, 1}}},
};

// Nonnegative integers of any size, in limbs of 32 bits, least first:
// enough to compare a double with a fraction exactly.
typedef std::vector<uint32_t> big;

big tobig(uwide v) {
  big b;
  for (; v != 0; v >>= 32) b.push_back(static_cast<uint32_t>(v));
  return b;
}

big times(const big& a, uint64_t m) {  // m < 2^32
  big r;
  uint64_t carry = 0;
  for (uint32_t limb : a) {
    const uint64_t v = limb * m + carry;
    r.push_back(static_cast<uint32_t>(v));
    carry = v >> 32;
  }
  if (carry != 0) r.push_back(static_cast<uint32_t>(carry));
  return r;
}

big shifted(big a, int s) {  // a 2^s
  for (; s >= 16; s -= 16) a = times(a, uint64_t{1} << 16);
  return times(a, uint64_t{1} << s);
}

big plus(const big& a, const big& b) {
  big r;
  uint64_t carry = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()); i++) {
    const uint64_t v =
        carry + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
    r.push_back(static_cast<uint32_t>(v));
    carry = v >> 32;
  }
  if (carry != 0) r.push_back(static_cast<uint32_t>(carry));
  return r;
}

int comparebig(big a, big b) {
  while (!a.empty() && a.back() == 0) a.pop_back();
  while (!b.empty() && b.back() == 0) b.pop_back();
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// The sign of x - num / den, exactly, for 0 <= x <= 1: x is M 2^-s for
// an integer M < 2^53, so the sign is that of M den - num 2^s.
int compare(double x, uwide num, uwide den) {
  if (x == 0) return num == 0 ? 0 : -1;
  int e;
  const double m = std::frexp(x, &e);
  const uint64_t M = static_cast<uint64_t>(std::ldexp(m, 53));
  const big d = tobig(den);
  const big lhs =
      plus(times(d, M & 0xFFFFFFFFu), shifted(times(d, M >> 32), 32));
  return comparebig(lhs, shifted(tobig(num), 53 - e));
}
int compare(double x, const fraction& f) { return compare(x, f.num, f.den); }

// Certain bounds: they hold the fraction, compared exactly. An exact
// value within 1e-12 of the fraction, between bounds within kExactWidth of
// each other; bounds that hold it, to the long double's own rounding of
// the fraction (about 1e-19) and no more.
void check(const std::string& what, const fraction& f, const exactresult& e,
           bool mayhavebounds) {
  long double p = f.value();
  long double slack = 1e-12L * p, held = 1e-18L * p;
  EXPECT_LE(e.lower, e.upper) << what;
  EXPECT_GE(e.lower, 0) << what;
  EXPECT_LE(e.upper, 1) << what;
  EXPECT_LE(compare(e.lower, f), 0) << what << ": lower " << e.lower;
  EXPECT_GE(compare(e.upper, f), 0) << what << ": upper " << e.upper;
  if (e.exact) {
    EXPECT_NEAR(e.p, p, slack) << what;
    EXPECT_LE(e.lower, e.p) << what;
    EXPECT_LE(e.p, e.upper) << what;
    EXPECT_LE(e.upper - e.lower, kExactWidth * e.lower) << what;
  } else {
    EXPECT_LE(e.lower, p + held) << what;
    EXPECT_GE(e.upper, p - held) << what;
    EXPECT_TRUE(mayhavebounds) << what << ": not counted exactly";
  }
}

TEST(ExactTest, TheComparisonWithAFractionIsExact) {
  EXPECT_EQ(compare(0.5, 1, 2), 0);
  EXPECT_EQ(compare(std::nextafter(0.5, 1.0), 1, 2), 1);
  EXPECT_EQ(compare(std::nextafter(0.5, 0.0), 1, 2), -1);
  EXPECT_EQ(compare(1.0 / 3, 1, 3), -1);  // 0x1.5555555555555p-2 < 1/3
  EXPECT_EQ(compare(std::nextafter(1.0 / 3, 1.0), 1, 3), 1);
  EXPECT_EQ(compare(1, 7, 7), 0);
  EXPECT_EQ(compare(0, 0, 5), 0);
  EXPECT_EQ(compare(0, 1, 5), -1);
  // A denominator near 2^100: 1 / (2^100 + 1) lies just below 2^-100.
  const uwide d = (uwide{1} << 100) + 1;
  EXPECT_EQ(compare(std::ldexp(1.0, -100), 1, d), 1);
  EXPECT_EQ(compare(std::nextafter(std::ldexp(1.0, -100), 0.0), 1, d), -1);
  EXPECT_EQ(compare(std::ldexp(1.0, -1074), 1, d), -1);
}

TEST(ExactTest, BruteForceKnowsTheTiesOfTheSmallTable) {
  // The rows (4,1),(3,5): 342 of the 1287 equally weighted shares.
  fraction f = bruteforce({{4, 1}, {3, 5}});
  EXPECT_EQ(static_cast<uint64_t>(f.num * 1287),
            static_cast<uint64_t>(f.den * 342));
  EXPECT_EQ(bruteforce({{2, 2}, {3, 3}}).value(), 1);
}

// The limits of a way of splitting the work.
exactlimits limitsof(const way& w) {
  exactlimits lim = exactdefaults(noclock, nullptr);
  lim.blockmax = w.blockmax;
  lim.grid = w.grid;
  lim.maxunits = w.maxunits;
  if (w.light > 0) lim.light = w.light;
  lim.maxnodes = w.maxnodes;
  if (w.walkfrom > 0) lim.walkfrom = w.walkfrom;
  lim.walkgroup = w.walkgroup;
  return lim;
}

bool samebits(const exactresult& x, const exactresult& y) {
  return x.exact == y.exact && std::memcmp(&x.p, &y.p, sizeof x.p) == 0 &&
         std::memcmp(&x.lower, &y.lower, sizeof x.lower) == 0 &&
         std::memcmp(&x.upper, &y.upper, sizeof x.upper) == 0;
}

TEST(ExactTest, EveryWayOnEveryTableHoldsTheFraction) {
  for (const named& tb : kTables) {
    fraction f = bruteforce(tb.t);
    for (const way& w : kWays) {
      const exactlimits lim = limitsof(w);
      check(std::string(tb.name) + ", " + w.name, f, run(tb.t, lim), w.bounds);
    }
  }
}

// Leaving out light branches gives bounds first, then, with lighter ones
// kept, the value: every pair reported on the way holds the fraction.
TEST(ExactTest, BoundsWithoutLightBranchesHoldTheValue) {
  struct seen {
    std::vector<std::pair<double, double>> pairs;
  };
  auto record = [](void* ctx, double, double lower, double upper) {
    static_cast<seen*>(ctx)->pairs.emplace_back(lower, upper);
  };
  size_t walked = 0;  // tables whose walk gave bounds before the value
  for (const named& tb : kTables) {
    fraction f = bruteforce(tb.t);
    seen s;
    exactlimits lim = exactdefaults(noclock, &s);
    lim.grid = -2;
    lim.light = 0.05;
    lim.progress = record;
    exactresult e = run(tb.t, lim);
    check(tb.name, f, e, false);
    const long double p = f.value(), held = 1e-18L * p;
    size_t bounds = 0;
    for (const auto& lu : s.pairs) {
      EXPECT_LE(compare(lu.first, f), 0) << tb.name;
      EXPECT_GE(compare(lu.second, f), 0) << tb.name;
      // The value, checked above.
      if (lu.second - lu.first <= kExactWidth * lu.first) continue;
      bounds++;
      EXPECT_LE(lu.first, p + held) << tb.name;
      EXPECT_GE(lu.second, p - held) << tb.name;
    }
    walked += bounds > 1;  // the first grid's, then the walk's
  }
  EXPECT_GE(walked, 3u);
}

// With room for few nodes the first pass ends early; where it ends at the
// network's last two stages, their walk goes on from its nodes (rooms of
// about 200 to 550 here), and sooner the pass gives nothing. Every room
// must give the value, or the bounds 0 and 1 (no grid here).
TEST(ExactTest, PassesOutOfRoomHoldTheValue) {
  const std::vector<row> t = {{9, 5}, {5, 10}, {8, 8}, {6, 11}, {11, 7}};
  fraction f = bruteforce(t);
  int exact = 0;
  for (int64_t room = 1; room <= 700; room++) {
    exactlimits lim = exactdefaults(noclock, nullptr);
    lim.blockmax = 0;
    lim.grid = -1;
    lim.maxnodes = room;
    exactresult e = run(t, lim);
    check("room for " + std::to_string(room) + " nodes", f, e, true);
    exact += e.exact;
  }
  EXPECT_GT(exact, 400);
}

// Tables whose sums round: the bounds must still hold the fraction, and
// be close enough to give the value. Each fraction lies between the two
// doubles beside it (equal when it is one), as tests/tools/exact_fraction.py
// computed them once in integers: for the two small tables by its dynamic
// program over the rows (499/666 and 1/1000), for the tables of equal
// totals by the multisets of their rows (`exact_fraction.py equal R
// C0 .. CR`, C_a rows of total R with a in the first column).
struct roundedcase {
  const char* name;
  std::vector<row> t;
  double below, above;  // the doubles beside the fraction
  bool everyway;  // also the network only (some rows would be in the block)
};

std::vector<row> equalrows(int32_t R, const std::vector<int32_t>& c) {
  std::vector<row> t;
  for (int32_t a = 0; a <= R; a++) {
    for (int32_t k = 0; k < c[a]; k++) t.push_back({a, R - a});
  }
  return t;
}

TEST(ExactTest, CertainBoundsHoldTheFractionWhereTheSumsRound) {
  const roundedcase cases[] = {
      // 499/666 = 0.74924924924924924924...
      {"500 498 / 1 0 / 0 1",
       {{500, 498}, {1, 0}, {0, 1}},
       0x1.7f9d98fc27f9dp-1,
       0x1.7f9d98fc27f9ep-1,
       true},
      // 1/1000
      {"999 0 / 0 1",
       {{999, 0}, {0, 1}},
       0x1.0624dd2f1a9fbp-10,
       0x1.0624dd2f1a9fcp-10,
       true},
      // 0.35357940611314377840...: 900 mutants, every row in the block.
      {"300 rows of 3", equalrows(3, {40, 110, 112, 38}), 0x1.6a10b8472e22ep-2,
       0x1.6a10b8472e22fp-2, true},
      // 0.41671636423482234544...: 1000 mutants, 250 stages.
      {"250 rows of 4", equalrows(4, {17, 60, 95, 62, 16}),
       0x1.aab7b1d062e77p-2, 0x1.aab7b1d062e78p-2, false},
      // 0.32108590351714372788...: 1000 mutants, 200 stages.
      {"200 rows of 5", equalrows(5, {8, 30, 62, 63, 30, 7}),
       0x1.48cabe3b403fep-2, 0x1.48cabe3b403ffp-2, false},
  };
  struct split {
    const char* name;
    int32_t blockmax;
    int64_t grid;
  };
  const split splits[] = {
      {"as by default", 3, 0},
      {"network only", 0, -1},
      {"last two stages depth first", 3, -2},
  };
  for (const roundedcase& c : cases) {
    for (const split& sp : splits) {
      if (!c.everyway && sp.blockmax == 0) continue;  // as by default
      exactlimits lim = exactdefaults(noclock, nullptr);
      lim.blockmax = sp.blockmax;
      lim.grid = sp.grid;
      const exactresult e = run(c.t, lim);
      const std::string what = std::string(c.name) + ", " + sp.name;
      ASSERT_TRUE(e.exact) << what << ": " << e.lower << " to " << e.upper;
      EXPECT_LE(e.lower, c.below) << what;
      EXPECT_GE(e.upper, c.above) << what;
      EXPECT_LE(e.lower, e.p) << what;
      EXPECT_LE(e.p, e.upper) << what;
      EXPECT_LE(e.upper - e.lower, kExactWidth * e.lower) << what;
      EXPECT_NEAR(e.p, c.below, 1e-12 * c.below) << what;
    }
  }
}

TEST(ExactTest, TinyPValueIsExactToTheLastDigits) {
  exactresult e = run({{20, 0}, {0, 20}}, exactdefaults(noclock, nullptr));
  ASSERT_TRUE(e.exact);
  long double p = 2.0L / 137846528820.0L;  // two tables of C(40, 20)
  EXPECT_NEAR(e.p, p, 1e-12L * p);
  EXPECT_LT(e.p, 1e-6);
  // On a grid the two tables that count are lighter than the cells kept:
  // their weight must still be in the upper bound.
  exactlimits lim = exactdefaults(noclock, nullptr);
  lim.grid = 64;
  const long double p30 = 2.0L / 118264581564861424.0L;  // of C(60, 30)
  e = run({{30, 0}, {0, 30}}, lim);
  EXPECT_LE(e.lower, p30);
  EXPECT_GE(e.upper, p30);
  EXPECT_LT(e.upper, 1e-12);
}

TEST(ExactTest, FinerGridsNarrowTheIntervalToTheValue) {
  // The totals 1, 2, 3, 5, 9 and 15 all divide 90: on that grid no key is
  // rounded and the bounds meet at the value; on grids that round some
  // rows they hold it, narrower as the grid is finer.
  const std::vector<row>& t = kTables[4].t;
  const fraction f = bruteforce(t);
  double last = 2;
  for (int64_t H : {2, 16, 128, 1024, 8192}) {
    exactlimits lim = exactdefaults(noclock, nullptr);
    lim.grid = H;
    exactresult e = run(t, lim);
    check("grid of " + std::to_string(H), f, e, true);
    EXPECT_FALSE(e.exact);
    EXPECT_LT(e.lower, e.upper);
    EXPECT_LE(e.upper - e.lower, last) << H;
    last = e.upper - e.lower;
  }
  EXPECT_LT(last, 0.01);
  exactlimits lim = exactdefaults(noclock, nullptr);
  lim.grid = 90;
  exactresult e = run(t, lim);
  EXPECT_NEAR(e.lower, f.value(), 1e-8 * f.value());
  EXPECT_NEAR(e.upper, f.value(), 1e-8 * f.value());
}

TEST(ExactTest, AStatisticOfZeroHasAPValueOfOneOnEveryPath) {
  // Every row in proportion: every table counts, and p is 1 exactly, not
  // a rounding above it; with totals whose least common multiple does not
  // fit (2 p for the primes 3 to 43), keys are rounded and the bounds must
  // still reach 1.
  std::vector<row> even = {{100, 100}, {100, 100}, {100, 100}};
  std::vector<row> primes;
  for (int p : {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43}) {
    primes.push_back({p, p});
  }
  for (const auto& t : {even, primes}) {
    exactresult e = run(t, exactdefaults(noclock, nullptr));
    EXPECT_LE(e.lower, e.upper);
    EXPECT_EQ(e.upper, 1);
    if (e.exact) {
      EXPECT_EQ(e.p, 1);
      EXPECT_EQ(e.lower, 1);
    }
  }
}

TEST(ExactTest, ATableWithOneSpectrumEmptyHasOneArrangement) {
  exactresult e = run({{3, 0}, {2, 0}}, exactdefaults(noclock, nullptr));
  EXPECT_TRUE(e.exact);
  EXPECT_EQ(e.p, 1);
}

TEST(ExactTest, RandomSmallTablesAgreeWithTheListing) {
  uint32_t state = 12345;
  auto next = [&](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  for (int k = 0; k < 40; k++) {
    std::vector<row> t;
    int rows = 2 + static_cast<int>(next(6));
    int n1 = 0, n2 = 0;
    for (int i = 0; i < rows; i++) {
      row x{static_cast<int32_t>(next(6)), static_cast<int32_t>(next(6))};
      if (x.a + x.b == 0) x.a = 1;
      n1 += x.a;
      n2 += x.b;
      t.push_back(x);
    }
    if (n1 == 0 || n2 == 0) continue;
    fraction f = bruteforce(t);
    for (const way& w : kWays) {
      exactlimits lim = limitsof(w);
      const std::string what =
          "random table " + std::to_string(k) + ", " + w.name;
      const exactresult one = run(t, lim);
      check(what, f, one, w.bounds);
      // Three workers, sharing every piece of work: one worker's bits.
      lim.workers = 3;
      lim.teamwork = 1;
      EXPECT_TRUE(samebits(run(t, lim), one)) << what << ", 3 workers";
    }
  }
}

// The clock of a run on several workers, to be read on the thread that
// called exactp only: it moves by step at each reading, and counts
// readings from any other thread.
struct threadclock {
  std::thread::id caller = std::this_thread::get_id();
  double now = 0, step = 0;
  int elsewhere = 0;
  int reports = 0;  // pairs of bounds reported (threadclockreport)
};
double threadclockread(void* ctx) {
  threadclock* c = static_cast<threadclock*>(ctx);
  if (std::this_thread::get_id() != c->caller) c->elsewhere++;
  return c->now += c->step;
}
void threadclockreport(void* ctx, double, double, double) {
  static_cast<threadclock*>(ctx)->reports++;
}

// Workers share the grids' rows, the block's tails and the walk's groups
// (every piece of work, however small, here): the bounds are bit for bit
// those of one worker, for every way and every table, and hold the
// fraction.
TEST(ExactTest, EveryCountOfWorkersGivesTheSameBits) {
  for (const named& tb : kTables) {
    fraction f = bruteforce(tb.t);
    for (const way& w : kWays) {
      exactlimits lim = limitsof(w);
      const exactresult one = run(tb.t, lim);
      for (int32_t workers : {2, 3, 7, 16}) {
        threadclock c;
        lim.now = threadclockread;
        lim.ctx = &c;
        lim.workers = workers;
        lim.teamwork = 1;
        const std::string what = std::string(tb.name) + ", " + w.name + ", " +
                                 std::to_string(workers) + " workers";
        const exactresult e = run(tb.t, lim);
        EXPECT_EQ(c.elsewhere, 0) << what << ": the clock read by a worker";
        EXPECT_TRUE(samebits(e, one))
            << what << ": " << e.lower << " to " << e.upper << " against "
            << one.lower << " to " << one.upper;
        check(what, f, e, w.bounds);
      }
    }
  }
}

// Rows of 21 mutants shrinking by 0.88 a row (to 1), each mutant in the
// first spectrum with probability 0.5 (0.6 in every fifth row), drawn from
// seed: tables too large to list.
std::vector<row> shrinking(int rows, uint32_t seed) {
  std::vector<row> t;
  uint32_t s = seed;
  for (int i = 0; i < rows; i++) {
    const int32_t r = 1 + static_cast<int32_t>(20 * std::pow(0.88, i));
    int32_t a = 0;
    for (int32_t k = 0; k < r; k++) {
      s = s * 1103515245u + 12345u;
      a += static_cast<int32_t>((s >> 16) % 100) < (i % 5 == 0 ? 60 : 50);
    }
    t.push_back({a, r - a});
  }
  return t;
}

// A table of 14 rows of 4 to 21 mutants, too large to list: a fine grid,
// the walk, and every table told apart, on 1 to 16 workers alike.
TEST(ExactTest, WorkersGiveTheSameBitsOnALargerTable) {
  const std::vector<row> t = shrinking(14, 9);
  struct split {
    const char* name;
    int64_t grid;
    int32_t walkgroup;
  };
  for (const split& sp :
       {split{"grid of 2000 units", 2000, 0}, split{"the walk", -2, 0},
        split{"the walk in groups of 4", -2, 4},
        split{"every table told apart", -1, 0}}) {
    exactlimits lim = exactdefaults(noclock, nullptr);
    lim.grid = sp.grid;
    lim.walkgroup = sp.walkgroup;
    const exactresult one = run(t, lim);
    EXPECT_GT(one.lower, 0) << sp.name;
    for (int32_t workers : {2, 3, 7, 16}) {
      lim.workers = workers;
      lim.teamwork = 64;
      const exactresult e = run(t, lim);
      EXPECT_TRUE(samebits(e, one))
          << sp.name << ", " << workers << " workers: " << e.lower << " to "
          << e.upper << " against " << one.lower << " to " << one.upper;
    }
  }
}

// Ten rows of 100 (p about 0.253): most visits of the network's later
// stages are counted at once, so the weights the workers keep for their
// sums fill the room of 30000 nodes before a stage ends, and the stage is
// made in rounds, each putting in the sums made whole before the first
// one that is not: the bits are one worker's all the same.
TEST(ExactTest, WorkersGiveTheSameBitsWhenTheirWeightsFillTheRoom) {
  const std::vector<row> t = {{47, 53}, {54, 46}, {50, 50}, {54, 46}, {41, 59},
                              {43, 57}, {51, 49}, {46, 54}, {37, 63}, {50, 50}};
  exactlimits lim = exactdefaults(noclock, nullptr);
  lim.grid = -1;
  lim.maxnodes = 30000;
  const exactresult one = run(t, lim);
  EXPECT_TRUE(one.exact) << one.lower << " to " << one.upper;
  for (int32_t workers : {2, 3, 7, 16}) {
    lim.workers = workers;
    lim.teamwork = 1;
    const exactresult e = run(t, lim);
    EXPECT_TRUE(samebits(e, one))
        << workers << " workers: " << e.lower << " to " << e.upper
        << " against " << one.lower << " to " << one.upper;
  }
}

// Limits under which every table told apart runs out of room at once
// (one node), so that only the grids are left, their cells within memory
// bytes: their ladder then ends when no finer grid fits, and the grids
// between the two finest run while the time lasts.
exactlimits gridsonly(exactclock now, void* ctx, size_t memory) {
  exactlimits lim = exactdefaults(now, ctx);
  lim.memory = memory;
  lim.maxnodes = 1;
  return lim;
}

// 300 rows of 2 to 6 mutants and two hotspots of 70, 1000 mutants: far
// too many tables to count in a few readings of a fast clock.
std::vector<row> toomany() {
  std::vector<row> t;
  for (int i = 0; i < 300; i++) {
    t.push_back({1 + (i * 7) % 3, 1 + (i * 5) % 3});
  }
  t.push_back({60, 10});
  t.push_back({10, 60});
  return t;
}

TEST(ExactTest, WorkersLeaveTheClockToTheCallerAndStopAtTheLimit) {
  const std::vector<row> t = toomany();
  for (int64_t grid : {int64_t{0}, int64_t{-2}}) {
    threadclock c;
    c.step = 0.01;
    exactlimits lim = exactdefaults(threadclockread, &c);
    lim.seconds = 2;
    lim.grid = grid;
    lim.workers = 4;
    lim.teamwork = 64;
    const exactresult e = run(t, lim);
    EXPECT_FALSE(e.exact);
    EXPECT_LE(e.lower, e.upper);
    EXPECT_EQ(c.elsewhere, 0);
    EXPECT_LE(c.now, 3);  // stopped soon after the limit
  }
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
// A clock that stands still until the given count of pairs of bounds is
// reported, then passes every limit: the work ends at the same grid
// however fast the machine and however many the workers.
struct pairclock {
  double now = 0;
  int pairs = 0, stopat = 0;
};
double pairclockread(void* ctx) { return static_cast<pairclock*>(ctx)->now; }
void pairclockreport(void* ctx, double, double, double) {
  pairclock* c = static_cast<pairclock*>(ctx);
  if (++c->pairs >= c->stopat) c->now = 1e300;
}

// The peak resident memory of a process of its own (its children's one
// heap, as the program's platform has it) counting toomany()'s grids up
// to the memory allowed, on the given workers, in KiB; 0 when it failed.
long childpeak(size_t memory, int32_t workers) {
  int fd[2];
  if (pipe(fd) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    mallopt(M_ARENA_MAX, 1);
    pairclock clock;
    clock.stopat = 6;  // by then the finest grids no longer fit
    exactlimits lim = gridsonly(pairclockread, &clock, memory);
    lim.progress = pairclockreport;
    lim.seconds = 1e9;
    lim.workers = workers;
    const exactresult e = run(toomany(), lim);
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    long kib = e.lower <= e.upper && e.lower > 0 ? ru.ru_maxrss : 0;
    const bool sent = write(fd[1], &kib, sizeof kib) == sizeof kib;
    _exit(sent ? 0 : 1);
  }
  close(fd[1]);
  long kib = 0;
  if (pid < 0 || read(fd[0], &kib, sizeof kib) != sizeof kib) kib = 0;
  close(fd[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kib : 0;
}

// The memory allowed holds for the whole process, the program and the
// workers' stacks and the heap's slack beside the counted cells: with
// grids that reach it (their three pools near half of it), the peak
// stays within it, on one worker and on four. (When the pools were
// allowed all of it, the process went past it by the rest.)
TEST(ExactTest, TheMemoryAllowedHoldsForTheWholeProcess) {
  const size_t memory = size_t{192} << 20;
  for (int32_t workers : {1, 4}) {
    const long kib = childpeak(memory, workers);
    EXPECT_GT(kib, static_cast<long>(memory / 2 / 1024))
        << workers << " workers: " << kib;
    EXPECT_LE(kib, static_cast<long>(memory / 1024)) << workers << " workers";
  }
}
#endif

TEST(ExactTest, TheTimeLimitEndsTheWorkWithCertainBounds) {
  // 300 rows, 1000 mutants: far too many tables to count in 20 readings of
  // a clock that moves a second each time.
  const std::vector<row> t = toomany();
  double clock = 0;
  exactlimits lim = exactdefaults(stepclock, &clock);
  lim.seconds = 20;
  exactresult e = run(t, lim);
  EXPECT_FALSE(e.exact);
  EXPECT_LE(e.lower, e.upper);
  EXPECT_LE(clock, 60);  // stopped soon after the limit
}

// A clock that moves 0.05 s at every reading: the work then depends on
// the limit only, not on the machine's speed.
double tickclock(void* ctx) { return *static_cast<double*>(ctx) += 0.05; }

// The grids' ladder is chosen by the work each grid predicts, not by the
// clock: given the time to count every grid it holds, clocks of any speed
// (a reading every ten thousandth of a second or every second) and any
// count of workers give the same bounds, bit for bit. (Chosen by what each
// grid took, as it was, the grids and so the bounds came out different
// with each clock.)
TEST(ExactTest, TheGridsLadderIsTheSameOnEveryClock) {
  const std::vector<row> t = shrinking(12, 5);
  exactresult first = {};
  bool have = false;
  for (double step : {1e-4, 0.01, 1.0}) {
    for (int32_t workers : {1, 3}) {
      threadclock c;
      c.step = step;
      exactlimits lim = gridsonly(threadclockread, &c, 4 << 20);
      lim.seconds = 1e9;
      lim.workers = workers;
      lim.teamwork = 64;
      lim.progress = threadclockreport;
      const exactresult e = run(t, lim);
      const std::string what = "a reading every " + std::to_string(step) +
                               " s, " + std::to_string(workers) + " workers";
      EXPECT_GE(c.reports, 10) << what;  // a ladder of many grids
      EXPECT_FALSE(e.exact) << what;
      EXPECT_LT(c.now, 1e9) << what;  // ended before the limit: no grid left
      if (!have) {
        first = e;
        have = true;
      }
      EXPECT_TRUE(samebits(e, first))
          << what << ": " << e.lower << " to " << e.upper << " against "
          << first.lower << " to " << first.upper;
    }
  }
}

// The clock only decides where the ladder stops: with a later stop every
// grid of an earlier one is counted again, and more, so that the bounds
// hold those of every earlier stop (the intervals are nested, not only
// narrower), and a stop late enough gives those of the whole ladder.
TEST(ExactTest, ALaterStopKeepsEveryEarlierBound) {
  const std::vector<row> t = shrinking(12, 5);
  double clock = 0;
  exactlimits lim = gridsonly(tickclock, &clock, 4 << 20);
  lim.seconds = 1e9;
  const exactresult whole = run(t, lim);
  const double needed = clock;  // the clock's time for the whole ladder
  exactresult last = {false, 0, 0, 1};
  for (int k = 1; k <= 20; k++) {
    clock = 0;
    lim.seconds = needed * k / 16;
    const exactresult e = run(t, lim);
    const std::string what = "stop at " + std::to_string(lim.seconds) + " s";
    EXPECT_GE(e.lower, last.lower) << what;
    EXPECT_LE(e.upper, last.upper) << what;
    if (k >= 17) {
      EXPECT_TRUE(samebits(e, whole)) << what;
    }
    last = e;
  }
  EXPECT_LT(last.upper - last.lower, 0.02);
}

// More time never gives wider bounds, and the time given is used: a table
// of 20 rows of 1 to 21 mutants (199 in all), too many tables to count
// at these limits, by the clock above at limits from 0.5 to 12 s (1, 2, 5
// and 10 s among them).
TEST(ExactTest, MoreTimeNeverGivesWiderBounds) {
  const std::vector<row> t = shrinking(20, 5);
  double last = 2, first = 0;
  for (int half = 1; half <= 24; half++) {
    const double limit = half / 2.0;
    double clock = 0;
    exactlimits lim = exactdefaults(tickclock, &clock);
    lim.seconds = limit;
    const exactresult e = run(t, lim);
    const std::string what = "limit " + std::to_string(limit);
    EXPECT_FALSE(e.exact) << what;
    EXPECT_LE(e.lower, e.upper) << what;
    EXPECT_LE(e.upper - e.lower, last) << what;
    EXPECT_GE(clock, 0.9 * limit) << what;  // it used the time
    EXPECT_LE(clock, limit + 1) << what;    // and stopped there
    last = e.upper - e.lower;
    if (half == 2) first = last;
  }
  EXPECT_LT(last, first / 100);  // at 12 s far narrower than at 1 s
}

}  // namespace
