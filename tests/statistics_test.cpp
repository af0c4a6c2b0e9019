// G and the cosine distance as the drivers take them: their values
// against hand and independent computations, and their fast paths against
// their plain definitions, bit for bit, over many drawn tables.
#include "stats/montecarlo/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/wide.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"
#include "testutil.h"

namespace {

using Rows = std::vector<std::vector<double>>;

bool samebits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class StatisticsTest : public ScriptedTest {};

// The observed values. G by Python 3.11: 2 * sum(o * math.log(o * N /
// (R * C))) over the nonzero cells. The cosine distances by hand: columns
// (5, 2, 3, 0) and (1, 6, 3, 4) have a.b = 26, |a|^2 = 38, |b|^2 = 62; the
// 3 x 3 table's pairs have (a.b, |a|^2, |b|^2) = (3, 17, 13), (6, 17, 30)
// and (16, 13, 30), whose distances are averaged.
TEST_F(StatisticsTest, ObservedValuesAreTheDefinitions) {
  const Rows rows = {{5, 1}, {2, 6}, {3, 3}, {0, 4}};
  const int64_t wide2[] = {5, 1, 2, 6, 3, 3, 0, 4};
  const int64_t wide3[] = {4, 0, 1, 1, 3, 2, 0, 2, 5};
  const double g2 = 9.879413780577302, g3 = 13.076910716638846;
  const double c2 = 1 - 26 / std::sqrt(38.0 * 62.0);
  const double c3 = ((1 - 3 / std::sqrt(221.0)) + (1 - 6 / std::sqrt(510.0)) +
                     (1 - 16 / std::sqrt(390.0))) /
                    3;
  for (const mcstatistic* s : {&kLikelihood, &kCosine}) {
    TestTable t(rows);
    s->observed(&t.t, &t.x);
    EXPECT_EQ(t.x.stat, s);
    const double want = s == &kLikelihood ? g2 : c2;
    EXPECT_NEAR(t.x.x2, want, 1e-13 * want) << s->name;
    EXPECT_NEAR(t.x.x2min, want * (1 - 1e-9), 1e-13 * want) << s->name;
    // The tables of any size, from the same counts, and of three spectra.
    widetable w2, w3;
    w2.stat = w3.stat = s;
    ASSERT_EQ(widebuild(&w2, wide2, 4, 2), kWideOK);
    ASSERT_EQ(widebuild(&w3, wide3, 3, 3), kWideOK);
    EXPECT_NEAR(w2.x2, want, 1e-13 * want) << s->name;
    const double want3 = s == &kLikelihood ? g3 : c3;
    EXPECT_NEAR(w3.x2, want3, 1e-13 * want3) << s->name;
    // The cosine's sums are whole numbers: both paths give one value.
    if (s == &kCosine) {
      EXPECT_TRUE(samebits(w2.x2, t.x.x2));
    }
  }
  // A table whose spectra are the same has G and distance 0 (within
  // rounding), and every table counts.
  for (const mcstatistic* s : {&kLikelihood, &kCosine}) {
    TestTable t({{2, 4}, {3, 6}, {1, 2}});
    s->observed(&t.t, &t.x);
    EXPECT_NEAR(t.x.x2, 0, 1e-15) << s->name;
  }
}

// The classic tables: count (the fast path) against plaincount (the
// definition) on the same drawn tables, value and count, for tables with
// and without empty cells, small and near the program's 1000 mutants.
TEST_F(StatisticsTest, ClassicFastPathsAreThePlainDefinitionsBitForBit) {
  const std::vector<Rows> tables = {
      {{5, 1}, {2, 6}, {3, 3}, {0, 4}},
      {{1, 0}, {0, 1}, {7, 2}, {1, 1}, {0, 9}, {4, 4}},
      {{110, 90}, {70, 80}, {180, 170}, {35, 35}, {100, 120}},
  };
  for (const mcstatistic* s : {&kLikelihood, &kCosine}) {
    for (const Rows& rows : tables) {
      mcreset();
      TestTable t(rows);
      s->observed(&t.t, &t.x);
      std::unique_ptr<Chisq> plain(new Chisq(t.x)), fast(new Chisq(t.x));
      amrset_(2024);
      long differ = 0;
      for (int m = 0; m < 4000; m++) {
        ASSERT_EQ(rcont(&t.t, &t.w), 0);
        s->plaincount(&t.t, plain.get());
        s->count(&t.t, fast.get());
        differ += !samebits(plain->x2m, fast->x2m);
      }
      EXPECT_EQ(differ, 0) << s->name;
      EXPECT_EQ(plain->axpval, fast->axpval) << s->name;
      // Neither all nor none counted: the comparison was put to work.
      EXPECT_GT(fast->axpval, 0) << s->name << " " << rows.size();
      EXPECT_LT(fast->axpval, 4000) << s->name << " " << rows.size();
    }
  }
}

// The tables of any size: widevalues() against widevalue() on tables
// drawn by both samplers, of two and of several spectra, with counts
// small and large.
TEST_F(StatisticsTest, WideBatchesAreOneTableAtATimeBitForBit) {
  struct shape {
    int32_t rows, cols;
    std::vector<int64_t> counts;
  };
  const std::vector<shape> shapes = {
      {3, 2, {12, 3, 540, 520, 20, 15}},
      {2, 2, {5000, 4000, 3000, 6000}},  // counts past G's table of logs
      {4, 3, {3, 0, 1, 1, 3, 1, 0, 1, 4, 2, 1, 0}},
      {5, 6, {9, 3, 0, 2,  8,  1,  4, 4, 4, 4, 4, 4, 0, 1, 0,
              7, 2, 3, 30, 20, 10, 5, 0, 2, 1, 1, 1, 1, 1, 90}},
  };
  for (const mcstatistic* s : {&kLikelihood, &kCosine}) {
    for (const shape& sh : shapes) {
      for (widesampler sampler : {kWideShuffle, kWidePatefield}) {
        widetable t;
        t.stat = s;
        ASSERT_EQ(widebuild(&t, sh.counts.data(), sh.rows, sh.cols), kWideOK);
        t.sampler = sampler;
        widestate st;
        widestart(&t, &st);
        amrset_(77);
        const int64_t rc = static_cast<int64_t>(sh.rows) * sh.cols;
        std::vector<int32_t> cells;
        for (int m = 0; m < 600; m++) {
          widedraw(&t, &st);
          cells.insert(cells.end(), st.cells.begin(), st.cells.end());
        }
        std::vector<double> values(600);
        s->widevalues(&t, cells.data(), 600, values.data());
        int differ = 0;
        for (int m = 0; m < 600; m++) {
          differ += !samebits(values[m], s->widevalue(&t, &cells[m * rc]));
        }
        EXPECT_EQ(differ, 0) << s->name << " " << sh.rows << "x" << sh.cols;
      }
    }
  }
}

TEST_F(StatisticsTest, TheNamesThatOptionTakes) {
  for (const char* name : {"chisq", "g", "cosine"}) {
    const mcstatistic* s = statisticnamed(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_STREQ(statistickey(s), name);
  }
  EXPECT_EQ(statisticnamed("chisq"), &kPearson);
  for (const char* name : {"G", "", "chi", "cosine "}) {
    EXPECT_EQ(statisticnamed(name), nullptr) << name;
  }
  EXPECT_STREQ(statistickey(nullptr), "chisq");
}

}  // namespace
