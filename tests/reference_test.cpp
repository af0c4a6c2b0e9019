// The Monte Carlo loop against a plain rendering of its definition: one
// amrand_ call per label, the pick as the integer part of an extended
// product, the fill label by label, the statistic cell by cell in extended
// precision. The fast loop must give the same arrangements, tables,
// statistics (to the bit) and generator state, pass after pass.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/montecarlo.h"
#include "stats/rng/ranlag.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"
#include "testutil.h"

namespace {

// Where a trace starts: the seed, and optionally the generator moved on to
// its state after `drawn` draws (late in a long run, near the end of the
// closed form's range), and the threshold put exactly on a statistic that
// recurs (the observed table's own, summed as a random table's is), so
// that only the program's own sum can decide those tables.
struct Start {
  int32_t seed;
  int64_t drawn = 0;
  bool tie = false;
};

// c after `drawn` draws: the closed form stepped there in integers.
double lateterm(int64_t drawn) {
  int32_t a = 9485328, b = 0;
  for (int64_t n = 1; n < drawn; n++) {
    a -= kFormStep;
    if (a < 0) a += kFormModulus;
    b += formgrowth(a);
  }
  return formc(a, b);
}

// The start applied to a table whose observed phase has run.
void begin(const Start& s, TestTable* t) {
  amrset_(s.seed);
  if (s.drawn > 0) {
    static int64_t had = -1;
    static double c;
    if (had != s.drawn) c = lateterm(s.drawn), had = s.drawn;
    raset1_.c = c;
    raset1_.drawn = s.drawn;
  }
  if (s.tie) {
    // The observed table, summed column by column over every cell.
    for (int i = 0; i < t->t.rows; i++)
      for (int j = 0; j < 2; j++)
        t->t.itab[i][j] = static_cast<int16_t>(t->t.y[i][j]);
    Chisq probe = t->x;
    countpass(&t->t, &probe);
    t->x.x2min = probe.x2m;
  }
}

struct Trace {
  std::vector<std::vector<int>> labels;  // arrangement after each pass
  std::vector<std::vector<int>> tables;  // column 0, then column 1
  std::vector<uint64_t> stats;           // x2m of each table, as bits
  double counted = 0;
  raset1 after{};
  long exactsums = 0;  // tables only the program's own sum could decide
  long redone = 0;     // draws made again in double for their pick
};

// The definition, on its own copies of the labels.
Trace reference(const std::vector<std::vector<double>>& rows,
                const Start& start, int passes) {
  TestTable t(rows);
  observed(&t.t, &t.x);
  begin(start, &t);
  int nrow = static_cast<int>(rows.size());
  int ntotal = t.t.icol[0] + t.t.icol[1];
  std::vector<int32_t> nvect(ntotal), nn(ntotal);
  for (int i = 0; i < ntotal; i++) nvect[i] = i + 1;
  Trace tr;
  for (int pass = 0; pass < passes; pass++) {
    nn = nvect;
    int32_t ntemp = ntotal;
    for (int i = 0; i < ntotal; i++) {
      double u;
      amrand_(&u);
      int32_t noct =
          static_cast<int32_t>(static_cast<long double>(ntemp) * u + 1.0L);
      nvect[i] = nn[noct - 1];
      nn[noct - 1] = nn[ntemp - 1];
      ntemp--;
    }
    std::vector<std::vector<int>> tab(nrow, std::vector<int>(2, 0));
    int ii = 0;
    for (int i = 0; i < nrow; i++) {
      for (int k = 0; k < t.t.irow[i]; k++) {
        int j = 0;
        while (nvect[ii] > (j == 0 ? t.t.icol[0] : ntotal)) j++;
        ii++;
        tab[i][j]++;
      }
    }
    double x2m = 0;
    for (int j = 0; j < 2; j++) {
      for (int i = 0; i < nrow; i++) {
        double ymij = tab[i][j];
        double ye = static_cast<long double>(ymij) / t.t.e[i][j];
        x2m = x2m + (static_cast<long double>(ye) - 1) * ymij;
      }
    }
    if (x2m >= t.x.x2min) tr.counted += 1;
    tr.labels.emplace_back(nvect.begin(), nvect.end());
    std::vector<int> flat;
    for (int j = 0; j < 2; j++)
      for (int i = 0; i < nrow; i++) flat.push_back(tab[i][j]);
    tr.tables.push_back(flat);
    tr.stats.push_back(bitsof(x2m));
  }
  tr.after = raset1_;
  return tr;
}

// The program's loop: the first table alone, every later one with the
// previous statistic summed alongside, the last statistic after.
Trace program(const std::vector<std::vector<double>>& rows, const Start& start,
              int passes) {
  TestTable t(rows);
  observed(&t.t, &t.x);
  begin(start, &t);
  Trace tr;
  auto keep = [&] {
    tr.labels.emplace_back(a_1.nvect, a_1.nvect + a_1.ntotal);
    std::vector<int> flat;
    for (int j = 0; j < 2; j++)
      for (int i = 0; i < t.t.rows; i++) flat.push_back(t.t.itab[i][j]);
    tr.tables.push_back(flat);
  };
  EXPECT_EQ(rcont(&t.t, &t.w), 0);
  keep();
  for (int pass = 1; pass < passes; pass++) {
    countpass(&t.t, &t.x);  // the table before, by the program's own sum
    EXPECT_EQ(rcont(&t.t, &t.w), 0);
    tr.stats.push_back(bitsof(t.x.x2m));
    keep();
  }
  countpass(&t.t, &t.x);
  tr.stats.push_back(bitsof(t.x.x2m));
  tr.counted = t.x.axpval;
  tr.after = raset1_;
  return tr;
}

// The whole loop as the run frame calls it: each table is seen at the
// start of the next pass and after the last.
Trace loop(const std::vector<std::vector<double>>& rows, const Start& start,
           int passes) {
  TestTable t(rows);
  observed(&t.t, &t.x);
  begin(start, &t);
  struct Seen {
    TestTable* t;
    Trace tr;
    void keep() {
      tr.labels.emplace_back(a_1.nvect, a_1.nvect + a_1.ntotal);
      std::vector<int> flat;
      for (int j = 0; j < 2; j++)
        for (int i = 0; i < t->t.rows; i++) flat.push_back(t->t.itab[i][j]);
      tr.tables.push_back(flat);
    }
  } seen{&t, {}};
  auto onpass = [](void* ctx, uint32_t m) {
    if (m > 1) static_cast<Seen*>(ctx)->keep();
  };
  EXPECT_EQ(montecarlo(&t.t, &t.x, &t.w, passes, onpass, &seen), 0);
  seen.keep();
  seen.tr.counted = t.x.axpval;
  seen.tr.after = raset1_;
  seen.tr.exactsums = t.x.fast.exact;
  seen.tr.redone = t.w.rc_redone;
  return seen.tr;
}

std::vector<std::vector<double>> spread(int nrow, int mutants, uint32_t s) {
  std::vector<std::vector<double>> rows(nrow, std::vector<double>(2, 0));
  for (int i = 0; i < nrow; i++) rows[i][i % 2] = 1;
  for (int k = nrow; k < mutants; k++) {
    s = s * 1664525u + 1013904223u;
    double f = (s >> 8) / 16777216.0;
    rows[static_cast<int>(f * f * nrow)][k % 2] += 1;
  }
  return rows;
}

TEST(ReferenceTest, FastLoopEqualsTheDefinition) {
  struct {
    std::vector<std::vector<double>> rows;
    Start start;
    int passes;
  } cases[] = {
      {{{4, 1}, {3, 5}}, {0}, 300},
      {{{3, 0}, {0, 2}}, {1573039}, 200},
      {spread(50, 1000, 1), {786520}, 60},
      {spread(170, 1000, 2), {12}, 40},
      {spread(7, 997, 3), {99999}, 40},
      {spread(600, 1000, 4), {5}, 20},  // more cells than labels
      {spread(13, 60, 5), {31337}, 400},
      // Late in a long run, passes on both sides of the end of the closed
      // form's first range: picks near whole numbers are frequent there.
      {spread(50, 1000, 6), {4242, kFormFirstRange - 150 * 1000}, 300},
      {{{4, 1}, {3, 5}}, {0, 0, true}, 400},  // a threshold on a tie
      {spread(7, 40, 7), {77, 0, true}, 600},
  };
  const struct {
    Drawing d;
    const char* name;
  } drawings[] = {{kDrawPlain, "baseline drawing"},
                  {kDrawSSE41, "SSE4.1 drawing"},
                  {kDrawFMA, "FMA drawing"}};
  for (const auto& dr : drawings) {
    if (!usedrawing(dr.d)) continue;  // not on this processor
    for (const auto& c : cases) {
      mcreset();
      Trace want = reference(c.rows, c.start, c.passes);
      mcreset();
      Trace got = program(c.rows, c.start, c.passes);
      SCOPED_TRACE(dr.name);
      ASSERT_EQ(got.labels, want.labels) << c.rows.size() << " rows";
      ASSERT_EQ(got.tables, want.tables) << c.rows.size() << " rows";
      ASSERT_EQ(got.stats, want.stats) << c.rows.size() << " rows";
      EXPECT_EQ(got.counted, want.counted);
      EXPECT_EQ(std::memcmp(got.after.u, want.after.u, sizeof want.after.u), 0);
      EXPECT_EQ(bitsof(got.after.c), bitsof(want.after.c));
      EXPECT_EQ(got.after.i97, want.after.i97);
      EXPECT_EQ(got.after.j97, want.after.j97);
      mcreset();
      Trace whole = loop(c.rows, c.start, c.passes);
      ASSERT_EQ(whole.labels, want.labels) << c.rows.size() << " rows";
      ASSERT_EQ(whole.tables, want.tables) << c.rows.size() << " rows";
      EXPECT_EQ(whole.counted, want.counted);
      EXPECT_EQ(std::memcmp(whole.after.u, want.after.u, sizeof want.after.u),
                0);
      EXPECT_EQ(bitsof(whole.after.c), bitsof(want.after.c));
      // The cases were made to reach the rare paths: see that they did.
      if (c.start.tie) {
        EXPECT_GT(whole.exactsums, 0) << c.rows.size() << " rows";
      }
      if (c.start.drawn > 0 && dr.d == kDrawFMA) {
        EXPECT_GT(whole.redone, 0);
      }
    }
  }
}

}  // namespace
