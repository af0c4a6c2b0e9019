// Patefield's tables in lanes (stats/tables/patefieldlanes.h) against the
// scalar code they render: hyperdraw at the very edges of its intervals (any
// bit of a probability or a running sum that differed would move an edge by a
// double and change a value there), whole tables of many shapes and sizes,
// and the Monte Carlo drawing its tables in lanes against one by one. Both
// builds: the baseline one everywhere, the AVX2 one where the processor
// has it.
#include "stats/tables/patefieldlanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stats/montecarlo/wide.h"
#include "stats/rng/ranjump.h"
#include "stats/rng/ranlag.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/hypergeom.h"
#include "stats/tables/patefield.h"

namespace {

typedef void (*drawfn)(const int64_t*, const int64_t*, const int64_t*,
                       const double*, int64_t*);
typedef void (*probfn)(const int64_t*, const int64_t*, const int64_t*,
                       const int64_t*, double*);
typedef void (*tablefn)(const int64_t*, int32_t, const int64_t*, int32_t,
                        const double*, patefieldlanework*, int32_t*);

struct Build {
  const char* name;
  probfn prob;
  drawfn draw;
  tablefn table;
};

std::vector<Build> builds() {
  std::vector<Build> b = {{"baseline", hyperproblanesplain, hyperdrawlanesplain,
                           patefieldlanesplain}};
  if (patefieldlanesavx2usable())
    b.push_back(
        {"AVX2", hyperproblanesavx2, hyperdrawlanesavx2, patefieldlanesavx2});
  return b;
}

uint64_t bitsof(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

double ofbits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

struct Draw {
  int64_t N, K, n;
  double u;
  int64_t x;  // hyperdraw's
};

// Uniforms on a grid, and at each edge the grid crosses the last double
// below it and the first above it (positive doubles are ordered as their
// bits, so the edge is found by halving the bits' range).
void edges(int64_t N, int64_t K, int64_t n, int grid, std::vector<Draw>* out) {
  double prev = 0;
  int64_t px = hyperdraw(N, K, n, prev);
  out->push_back({N, K, n, prev, px});
  for (int g = 1; g <= grid; g++) {
    double u =
        g < grid ? static_cast<double>(g) / grid : ofbits(bitsof(1.0) - 1);
    int64_t x = hyperdraw(N, K, n, u);
    if (x != px) {
      uint64_t lo = bitsof(prev), hi = bitsof(u);  // draws px at lo, not at hi
      while (hi - lo > 1) {
        uint64_t mid = lo + (hi - lo) / 2;
        if (hyperdraw(N, K, n, ofbits(mid)) == px)
          lo = mid;
        else
          hi = mid;
      }
      out->push_back({N, K, n, ofbits(lo), hyperdraw(N, K, n, ofbits(lo))});
      out->push_back({N, K, n, ofbits(hi), hyperdraw(N, K, n, ofbits(hi))});
    }
    out->push_back({N, K, n, u, x});
    prev = u;
    px = x;
  }
}

uint64_t next(uint64_t* s) {
  *s ^= *s << 13;
  *s ^= *s >> 7;
  *s ^= *s << 17;
  return *s;
}

// One call of every build on fresh uniforms for `tables` tables of these
// totals, against patefield() drawing the same tables one by one from the
// same uniforms: the cells, bit for bit.
void likepatefield(const std::vector<int64_t>& rowtot,
                   const std::vector<int64_t>& coltot, int32_t tables,
                   patefieldlanework* w, const std::string& what) {
  const int32_t rows = static_cast<int32_t>(rowtot.size());
  const int32_t cols = static_cast<int32_t>(coltot.size());
  const int64_t per = static_cast<int64_t>(patefielduniforms(rows, cols));
  const size_t rc = static_cast<size_t>(rows) * cols;
  std::vector<double> u(per * tables + 1);
  hyperuniforms(u.data(), per * tables);
  std::vector<int32_t> want(rc * tables);
  std::vector<int64_t> colrem(cols);
  for (int32_t l = 0; l < tables; l++)
    patefield(rowtot.data(), rows, coltot.data(), cols, u.data() + l * per,
              colrem.data(), want.data() + l * rc);
  for (const Build& b : builds()) {
    std::vector<int32_t> got(rc * tables, -1);
    b.table(rowtot.data(), rows, coltot.data(), cols, u.data(), w, got.data());
    ASSERT_EQ(got, want) << b.name << ", " << rows << " x " << cols << ", "
                         << what;
  }
}

TEST(PatefieldLanesTest, ProbabilitiesAreHyperprobsBits) {
  // Populations from 2 to 2^49, every value X takes (its ends, the mode
  // and beyond, where the deviances leave their series and the exponent
  // grows large).
  uint64_t s = 2463534242u;
  const int64_t tops[] = {
      20, 300, 5000, 100000, 10000000, int64_t{1} << 31, int64_t{1} << 49};
  std::vector<int64_t> cases;  // N, K, n, x in turn
  for (int k = 0; k < 40000; k++) {
    const int64_t top = tops[k % 7];
    const int64_t N = 2 + static_cast<int64_t>(next(&s) % (top - 1));
    int64_t K = static_cast<int64_t>(next(&s) % (N + 1));
    int64_t n = static_cast<int64_t>(next(&s) % (N + 1));
    if (k % 3 == 0) n = n % 1000;  // small rows, as in sparse tables
    if (k % 5 == 0) K = K % 100;
    const int64_t lo = hyperlow(N, K, n), hi = hyperhigh(N, K, n);
    if (lo >= hi) continue;
    const int64_t m = std::min(std::max(hypermode(N, K, n), lo), hi);
    const int64_t span = hi - lo + 1;
    const int64_t xs[] = {
        lo, hi, m, m + 1, m - 1, lo + static_cast<int64_t>(next(&s) % span)};
    for (int64_t x : xs) {
      if (x < lo || x > hi) continue;
      cases.insert(cases.end(), {N, K, n, x});
    }
  }
  const size_t count = cases.size() / 4;
  ASSERT_GT(count, 100000u);
  for (const Build& b : builds()) {
    for (size_t at = 0; at + kPateLanes <= count; at += kPateLanes) {
      int64_t N[kPateLanes], K[kPateLanes], n[kPateLanes], x[kPateLanes];
      double p[kPateLanes];
      for (int l = 0; l < kPateLanes; l++) {
        const int64_t* c = &cases[4 * (at + l)];
        N[l] = c[0], K[l] = c[1], n[l] = c[2], x[l] = c[3];
      }
      b.prob(N, K, n, x, p);
      for (int l = 0; l < kPateLanes; l++)
        ASSERT_EQ(bitsof(p[l]), bitsof(hyperprob(N[l], K[l], n[l], x[l])))
            << b.name << ": " << N[l] << " " << K[l] << " " << n[l] << " "
            << x[l];
    }
  }
}

TEST(PatefieldLanesTest, DrawsAreHyperdrawsAtTheEdgesOfItsIntervals) {
  // Small and huge populations; one value only (K or n at 0 or N); the
  // mode at an end; small means (the deviance away from its series);
  // walks of hundreds of rounds (fresh probabilities every 64).
  const int64_t cases[][3] = {
      {40, 12, 20},
      {1000, 999, 500},
      {100000, 30000, 5000},
      {500, 3, 2},
      {60, 59, 1},
      {10, 0, 5},
      {10, 10, 5},
      {10, 4, 0},
      {10, 4, 10},
      {200, 20, 5},
      {1000, 1, 999},
      {90, 2, 45},
      {10000000, 5000000, 100000},
      {2147483647, 1 << 30, 1 << 20},
      {30000000000, 1500000000, 5000},
      {int64_t{1} << 49, 7, int64_t{1} << 48},
  };
  std::vector<Draw> draws;
  for (const auto& c : cases) edges(c[0], c[1], c[2], 300, &draws);
  ASSERT_GT(draws.size(), 5000u);
  for (const Build& b : builds()) {
    SCOPED_TRACE(b.name);
    // Lanes take draws from different cases, in two interleavings.
    for (size_t stride : {size_t{1}, draws.size() / kPateLanes}) {
      for (size_t at = 0; at < draws.size(); at++) {
        int64_t N[kPateLanes], K[kPateLanes], n[kPateLanes], x[kPateLanes];
        double u[kPateLanes];
        size_t which[kPateLanes];
        for (int l = 0; l < kPateLanes; l++) {
          which[l] = (at + l * stride) % draws.size();
          const Draw& d = draws[which[l]];
          N[l] = d.N, K[l] = d.K, n[l] = d.n, u[l] = d.u;
        }
        b.draw(N, K, n, u, x);
        for (int l = 0; l < kPateLanes; l++) {
          const Draw& d = draws[which[l]];
          ASSERT_EQ(x[l], d.x) << d.N << " " << d.K << " " << d.n << " u "
                               << d.u << " lane " << l;
        }
      }
    }
  }
}

TEST(PatefieldLanesTest, TablesArePatefieldsTables) {
  // Shapes from 1 x 1 to 40 x 7; counts from sparse (many cells with one
  // value) to columns near 2^31; the probabilities the first cells keep
  // from call to call taken and emptied.
  uint64_t s = 88172645463325252u;
  amrset_(31337);
  std::map<std::pair<int32_t, int32_t>, patefieldlanework> works;
  int tables = 0, kept = 0;
  for (int t = 0; t < 1500; t++) {
    const int32_t rows = 1 + next(&s) % (t % 3 == 0 ? 40 : 8);
    const int32_t cols = 1 + next(&s) % 7;
    const int kind = t % 5;
    std::vector<int64_t> rowtot(rows, 0), coltot(cols, 0);
    for (int32_t i = 0; i < rows; i++)
      for (int32_t j = 0; j < cols; j++) {
        uint64_t r = next(&s);
        int64_t v = kind == 0   ? static_cast<int64_t>(r % 3)
                    : kind == 1 ? static_cast<int64_t>(r % 60)
                    : kind == 2 ? static_cast<int64_t>(r % 5000)
                    : kind == 3 ? static_cast<int64_t>(r % 1000000)
                                : static_cast<int64_t>(r % (300000000 / rows));
        rowtot[i] += v;
        coltot[j] += v;
      }
    bool usable = true;
    for (int64_t v : rowtot) usable = usable && v > 0;
    for (int64_t v : coltot) usable = usable && v > 0;
    if (!usable) continue;
    tables++;
    // Two calls for each table, with the work of the last table of its
    // shape: what the first call keeps serves the second, and what a table
    // of other totals kept is not taken.
    patefieldlanework& w = works[{rows, cols}];
    if (w.colrem.empty()) patefieldlanesstart(&w, rows, cols);
    for (int call = 0; call < 2; call++) {
      ASSERT_NO_FATAL_FAILURE(likepatefield(
          rowtot, coltot, kPateLanes, &w,
          "kind " + std::to_string(kind) + ", call " + std::to_string(call)));
    }
    // Every probability kept is hyperprob's at the mode, bit for bit.
    for (size_t i = 0; i < w.rowN.size(); i++) {
      const int64_t N = w.rowN[i], n = w.rown[i];
      for (int64_t k = 0; k < w.slots; k++) {
        const int64_t K = w.keys[i * w.slots + k];
        if (K < 0) continue;
        kept++;
        const int64_t m =
            std::min(std::max(hypermode(N, K, n), hyperlow(N, K, n)),
                     hyperhigh(N, K, n));
        ASSERT_EQ(bitsof(w.probs[i * w.slots + k]),
                  bitsof(hyperprob(N, K, n, m)))
            << N << " " << K << " " << n;
      }
    }
  }
  EXPECT_GT(kept, 1000);
  EXPECT_GT(tables, 1000);
}

TEST(PatefieldLanesTest, UniformsAreHyperuniformsAndLeaveTheGeneratorAsThey) {
  // Counts below, at and across the blocks of 1024; from the seeding, and
  // across the draw where the correction term's B first reaches 2^30 (the
  // closed form then does not hold for a block, which takes the double
  // steps).
  typedef void (*uniformfn)(double*, int64_t);
  std::vector<std::pair<const char*, uniformfn>> fns = {
      {"baseline", hyperuniformsplain}};
  if (patefieldlanesavx2usable()) fns.push_back({"AVX2", hyperuniformsavx2});
  for (int64_t from :
       {int64_t{0}, int64_t{5}, int64_t{kFormFirstRange} - 3000}) {
    for (int64_t count : {1, 2, 3, 5, 1023, 1024, 1025, 3001}) {
      amrset_(27182);
      amjump(&raset1_, from);
      const raset1 start = raset1_;
      std::vector<double> want(count);
      hyperuniforms(want.data(), count);
      const raset1 after = raset1_;
      for (const auto& fn : fns) {
        raset1_ = start;
        std::vector<double> got(count, -1.0);
        fn.second(got.data(), count);
        for (int64_t k = 0; k < count; k++)
          ASSERT_EQ(bitsof(got[k]), bitsof(want[k]))
              << fn.first << " from " << from << ", " << k << " of " << count;
        EXPECT_EQ(raset1_.drawn, after.drawn);
        EXPECT_EQ(raset1_.i97, after.i97);
        EXPECT_EQ(raset1_.j97, after.j97);
        EXPECT_EQ(bitsof(raset1_.c), bitsof(after.c))
            << fn.first << " " << from;
        EXPECT_EQ(std::memcmp(raset1_.u, after.u, sizeof after.u), 0);
      }
    }
  }
  // A run of more numbers than A has values (it steps through all of
  // them), so that every edge of B's growth is passed, in calls of 2^20
  // uniforms.
  amrset_(16180);
  const int64_t chunk = int64_t{1} << 20;
  std::vector<double> want(chunk), got(chunk);
  for (int64_t done = 0; done < kFormModulus / 2 + chunk; done += chunk) {
    const raset1 start = raset1_;
    hyperuniforms(want.data(), chunk);
    const raset1 after = raset1_;
    for (const auto& fn : fns) {
      raset1_ = start;
      fn.second(got.data(), chunk);
      ASSERT_EQ(std::memcmp(got.data(), want.data(), chunk * sizeof(double)), 0)
          << fn.first << " from " << done;
      ASSERT_EQ(bitsof(raset1_.c), bitsof(after.c)) << fn.first << " " << done;
    }
  }
}

TEST(PatefieldLanesTest, LargeOrSparseTablesAreDrawnFourACallAsPatefieldDraws) {
  // Up to kPateManyCells cells a call draws kPateLanes tables, beyond it
  // kPateVector; given the total, kPateVector too for fewer than
  // kPateSparse mutants a cell, unless the table has at most
  // kPateFewCells cells. Either way the same tables as patefield().
  EXPECT_EQ(patefieldlanestables(32, 32), kPateLanes);
  EXPECT_EQ(patefieldlanestables(1, 1025), kPateVector);
  EXPECT_EQ(patefieldlanestables(1536, 6), kPateVector);
  EXPECT_EQ(patefieldlanestables(1536, 6, 1000000), kPateVector);
  EXPECT_EQ(patefieldlanestables(96, 6, 60000), kPateLanes);
  EXPECT_EQ(patefieldlanestables(96, 6, 96 * 6 * kPateSparse), kPateLanes);
  EXPECT_EQ(patefieldlanestables(96, 6, 96 * 6 * kPateSparse - 1), kPateVector);
  EXPECT_EQ(patefieldlanestables(4, 8, 40), kPateLanes);    // 32 cells
  EXPECT_EQ(patefieldlanestables(3, 11, 40), kPateVector);  // 33 cells
  uint64_t s = 2862933555777941757u;
  amrset_(4242);
  // Rows, columns and a total the work is made for (-1: none).
  const int64_t shapes[][3] = {{1025, 2, -1}, {300, 4, -1}, {160, 7, -1},
                               {2, 600, -1},  {40, 7, 100}, {3, 11, 300}};
  for (const auto& shape : shapes) {
    const int32_t rows = static_cast<int32_t>(shape[0]);
    const int32_t cols = static_cast<int32_t>(shape[1]);
    for (int kind = 0; kind < 3; kind++) {
      std::vector<int64_t> rowtot(rows, 0), coltot(cols, 0);
      for (int32_t i = 0; i < rows; i++)
        for (int32_t j = 0; j < cols; j++) {
          uint64_t r = next(&s);
          int64_t v = kind == 0   ? static_cast<int64_t>(1 + r % 3)
                      : kind == 1 ? static_cast<int64_t>(1 + r % 400)
                                  : static_cast<int64_t>(1 + r % 200000);
          rowtot[i] += v;
          coltot[j] += v;
        }
      patefieldlanework w;
      patefieldlanesstart(&w, rows, cols, shape[2]);
      ASSERT_EQ(w.tables, kPateVector);
      for (int call = 0; call < 2; call++) {
        ASSERT_NO_FATAL_FAILURE(likepatefield(
            rowtot, coltot, kPateVector, &w,
            "kind " + std::to_string(kind) + ", call " + std::to_string(call)));
      }
    }
  }
}

struct Tables {
  size_t width;
  std::vector<std::vector<int32_t>> cells;
  std::vector<uint64_t> x2;
  static void table(void* ctx, const int32_t* cells, double x2) {
    Tables* t = static_cast<Tables*>(ctx);
    t->cells.emplace_back(cells, cells + t->width);
    t->x2.push_back(bitsof(x2));
  }
};

TEST(PatefieldLanesTest, TheMonteCarloDrawsTheTablesOneByOneWouldDraw) {
  const std::vector<int64_t> counts = {30, 2,  0, 11, 5,  9, 40, 3,  17, 1,
                                       1,  12, 8, 0,  25, 6, 70, 2,  9,  13,
                                       0,  4,  3, 22, 5,  8, 1,  60, 2,  19};
  widetable t;
  ASSERT_EQ(widebuild(&t, counts.data(), 6, 5), kWideOK);
  t.sampler = kWidePatefield;
  for (uint64_t iterations : {1, 3, 4, 5, 1003}) {
    Tables many{counts.size(), {}, {}};
    amrset_(kSeedMax);
    uint64_t count = widemc(&t, iterations, Tables::table, nullptr, &many);
    raset1 after = raset1_;
    // One by one.
    amrset_(kSeedMax);
    widestate s;
    widestart(&t, &s);
    uint64_t want = 0;
    ASSERT_EQ(many.cells.size(), iterations);
    for (uint64_t k = 0; k < iterations; k++) {
      widedraw(&t, &s);
      ASSERT_EQ(many.cells[k], s.cells) << "table " << k + 1;
      ASSERT_EQ(many.x2[k], bitsof(widex2(&t, s.cells.data())));
      want += widecounts(&t, widex2(&t, s.cells.data()));
    }
    EXPECT_EQ(count, want);
    EXPECT_EQ(after.drawn, raset1_.drawn);
    EXPECT_EQ(bitsof(after.c), bitsof(raset1_.c));
    EXPECT_EQ(std::memcmp(after.u, raset1_.u, sizeof after.u), 0);
  }
}

}  // namespace
