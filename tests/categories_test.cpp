// The per-category figures: residuals and expected counts, the exact test
// of each category against the rest, the multiple-testing adjustments and
// the max-T count.
#include "stats/categories/categories.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "run/categoryphase.h"
#include "run/output/result.h"
#include "stats/categories/fisher.h"
#include "stats/categories/maxt.h"
#include "stats/categories/padjust.h"
#include "stats/montecarlo/chisq.h"
#include "testutil.h"

namespace {

typedef std::vector<std::vector<int64_t>> Rows;

std::vector<int64_t> flat(const Rows& rows) {
  std::vector<int64_t> v;
  for (const auto& r : rows) v.insert(v.end(), r.begin(), r.end());
  return v;
}

// ---- residuals, expected counts, contributions ----

// Values from exact fractions (Python's fractions and 40-digit decimals,
// computed once): e = R C / N, (o - e)^2 / e summed over the row, and
// (o - e) / sqrt(e (1 - R/N) (1 - C/N)).
TEST(CategoriesTest, ResidualsExpectedAndContributionsOfASmallTable) {
  Rows rows = {{5, 0, 3}, {2, 4, 1}, {1, 6, 8}};
  std::vector<int64_t> cells = flat(rows);
  catstat s;
  catstats(cells.data(), 3, 3, &s);
  EXPECT_EQ(s.total, 30);
  EXPECT_EQ(s.rowsum, (std::vector<int64_t>{8, 7, 15}));
  EXPECT_EQ(s.colsum, (std::vector<int64_t>{8, 10, 12}));
  const double expected[9] = {32.0 / 15, 8.0 / 3, 16.0 / 5, 28.0 / 15, 7.0 / 3,
                              14.0 / 5,  4,       5,        6};
  const double residual[9] = {
      2.6763715878093346,  -2.3354968324845689, -0.16854996561581051,
      0.13015215002823988, 1.5261692391683994,  -1.5860415979130431,
      -2.4771684715343114, 0.7745966692414834,  1.4907119849998598};
  const double contribution[3] = {209.0 / 32, 33.0 / 14, 187.0 / 60};
  for (int q = 0; q < 9; q++) {
    EXPECT_DOUBLE_EQ(s.expected[q], expected[q]) << q;
    EXPECT_NEAR(s.residual[q], residual[q], 2e-16 * std::fabs(residual[q]))
        << q;
  }
  for (int i = 0; i < 3; i++)
    EXPECT_DOUBLE_EQ(s.contribution[i], contribution[i]) << i;
}

TEST(CategoriesTest, ResidualsOfTwoColumnsAreOppositeAndDegenerateCellsZero) {
  // Two columns: a row's residuals are equal and opposite, and a 2 x 2
  // table's four residuals have one size (the square root of X^2).
  Rows rows = {{12, 3}, {4, 9}};
  std::vector<int64_t> cells = flat(rows);
  catstat s;
  catstats(cells.data(), 2, 2, &s);
  // X^2 = N (ad - bc)^2 / (R1 R2 C1 C2) = 28 (108 - 12)^2 / (15 13 16 12)
  double x = std::sqrt(28.0 * 96 * 96 / (15.0 * 13 * 16 * 12));
  for (int q = 0; q < 4; q++)
    EXPECT_NEAR(std::fabs(s.residual[q]), x, 1e-15 * x) << q;
  EXPECT_GT(s.residual[0], 0);
  EXPECT_EQ(s.residual[0], -s.residual[1]);
  // An empty column, and a row that holds every mutant of the table: no
  // variance, residual 0.
  EXPECT_EQ(catresidual(0, 5, 0, 10), 0);
  EXPECT_EQ(catresidual(4, 10, 4, 10), 0);
  EXPECT_EQ(catresidual(0, 0, 4, 10), 0);
  // The same integers give the same bits.
  EXPECT_EQ(catresidual(7, 19, 40, 101), catresidual(7, 19, 40, 101));
}

// ---- the exact test of each category ----

// Exact weights: prod_j C(C_j, x_j) as 128-bit integers, for tables small
// enough that C(N, R) 10^7 fits.
typedef unsigned __int128 u128;

u128 choose(int64_t n, int64_t k) {
  if (k < 0 || k > n) return 0;
  u128 c = 1;
  for (int64_t i = 1; i <= k; i++) c = c * (n - k + i) / i;
  return c;
}

struct brute {
  long double p;   // the exact p value
  int64_t tables;  // 2 x c tables with the margins
  int64_t ties;    // of them, other than the observed, as probable as it
};

// Every first row x with the row's total and x_j <= C_j, counted when
// w(x) <= w(obs) (1 + 1e-7), compared exactly as w(x) 10^7 <= w(obs) (10^7
// + 1).
brute brutefisher(const Rows& rows, size_t row) {
  size_t c = rows[0].size();
  std::vector<int64_t> C(c, 0);
  int64_t N = 0;
  for (const auto& r : rows)
    for (size_t j = 0; j < c; j++) {
      C[j] += r[j];
      N += r[j];
    }
  int64_t R = 0;
  for (int64_t v : rows[row]) R += v;
  u128 wobs = 1;
  for (size_t j = 0; j < c; j++) wobs *= choose(C[j], rows[row][j]);
  u128 counted = 0;
  brute b = {0, 0, 0};
  std::vector<int64_t> x(c, 0);
  std::function<void(size_t, int64_t, u128)> walk = [&](size_t j, int64_t left,
                                                        u128 w) {
    if (j == c - 1) {
      if (left > C[j]) return;
      x[j] = left;
      w *= choose(C[j], left);
      b.tables++;
      if (w * 10000000u <= wobs * 10000001u) counted += w;
      if (w == wobs && x != rows[row]) b.ties++;
      return;
    }
    for (int64_t v = 0; v <= std::min(left, C[j]); v++) {
      x[j] = v;
      walk(j + 1, left - v, w * choose(C[j], v));
    }
  };
  walk(0, R, 1);
  b.p = static_cast<long double>(counted) /
        static_cast<long double>(choose(N, R));
  return b;
}

struct fishercase {
  const char* name;
  Rows rows;
  bool ties;  // some row's test surely has tables tied with the observed
};

TEST(CategoriesTest, ExactTestOfEachCategoryMatchesEnumeration) {
  const fishercase cases[] = {
      {"two columns", {{3, 5}, {7, 5}, {0, 4}, {10, 6}, {1, 0}}, false},
      // Equal column totals: x and its mirror are equally probable.
      {"two equal columns", {{3, 5}, {5, 3}, {2, 2}, {0, 6}, {6, 0}}, true},
      {"three columns", {{2, 0, 5}, {4, 4, 1}, {0, 3, 3}, {6, 1, 2}}, false},
      {"three equal columns", {{3, 1, 0}, {1, 3, 2}, {2, 2, 4}}, true},
      {"four columns with an empty one",
       {{4, 0, 2, 1}, {1, 0, 5, 2}, {3, 0, 0, 6}},
       false},
      // Rows of 20 to 30 over five columns: nodes settled whole.
      {"five columns, larger rows",
       {{8, 3, 5, 2, 7}, {2, 9, 4, 6, 1}, {3, 3, 6, 4, 4}, {1, 0, 2, 9, 8}},
       false},
      {"six columns",
       {{5, 2, 0, 3, 1, 4}, {1, 3, 4, 0, 2, 2}, {0, 1, 2, 5, 3, 1}},
       false},
      // A row holding most of the table: its test walks the rest, mirrored.
      {"a row of most mutants", {{30, 25, 28}, {2, 5, 1}, {0, 3, 0}}, false},
  };
  for (const auto& fc : cases) {
    std::vector<int64_t> cells = flat(fc.rows);
    int32_t r = static_cast<int32_t>(fc.rows.size());
    int32_t c = static_cast<int32_t>(fc.rows[0].size());
    fishertable ft;
    fisherprep(cells.data(), r, c, &ft);
    std::vector<double> all(r);
    fisherall(cells.data(), r, c, all.data());
    int64_t ties = 0;
    for (int32_t i = 0; i < r; i++) {
      brute b = brutefisher(fc.rows, i);
      fisherresult f = fishercat(&ft, i, nullptr);
      ASSERT_EQ(f.status, kFisherDone) << fc.name << " row " << i;
      EXPECT_NEAR(f.p, static_cast<double>(b.p), 1e-13 * b.p + 1e-300)
          << fc.name << " row " << i;
      EXPECT_EQ(all[i], f.p) << fc.name << " row " << i;
      EXPECT_LE(f.p, 1.0);
      // The walk, and the halves at every split, sum the same tables.
      fishertable each = ft;
      for (int32_t way = 1; way <= 2; way++) {
        for (int32_t split = way == 1 ? 0 : 1; split < (way == 1 ? 1 : c);
             split++) {
          each.way = way;
          each.split = split;
          fisherplan pl = fisherplanrow(&each, i, nullptr);
          if (pl.way == 0) continue;                    // a trivial row
          if (way == 2 && pl.split != split) continue;  // an empty column
          fisherresult e = fishercat(&each, i, nullptr);
          ASSERT_EQ(e.status, kFisherDone);
          EXPECT_NEAR(e.p, static_cast<double>(b.p), 1e-13 * b.p + 1e-300)
              << fc.name << " row " << i << " way " << way << " split "
              << split;
        }
      }
      ties += b.ties;
    }
    if (fc.ties) {
      EXPECT_GT(ties, 0) << fc.name;
    }
  }
}

TEST(CategoriesTest, ExactTestOfLopsidedAndTrivialRows) {
  // A row holding every mutant, an empty row, and a table with one
  // non-empty column: one table only, p = 1.
  Rows rows = {{0, 0}, {6, 9}};
  std::vector<int64_t> cells = flat(rows);
  fishertable ft;
  fisherprep(cells.data(), 2, 2, &ft);
  EXPECT_EQ(fishercat(&ft, 0, nullptr).p, 1);
  EXPECT_EQ(fishercat(&ft, 1, nullptr).p, 1);
  Rows one = {{3, 0}, {5, 0}};
  cells = flat(one);
  fisherprep(cells.data(), 2, 2, &ft);
  EXPECT_EQ(fishercat(&ft, 0, nullptr).p, 1);
  // The most extreme table of its margins: only itself and the tables as
  // improbable count. Row (10, 0) against (0, 10): 2 / C(20, 10).
  Rows extreme = {{10, 0}, {0, 10}};
  cells = flat(extreme);
  fisherprep(cells.data(), 2, 2, &ft);
  EXPECT_NEAR(fishercat(&ft, 0, nullptr).p, 2.0 / 184756, 1e-13 * 2 / 184756);
}

// A larger two-column table: the sum over the support in long double from
// lgammal, term by term, with the tie rule on the terms' logs.
TEST(CategoriesTest, ExactTestOfTwoColumnsOnALargeSupport) {
  Rows rows;
  for (int i = 0; i < 40; i++)
    rows.push_back({(i * 37) % 61 + 1, (i * 53) % 47});
  rows.push_back({900, 1100});
  rows.push_back({30, 80});
  std::vector<int64_t> cells = flat(rows);
  int32_t r = static_cast<int32_t>(rows.size());
  fishertable ft;
  fisherprep(cells.data(), r, 2, &ft);
  const int64_t N = ft.total, C0 = ft.colsum[0], C1 = ft.colsum[1];
  auto lf = [](int64_t k) {
    return std::lgamma(static_cast<long double>(k) + 1);
  };
  auto lp = [&](int64_t R, int64_t x) {
    return lf(C0) - lf(x) - lf(C0 - x) + lf(C1) - lf(R - x) - lf(C1 - R + x) -
           (lf(N) - lf(R) - lf(N - R));
  };
  for (int32_t i = 0; i < r; i++) {
    int64_t R = ft.rowsum[i];
    long double lobs = lp(R, rows[i][0]), p = 0;
    for (int64_t x = std::max<int64_t>(0, R - C1); x <= std::min(R, C0); x++) {
      long double l = lp(R, x);
      if (l <= lobs + std::log1p(1e-7L)) p += std::exp(l);
    }
    EXPECT_NEAR(fishercat(&ft, i, nullptr).p, static_cast<double>(p), 1e-11 * p)
        << "row " << i;
  }
}

// Rows of totals in the hundreds over four to six columns, too many tables
// to list: the walk and the halves at every split sum them each its own
// way, and agree.
TEST(CategoriesTest, ExactTestWaysAgreeOnLargerRows) {
  const Rows tables[] = {
      {{60, 40, 30, 70}, {500, 480, 300, 610}, {5, 30, 2, 9}},
      {{30, 22, 41, 17, 25}, {300, 290, 310, 280, 305}, {2, 9, 0, 14, 1}},
      {{12, 20, 9, 15, 11, 18},
       {140, 150, 160, 135, 150, 145},
       {25, 3, 4, 2, 5, 1}},
  };
  for (const auto& rows : tables) {
    std::vector<int64_t> cells = flat(rows);
    int32_t r = static_cast<int32_t>(rows.size());
    int32_t c = static_cast<int32_t>(rows[0].size());
    fishertable ft;
    fisherprep(cells.data(), r, c, &ft);
    // Ways far dearer than the cheapest are left out (minutes each).
    const fisherlimits lim = {int64_t{1} << 28, 0};
    for (int32_t i = 0; i < r; i++) {
      std::vector<double> p;
      for (int32_t split = 0; split < c; split++) {
        ft.way = split == 0 ? 1 : 2;
        ft.split = split;
        if (fisherplanrow(&ft, i, &lim).status != kFisherDone) continue;
        fisherresult h = fishercat(&ft, i, nullptr);
        ASSERT_EQ(h.status, kFisherDone);
        p.push_back(h.p);
        EXPECT_NEAR(h.p, p[0], 1e-12 * p[0])
            << c << " columns, row " << i << ", split " << split;
      }
      EXPECT_GE(p.size(), 2u) << c << " columns, row " << i;
    }
  }
}

// A test over its steps or its bytes is not made, and says which; the
// plan counts it before anything is summed, and a walk whose tails run
// past the steps stops there.
TEST(CategoriesTest, ExactTestStopsAtItsBudgets) {
  Rows rows = {{8, 3, 5, 2, 7}, {2, 9, 4, 6, 1}, {3, 3, 6, 4, 4}};
  std::vector<int64_t> cells = flat(rows);
  fishertable ft;
  fisherprep(cells.data(), 3, 5, &ft);
  fisherresult full = fishercat(&ft, 0, nullptr);
  ASSERT_EQ(full.status, kFisherDone);
  fisherplan pl = fisherplanrow(&ft, 0, nullptr);
  ASSERT_GT(pl.steps, 10);
  ASSERT_GT(pl.bytes, 100);
  fisherlimits few = {pl.steps - 1, 0};
  fisherresult cut = fishercat(&ft, 0, &few);
  EXPECT_EQ(cut.status, kFisherTime);
  EXPECT_EQ(cut.p, 0);
  EXPECT_EQ(fisherplanrow(&ft, 0, &few).status, kFisherTime);
  // Too little room for the set-up; less room than the cheapest way
  // needs: a dearer way that fits, or none.
  fisherlimits none = {0, 16};
  EXPECT_EQ(fisherplanrow(&ft, 0, &none).status, kFisherMemory);
  EXPECT_EQ(fishercat(&ft, 0, &none).status, kFisherMemory);
  fisherlimits less = {0, pl.bytes - 1};
  fisherplan lp = fisherplanrow(&ft, 0, &less);
  if (lp.status == kFisherDone) {
    EXPECT_LE(lp.bytes, pl.bytes - 1);
    EXPECT_GE(lp.steps, pl.steps);
    EXPECT_NEAR(fishercat(&ft, 0, &less).p, full.p, 1e-12 * full.p);
  } else {
    EXPECT_EQ(lp.status, kFisherMemory);
  }
  fisherlimits enough = {std::max(full.steps, pl.steps), pl.bytes};
  fisherresult again = fishercat(&ft, 0, &enough);
  EXPECT_EQ(again.status, kFisherDone);
  EXPECT_EQ(again.p, full.p);
  // The walk's tails are summed past its plan (a row 2.4 standard
  // deviations out, whose tails start some 70 counts either side of the
  // mode): the plan's steps are too few, and the walk stops.
  Rows two = {{2080, 1920}, {20000, 20000}};
  cells = flat(two);
  fishertable walk;
  fisherprep(cells.data(), 2, 2, &walk);
  walk.way = 1;
  fisherplan wp = fisherplanrow(&walk, 0, nullptr);
  fisherresult wr = fishercat(&walk, 0, nullptr);
  ASSERT_EQ(wr.status, kFisherDone);
  ASSERT_GT(wr.steps, wp.steps + 1);
  fisherlimits plan = {wp.steps + 1, 0};
  EXPECT_EQ(fishercat(&walk, 0, &plan).status, kFisherTime);
}

// ---- Holm and Benjamini-Hochberg ----

// Adjusted values computed once with Python's fractions from the
// definitions in stats/categories/padjust.h: ties (0.03 twice), values capped
// at 1.
TEST(CategoriesTest, HolmAndBenjaminiHochbergMatchKnownVectors) {
  struct adjcase {
    std::vector<double> p, holm, bh;
  };
  const adjcase cases[] = {
      {{0.01, 0.04, 0.03, 0.005, 0.2, 0.03, 0.9, 0.045},
       {0.07, 0.18, 0.18, 0.04, 0.4, 0.18, 0.9, 0.18},
       {0.04, 0.06, 0.06, 0.04, 8.0 / 35, 0.06, 0.9, 0.06}},
      {{0.5, 0.6, 0.02, 0.9}, {1, 1, 0.08, 1}, {0.8, 0.8, 0.08, 0.9}},
      {{0.3}, {0.3}, {0.3}},
      {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}},
  };
  for (const auto& ac : cases) {
    int32_t n = static_cast<int32_t>(ac.p.size());
    std::vector<double> h(n), b(n);
    padjustholm(ac.p.data(), n, h.data());
    padjustbh(ac.p.data(), n, b.data());
    for (int32_t i = 0; i < n; i++) {
      EXPECT_NEAR(h[i], ac.holm[i], 1e-15) << i;
      EXPECT_NEAR(b[i], ac.bh[i], 1e-15) << i;
      EXPECT_LE(h[i], 1.0);
    }
    // In place gives the same.
    std::vector<double> q = ac.p;
    padjustholm(q.data(), n, q.data());
    EXPECT_EQ(q, h);
    q = ac.p;
    padjustbh(q.data(), n, q.data());
    EXPECT_EQ(q, b);
  }
}

// ---- the max-T count ----

// A squared residual as an exact fraction: (o N - R C)^2 N / (R C (N - R)
// (N - C)), 0 when the denominator is.
struct frac {
  u128 num, den;
};
frac sqresidual(int64_t o, int64_t R, int64_t C, int64_t N) {
  __int128 d = static_cast<__int128>(o) * N - static_cast<__int128>(R) * C;
  u128 den = static_cast<u128>(R) * C * (N - R) * (N - C);
  if (den == 0) return {0, 1};
  return {static_cast<u128>(d * d) * N, den};
}
bool atleast(frac a, frac b) { return a.num * b.den >= b.num * a.den; }
bool equal(frac a, frac b) { return a.num * b.den == b.num * a.den; }

// Every table with the margins of `rows`, with its weight in the
// permutation model (prod_i R_i! / prod_ij o_ij!, proportional to its
// probability).
void alltables(
    const Rows& rows,
    const std::function<void(const std::vector<int64_t>&, u128)>& f) {
  const size_t r = rows.size(), c = rows[0].size();
  std::vector<int64_t> R(r, 0), C(c, 0);
  for (size_t i = 0; i < r; i++)
    for (size_t j = 0; j < c; j++) {
      R[i] += rows[i][j];
      C[j] += rows[i][j];
    }
  std::vector<int64_t> cells(r * c), rowleft = R, colleft = C;
  std::function<void(size_t, u128)> fill = [&](size_t q, u128 w) {
    if (q == r * c) {
      f(cells, w);
      return;
    }
    size_t i = q / c, j = q % c;
    int64_t lo = 0, hi = std::min(rowleft[i], colleft[j]);
    if (j == c - 1) lo = hi = rowleft[i];  // the row's last cell is set
    if (i == r - 1) lo = hi = colleft[j];  // so is the column's
    if (lo > std::min(rowleft[i], colleft[j])) return;
    for (int64_t v = lo; v <= hi; v++) {
      if (i == r - 1 && j == c - 1 && v != rowleft[i]) return;
      cells[q] = v;
      rowleft[i] -= v;
      colleft[j] -= v;
      // Multinomial of the row, one cell at a time: C(left before, v).
      fill(q + 1, w * choose(rowleft[i] + v, v));
      rowleft[i] += v;
      colleft[j] += v;
    }
  };
  fill(0, 1);
}

struct maxtcase {
  const char* name;
  Rows rows;
  bool ties;  // some other table surely has a largest residual equal to an
              // observed category's
};

// The exact p_maxt of each category from every table and its weight, with
// residuals compared as exact fractions, against the accumulator's ranks of
// the same tables: the weights the ranks put above each category's place
// equal, as integers, the weights of the tables that reach its residual.
TEST(CategoriesTest, MaxTRanksMatchAnExactPermutationEnumeration) {
  const maxtcase cases[] = {
      {"2 x 2", {{3, 1}, {1, 3}}, true},
      {"equal rows", {{3, 1}, {1, 3}, {2, 2}}, true},
      {"two columns", {{2, 0}, {0, 3}, {1, 1}, {3, 1}}, false},
      {"three columns", {{2, 1, 0}, {0, 1, 2}, {1, 1, 1}}, true},
      {"three columns, uneven", {{3, 0, 1}, {1, 2, 0}, {0, 1, 3}}, false},
      {"four columns", {{2, 0, 1, 1}, {0, 2, 1, 0}}, false},
  };
  for (const auto& mc : cases) {
    const int32_t r = static_cast<int32_t>(mc.rows.size());
    const int32_t c = static_cast<int32_t>(mc.rows[0].size());
    std::vector<int64_t> obs = flat(mc.rows);
    std::vector<int64_t> R(r, 0), C(c, 0);
    int64_t N = 0;
    for (int32_t i = 0; i < r; i++)
      for (int32_t j = 0; j < c; j++) {
        R[i] += obs[i * c + j];
        C[j] += obs[i * c + j];
        N += obs[i * c + j];
      }
    // A category's statistic: its first cell (two columns) or its largest.
    auto rowsq = [&](const std::vector<int64_t>& t, int32_t i) {
      frac best = sqresidual(t[i * c], R[i], C[0], N);
      for (int32_t j = 1; j < c && c > 2; j++) {
        frac v = sqresidual(t[i * c + j], R[i], C[j], N);
        if (!atleast(best, v)) best = v;
      }
      return best;
    };
    std::vector<frac> statobs(r);
    for (int32_t i = 0; i < r; i++) statobs[i] = rowsq(obs, i);

    maxtacc acc, plain;
    maxtprep(&acc, obs.data(), r, c, 0);
    maxtprep(&plain, obs.data(), r, c, 1);  // no room: residuals per table
    ASSERT_TRUE(acc.laid);
    ASSERT_FALSE(plain.laid);
    for (int32_t i = 0; i < r; i++) {
      long double s = std::sqrt(static_cast<long double>(statobs[i].num) /
                                static_cast<long double>(statobs[i].den));
      EXPECT_NEAR(acc.stat[i], s, 1e-15 * s + 1e-300) << mc.name << " " << i;
    }

    std::vector<u128> exact(r, 0), byrank(r + 1, 0);
    u128 all = 0;
    int64_t ties = 0, tables = 0;
    alltables(mc.rows, [&](const std::vector<int64_t>& t, u128 w) {
      tables++;
      all += w;
      frac m = rowsq(t, 0);
      for (int32_t i = 1; i < r; i++) {
        frac v = rowsq(t, i);
        if (!atleast(m, v)) m = v;
      }
      for (int32_t i = 0; i < r; i++) {
        if (atleast(m, statobs[i])) exact[i] += w;
        if (equal(m, statobs[i]) && t != obs) ties++;
      }
      int32_t q = maxtrank64(&acc, t.data());
      EXPECT_EQ(q, maxtrankplain(&acc, t.data()));
      EXPECT_EQ(q, maxtrank64(&plain, t.data()));
      byrank[q] += w;
      maxtadd64(&acc, t.data());
    });
    ASSERT_GT(tables, 3) << mc.name;
    EXPECT_EQ(acc.tables, static_cast<uint64_t>(tables));
    for (int32_t i = 0; i < r; i++) {
      u128 above = 0;
      for (int32_t q = acc.pos[i] + 1; q <= r; q++) above += byrank[q];
      EXPECT_TRUE(above == exact[i]) << mc.name << " category " << i;
      EXPECT_GT(exact[i], 0u);  // the observed table itself counts
      EXPECT_LE(maxtcount(&acc, i), acc.tables);
    }
    if (mc.ties) {
      EXPECT_GT(ties, 0) << mc.name;
    }
    // The weights sum to the arrangements of the column labels, N! / prod
    // C_j!: every table was listed once.
    u128 arrangements = 1;
    int64_t placed = 0;
    for (int32_t j = 0; j < c; j++) {
      arrangements *= choose(placed + C[j], C[j]);
      placed += C[j];
    }
    EXPECT_TRUE(all == arrangements) << mc.name;
  }
}

// Random tables with the margins of `cells` (rows x 2): the mutants'
// column labels shuffled.
std::vector<int64_t> randomtable(const std::vector<int64_t>& cells,
                                 int32_t rows, int32_t cols,
                                 std::mt19937_64* g) {
  std::vector<int32_t> labels;
  std::vector<int64_t> R(rows, 0);
  for (int32_t i = 0; i < rows; i++)
    for (int32_t j = 0; j < cols; j++) {
      R[i] += cells[i * cols + j];
      labels.insert(labels.end(), cells[i * cols + j], j);
    }
  std::shuffle(labels.begin(), labels.end(), *g);
  std::vector<int64_t> t(cells.size(), 0);
  size_t at = 0;
  for (int32_t i = 0; i < rows; i++)
    for (int64_t k = 0; k < R[i]; k++) t[i * cols + labels[at++]]++;
  return t;
}

TEST(CategoriesTest, MaxTLookupsMatchResidualsAndAccumulatorsMerge) {
  std::vector<int64_t> two = {12, 3, 0, 5, 7,  7,  1, 0,
                              2,  9, 4, 4, 30, 18, 1, 1};
  std::vector<int64_t> four = {5, 0, 3, 2, 1, 4, 4, 0, 0, 2, 6, 3, 7, 1, 1, 1};
  struct shape {
    std::vector<int64_t>* cells;
    int32_t rows, cols;
  };
  const shape shapes[] = {{&two, 8, 2}, {&four, 4, 4}};
  std::mt19937_64 g(20240611);
  for (const auto& sh : shapes) {
    maxtacc all, a, b, plain;
    maxtprep(&all, sh.cells->data(), sh.rows, sh.cols, 0);
    maxtprep(&a, sh.cells->data(), sh.rows, sh.cols, 0);
    maxtprep(&b, sh.cells->data(), sh.rows, sh.cols, 0);
    maxtprep(&plain, sh.cells->data(), sh.rows, sh.cols, 1);
    // The observed table's own rank reaches every category's place.
    int32_t top = maxtrank64(&all, sh.cells->data());
    for (int32_t i = 0; i < sh.rows; i++) EXPECT_GT(top, all.pos[i]);
    for (int n = 0; n < 4000; n++) {
      std::vector<int64_t> t = randomtable(*sh.cells, sh.rows, sh.cols, &g);
      int32_t q = maxtrank64(&all, t.data());
      ASSERT_EQ(q, maxtrankplain(&all, t.data()));
      std::vector<int32_t> t32(t.begin(), t.end());
      ASSERT_EQ(q, maxtrank32(&all, t32.data()));
      ASSERT_EQ(q, maxtrank32(&plain, t32.data()));
      if (sh.cols == 2) {
        std::vector<int16_t> t16(t.begin(), t.end());
        ASSERT_EQ(q, maxtrank16(&all, t16.data()));
        ASSERT_EQ(q, maxtrank16(&plain, t16.data()));
        maxtadd16(n % 3 ? &a : &b, t16.data());
      } else {
        maxtadd64(n % 3 ? &a : &b, t.data());
      }
      maxtadd64(&all, t.data());
      maxtadd64(&plain, t.data());
    }
    maxtmerge(&a, &b);
    EXPECT_EQ(a.hist, all.hist);
    EXPECT_EQ(a.tables, all.tables);
    EXPECT_EQ(plain.hist, all.hist);
    std::vector<double> p(sh.rows), lo(sh.rows), hi(sh.rows);
    maxtresult(&a, p.data(), lo.data(), hi.data());
    for (int32_t i = 0; i < sh.rows; i++) {
      uint64_t n = 0;
      for (size_t q = all.pos[i] + 1; q < all.hist.size(); q++)
        n += all.hist[q];
      EXPECT_EQ(maxtcount(&a, i), n);
      EXPECT_EQ(p[i], static_cast<double>(static_cast<long double>(n) / 4000));
      EXPECT_LE(lo[i], p[i]);
      EXPECT_GE(hi[i], p[i]);
    }
    // A category of larger residual has a p value no larger.
    for (int32_t i = 0; i < sh.rows; i++)
      for (int32_t k = 0; k < sh.rows; k++)
        if (all.stat[i] > all.stat[k]) {
          EXPECT_LE(p[i], p[k]);
        }
  }
}

TEST(CategoriesTest, MaxTLimitsAreThoseOfTheOverallPValue) {
  std::unique_ptr<Chisq> x(new Chisq());
  const uint32_t sims[] = {1, 7, 1000, 9999, 100000, 4000000000u};
  for (uint32_t n : sims) {
    const uint64_t counts[] = {0, 1, n / 3, n / 2, n - 1, n};
    for (uint64_t k : counts) {
      x->axpval = static_cast<double>(k);
      pvalue(x.get(), n);
      double p, lo, hi;
      maxtlimits(k, n, &p, &lo, &hi);
      EXPECT_EQ(p, x->axrat) << k << " of " << n;
      EXPECT_EQ(lo, x->lowerConfid) << k << " of " << n;
      EXPECT_EQ(hi, x->upperConfid) << k << " of " << n;
    }
  }
  double p = 1, lo = 1, hi = 1;
  maxtlimits(0, 0, &p, &lo, &hi);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
}

// ---- the phase: budgets, workers, progress ----

cattable phasetable(const Rows& rows) {
  cattable ct;
  ct.rows = static_cast<int32_t>(rows.size());
  ct.cols = static_cast<int32_t>(rows[0].size());
  ct.counts = flat(rows);
  for (int32_t i = 0; i < ct.rows; i++)
    ct.labels.push_back("k" + std::to_string(i));
  return ct;
}

class CatPhaseTest : public ScriptedTest {};

// Which tests are made and their p values are the table's alone: the same
// bits on one worker and on four, and a test over a budget named.
TEST_F(CatPhaseTest, TestsAndBudgetsDoNotDependOnTheWorkers) {
  // Six columns of rows in the hundreds: the first two rows' tests cost
  // more than the budget of a test; the others are made.
  Rows rows = {{900, 800, 700, 950, 1000, 850}, {600, 700, 800, 650, 500, 750}};
  for (int i = 0; i < 12; i++)
    rows.push_back({5 + i, 7, 3 + (i * 5) % 9, 6, 2 + i % 4, 8});
  cattable ct = phasetable(rows);
  result one = {}, four = {};
  catfigures(ct, 1, &one);
  catfigures(ct, 4, &four);
  ASSERT_EQ(one.cats.size(), rows.size());
  fishertable ft;
  fisherprep(ct.counts.data(), ct.rows, ct.cols, &ft);
  for (size_t i = 0; i < rows.size(); i++) {
    const catrow& a = one.cats[i];
    const catrow& b = four.cats[i];
    EXPECT_EQ(a.exactwhy, b.exactwhy) << i;
    EXPECT_EQ(std::isnan(a.pexact), std::isnan(b.pexact)) << i;
    if (!std::isnan(a.pexact)) {
      EXPECT_EQ(a.pexact, b.pexact) << i;
      EXPECT_EQ(a.pholm, b.pholm) << i;
      EXPECT_EQ(a.pbh, b.pbh) << i;
      EXPECT_EQ(a.pexact, fishercat(&ft, static_cast<int32_t>(i), nullptr).p);
    }
    if (i < 2) {
      EXPECT_EQ(a.exactwhy, kFisherTime) << i;
      EXPECT_TRUE(std::isnan(a.pexact) && std::isnan(a.pholm) &&
                  std::isnan(a.pbh));
      EXPECT_STREQ(a.why(), "time");
    } else {
      EXPECT_EQ(a.exactwhy, 0) << i;
    }
  }
  // A test whose set-up alone is over the bytes of a test: three columns
  // of a million mutants each, the row and the rest of three million.
  cattable big =
      phasetable({{1000000, 1000000, 1000000}, {1000000, 1000000, 1000001}});
  result r = {};
  catfigures(big, 2, &r);
  for (const catrow& c : r.cats) {
    EXPECT_EQ(c.exactwhy, kFisherMemory);
    EXPECT_STREQ(c.why(), "memory");
    EXPECT_TRUE(std::isnan(c.pexact));
  }
}

// The progress line, by the scripted clock: nothing in the first second,
// then a line as tests end (at most every quarter of a second), erased at
// the end; nothing at all when standard error is no terminal.
TEST_F(CatPhaseTest, ProgressLineAfterASecond) {
  Rows rows;
  for (int i = 0; i < 6; i++) rows.push_back({3 + i, 5, 2 * i + 1});
  cattable ct = phasetable(rows);
  sp.errtty = true;
  // The start, then one reading after each of the six tests.
  sp.monosecs = {0, 0.5, 1.2, 1.3, 1.6, 1.7, 2.5};
  result res = {};
  catfigures(ct, 1, &res);
  EXPECT_EQ(sp.errors,
            "\rmcspectra: categories, 2 of 6 exact tests done, 1 s\x1b[K"
            "\rmcspectra: categories, 4 of 6 exact tests done, 2 s\x1b[K"
            "\rmcspectra: categories, 6 of 6 exact tests done, 2 s\x1b[K"
            "\r\x1b[K");
  sp.errors.clear();
  sp.monosecs = {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.9};
  sp.monosecpos = 0;
  catfigures(ct, 1, &res);
  EXPECT_EQ(sp.errors, "");  // under a second
  sp.errtty = false;
  sp.monosecs = {0, 5, 10, 15, 20, 25, 30};
  sp.monosecpos = 0;
  catfigures(ct, 1, &res);
  EXPECT_EQ(sp.errors, "");
}

}  // namespace
