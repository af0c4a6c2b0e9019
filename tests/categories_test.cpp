// The per-category figures: residuals and expected counts, the exact test
// of each category against the rest, the multiple-testing adjustments and
// the max-T count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "stats/categories.h"
#include "stats/fisher.h"
#include "stats/padjust.h"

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
  long double p;  // the exact p value
  int64_t tables; // 2 x c tables with the margins
  int64_t ties;   // of them, other than the observed, as probable as it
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
      fisherresult f = fishercat(&ft, i, 0);
      ASSERT_TRUE(f.done) << fc.name << " row " << i;
      EXPECT_NEAR(f.p, static_cast<double>(b.p), 1e-13 * b.p + 1e-300)
          << fc.name << " row " << i;
      EXPECT_EQ(all[i], f.p) << fc.name << " row " << i;
      EXPECT_LE(f.p, 1.0);
      if (c > 2 && b.tables > 200) {
        EXPECT_LT(f.nodes, b.tables) << fc.name << " row " << i;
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
  EXPECT_EQ(fishercat(&ft, 0, 0).p, 1);
  EXPECT_EQ(fishercat(&ft, 1, 0).p, 1);
  Rows one = {{3, 0}, {5, 0}};
  cells = flat(one);
  fisherprep(cells.data(), 2, 2, &ft);
  EXPECT_EQ(fishercat(&ft, 0, 0).p, 1);
  // The most extreme table of its margins: only itself and the tables as
  // improbable count. Row (10, 0) against (0, 10): 2 / C(20, 10).
  Rows extreme = {{10, 0}, {0, 10}};
  cells = flat(extreme);
  fisherprep(cells.data(), 2, 2, &ft);
  EXPECT_NEAR(fishercat(&ft, 0, 0).p, 2.0 / 184756, 1e-13 * 2 / 184756);
}

// A larger two-column table: the sum over the support in long double from
// lgammal, term by term, with the tie rule on the terms' logs.
TEST(CategoriesTest, ExactTestOfTwoColumnsOnALargeSupport) {
  Rows rows;
  for (int i = 0; i < 40; i++) rows.push_back({(i * 37) % 61 + 1, (i * 53) % 47});
  rows.push_back({900, 1100});
  rows.push_back({30, 80});
  std::vector<int64_t> cells = flat(rows);
  int32_t r = static_cast<int32_t>(rows.size());
  fishertable ft;
  fisherprep(cells.data(), r, 2, &ft);
  const int64_t N = ft.total, C0 = ft.colsum[0], C1 = ft.colsum[1];
  auto lf = [](int64_t k) { return std::lgamma(static_cast<long double>(k) + 1); };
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
    EXPECT_NEAR(fishercat(&ft, i, 0).p, static_cast<double>(p), 1e-11 * p)
        << "row " << i;
  }
}

TEST(CategoriesTest, ExactTestStopsAtItsNodeBudget) {
  Rows rows = {{8, 3, 5, 2, 7}, {2, 9, 4, 6, 1}, {3, 3, 6, 4, 4}};
  std::vector<int64_t> cells = flat(rows);
  fishertable ft;
  fisherprep(cells.data(), 3, 5, &ft);
  fisherresult full = fishercat(&ft, 0, 0);
  ASSERT_TRUE(full.done);
  ASSERT_GT(full.nodes, 10);
  fisherresult cut = fishercat(&ft, 0, 10);
  EXPECT_FALSE(cut.done);
  EXPECT_EQ(cut.p, 0);
  fisherresult enough = fishercat(&ft, 0, full.nodes);
  EXPECT_TRUE(enough.done);
  EXPECT_EQ(enough.p, full.p);
}

// ---- Holm and Benjamini-Hochberg ----

// Adjusted values computed once with Python's fractions from the
// definitions in stats/padjust.h: ties (0.03 twice), values capped at 1.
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

}  // namespace
