// The drivers count by the statistic they are given, not by Pearson's
// built in: a statistic of the test's own (the largest cell of the first
// column, or of the whole table), filled into the record as a new
// statistic would be, against the same tables drawn and counted by hand
// on one core, for the serial loop and for the workers.
#include "stats/montecarlo/statistic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/mcparallel.h"
#include "stats/montecarlo/montecarlo.h"
#include "stats/montecarlo/wide.h"
#include "stats/montecarlo/widejobs.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"
#include "testutil.h"

namespace {

double largestfirst(const Table* t) {
  int v = 0;
  for (size_t i = 0; i < t->rows; i++) v = std::max<int>(v, t->itab[i][0]);
  return v;
}

void countlargest(const Table* t, Chisq* x) {
  x->x2m = largestfirst(t);
  if (x->x2m >= x->x2min) x->axpval += 1;
}

double widelargest(const widetable* t, const int32_t* cells) {
  return *std::max_element(cells,
                           cells + static_cast<int64_t>(t->rows) * t->cols);
}

void widelargests(const widetable* t, const int32_t* cells, int32_t tables,
                  double* values) {
  const int64_t n = static_cast<int64_t>(t->rows) * t->cols;
  for (int32_t k = 0; k < tables; k++)
    values[k] = widelargest(t, cells + k * n);
}

// Pearson's observed() lays out the totals; the value and threshold are
// the test statistic's.
const mcstatistic kLargest = {"largest cell", nullptr,     countlargest,
                              countlargest,   widelargest, widelargests};

using Rows = std::vector<std::vector<double>>;

const Rows kRows = {{3, 1}, {2, 4}, {5, 0}, {1, 1}, {0, 6}, {4, 3}, {2, 2}};

// The observed table's largest first cell is 5: tables whose largest
// first cell reaches 4 count.
void observelargest(TestTable* t) {
  observed(&t->t, &t->x);
  t->x.stat = &kLargest;
  t->x.x2 = 4;
  t->x.x2min = 4;
}

class StatisticTest : public ScriptedTest {};

TEST_F(StatisticTest, TheClassicDriversCountByTheStatisticGiven) {
  const uint32_t sims = 3000;
  // By hand: the tables of the serial loop, counted by the definition.
  double want = 0;
  {
    mcreset();
    TestTable t(kRows);
    observelargest(&t);
    amrset_(4711);
    for (uint32_t m = 0; m < sims; m++) {
      ASSERT_EQ(rcont(&t.t, &t.w), 0);
      want += largestfirst(&t.t) >= 4;
    }
  }
  ASSERT_GT(want, 0);
  ASSERT_LT(want, sims);
  for (int workers : {0, 1, 3}) {
    mcreset();
    TestTable t(kRows);
    observelargest(&t);
    amrset_(4711);
    ASSERT_EQ(workers == 0
                  ? montecarlo(&t.t, &t.x, &t.w, sims, nullptr, nullptr)
                  : mcparallel(&t.t, &t.x, &t.w, sims, workers, nullptr,
                               nullptr, nullptr, 16),
              0);
    EXPECT_EQ(t.x.axpval, want) << workers << " workers";
    // A table's value is the statistic's too: the last table's.
    EXPECT_EQ(t.x.x2m, largestfirst(&t.t)) << workers << " workers";
  }
}

TEST_F(StatisticTest, TheWideDriversCountByTheStatisticGiven) {
  const int64_t counts[] = {3, 1, 7, 2, 4, 0, 5, 0, 2, 1, 1, 9, 0, 6, 3};
  for (widesampler sampler : {kWideShuffle, kWidePatefield}) {
    widetable t;
    ASSERT_EQ(widebuild(&t, counts, 5, 3), kWideOK);
    t.sampler = sampler;
    t.stat = &kLargest;
    t.x2min = 6;
    const uint64_t iterations = 2000;
    // By hand, from the serial loop's sampler.
    uint64_t want = 0;
    {
      widestate s;
      widestart(&t, &s);
      amrset_(99);
      for (uint64_t m = 0; m < iterations; m++) {
        widedraw(&t, &s);
        want += widelargest(&t, s.cells.data()) >= 6;
      }
    }
    ASSERT_GT(want, 0u);
    ASSERT_LT(want, iterations);
    amrset_(99);
    EXPECT_EQ(widemc(&t, iterations, nullptr, nullptr, nullptr), want);
    for (int workers : {2, 5}) {
      amrset_(99);
      EXPECT_EQ(
          widemcjobs(&t, iterations, workers, nullptr, nullptr, nullptr, 7),
          want)
          << workers << " workers, sampler " << sampler;
    }
  }
}

}  // namespace
