// The Monte Carlo on worker threads against the serial loop: the same
// tables in the same order, the same count, and the generator, labels and
// statistic left as the serial loop leaves them, for every count of
// workers, seed, count of iterations, table and drawing.
#include "stats/montecarlo/mcparallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/errcodes.h"
#include "stats/montecarlo/montecarlo.h"
#include "stats/rng/ranjump.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"
#include "testutil.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// Rows of 1 mutant and more, dealt by a fixed congruential sequence.
Rows spread(int nrow, int mutants, uint32_t s) {
  Rows rows(nrow, std::vector<double>(2, 0));
  for (int i = 0; i < nrow; i++) rows[i][i % 2] = 1;
  for (int k = nrow; k < mutants; k++) {
    s = s * 1664525u + 1013904223u;
    double f = (s >> 8) / 16777216.0;
    rows[static_cast<int>(f * f * nrow)][k % 2] += 1;
  }
  return rows;
}

// A table's cells in one number (FNV-1a over them).
uint64_t hashof(const int16_t* cells, int n) {
  uint64_t h = 14695981039346656037u;
  for (int i = 0; i < n; i++) {
    h ^= static_cast<uint16_t>(cells[i]);
    h *= 1099511628211u;
  }
  return h;
}

// What a run shows and leaves: each table as the watcher sees it (its
// statistic's bits and its cells, sorted), and the state after.
struct Outcome {
  std::vector<uint64_t> stats;
  std::vector<uint64_t> cells;
  std::vector<uint32_t> passes;  // onpass's m, call by call
  double counted = 0;
  uint64_t x2m = 0;
  long exact = 0;
  std::vector<int32_t> labels;
  std::vector<int16_t> last;  // the last table's cells
  raset1 after{};
};

// Each worker's tables apart.
struct Seen {
  int rows;
  std::vector<std::vector<uint64_t>> stats;
  std::vector<std::vector<uint64_t>> cells;
  std::vector<uint32_t> passes;
  static void table(void* ctx, int worker, const Table* t, double x2m) {
    Seen* s = static_cast<Seen*>(ctx);
    ASSERT_LT(static_cast<size_t>(worker), s->stats.size());
    s->stats[worker].push_back(bitsof(x2m));
    s->cells[worker].push_back(hashof(t->itab[0], 2 * s->rows));
  }
  static void pass(void* ctx, uint32_t m) {
    static_cast<Seen*>(ctx)->passes.push_back(m);
  }
};

// workers 0: the serial loop.
Outcome runit(const Rows& rows, int32_t seed, int64_t drawn, uint32_t sims,
              int workers, uint32_t minblock) {
  mcreset();
  TestTable t(rows);
  observed(&t.t, &t.x);
  amrset_(seed);
  amjump(&raset1_, drawn);
  Seen seen{t.t.rows, {}, {}, {}};
  const int slots = workers > 0 ? workers : 1;
  seen.stats.resize(slots);
  seen.cells.resize(slots);
  mcwatch watch{Seen::table, &seen};
  int16_t code = workers == 0 ? montecarlo(&t.t, &t.x, &t.w, sims, Seen::pass,
                                           &seen, &watch)
                              : mcparallel(&t.t, &t.x, &t.w, sims, workers,
                                           Seen::pass, &seen, &watch, minblock);
  EXPECT_EQ(code, E_OK);
  // The workers take blocks in turn: each table once, in some order.
  Outcome o;
  std::vector<std::pair<uint64_t, uint64_t>> tables;
  for (int k = 0; k < slots; k++) {
    for (size_t i = 0; i < seen.stats[k].size(); i++)
      tables.emplace_back(seen.stats[k][i], seen.cells[k][i]);
  }
  std::sort(tables.begin(), tables.end());
  for (const auto& p : tables) {
    o.stats.push_back(p.first);
    o.cells.push_back(p.second);
  }
  o.passes = seen.passes;
  o.counted = t.x.axpval;
  o.x2m = bitsof(t.x.x2m);
  o.exact = t.x.fast.exact;
  o.labels.assign(a_1.nvect, a_1.nvect + a_1.ntotal);
  o.last.assign(t.t.itab[0], t.t.itab[0] + 2 * t.t.rows);
  o.after = raset1_;
  return o;
}

void expectsame(const Outcome& got, const Outcome& want) {
  ASSERT_EQ(got.stats.size(), want.stats.size());
  EXPECT_TRUE(got.stats == want.stats);
  EXPECT_TRUE(got.cells == want.cells);
  EXPECT_EQ(got.passes, want.passes);
  EXPECT_EQ(got.counted, want.counted);
  EXPECT_EQ(got.x2m, want.x2m);
  EXPECT_EQ(got.exact, want.exact);
  EXPECT_EQ(got.labels, want.labels);
  EXPECT_EQ(got.last, want.last);
  EXPECT_EQ(std::memcmp(got.after.u, want.after.u, sizeof want.after.u), 0);
  EXPECT_EQ(bitsof(got.after.c), bitsof(want.after.c));
  EXPECT_EQ(got.after.i97, want.after.i97);
  EXPECT_EQ(got.after.j97, want.after.j97);
  EXPECT_EQ(got.after.drawn, want.after.drawn);
}

class McparallelTest : public ScriptedTest {};

TEST_F(McparallelTest, EveryCountOfWorkersGivesTheSerialRun) {
  const Rows two = {{40, 25}, {30, 55}};
  const Rows wide = spread(170, 1000, 2);
  const Rows fifty = spread(50, 997, 3);
  // A counted share far from 0 and 1 on the two-row table (its chi-square
  // is about 10, many tables reach it) and on the spread ones.
  const struct {
    const Rows* rows;
    int32_t seed;
    int64_t drawn;  // the generator moved on before the run
    uint32_t sims;
    uint32_t minblock;
  } cases[] = {
      {&two, 0, 0, 0, 1},
      {&two, 0, 0, 1, 1},
      {&two, 942377567, 0, 5, 1},  // fewer passes than workers
      {&two, 0, 0, 65535, kMcMinBlock},
      {&wide, 942377567, 0, 65535, kMcMinBlock},
      {&wide, 0, 0, 7, 1},
      {&fifty, 31337, 0, 4099, 1},
      // Blocks on both sides of the end of the first range of B.
      {&fifty, 4242, kFormFirstRange - 997 * 2000, 4000, 1},
      {&two, 1, 0, 1000000, kMcMinBlock},
  };
  const struct {
    Drawing d;
    const char* name;
  } drawings[] = {{kDrawPlain, "baseline drawing"},
                  {kDrawSSE41, "SSE4.1 drawing"},
                  {kDrawFMA, "FMA drawing"}};
  const int workers[] = {1, 2, 3, 7, 16};
  for (const auto& dr : drawings) {
    if (!usedrawing(dr.d)) continue;  // not on this processor
    for (const auto& c : cases) {
      // The long run once, with the fastest drawing.
      if (c.sims >= 1000000 && dr.d != bestdrawing()) continue;
      Outcome want = runit(*c.rows, c.seed, c.drawn, c.sims, 0, 1);
      for (int k : workers) {
        SCOPED_TRACE(testing::Message()
                     << dr.name << ", " << c.rows->size() << " rows, seed "
                     << c.seed << ", " << c.sims << " iterations, " << k
                     << " workers");
        usedrawing(dr.d);
        Outcome got = runit(*c.rows, c.seed, c.drawn, c.sims, k, c.minblock);
        expectsame(got, want);
        ASSERT_FALSE(HasFailure());
      }
    }
  }
  usedrawing(bestdrawing());
}

// The state left behind is the serial loop's: a run after it gives the
// same tables (its scratch's look-ahead is not taken for the next pass's).
TEST_F(McparallelTest, ARunAfterwardsGoesOnAsAfterTheSerialLoop) {
  const Rows rows = spread(30, 400, 9);
  double counts[2];
  std::vector<int32_t> labels[2];
  raset1 after[2];
  for (int way = 0; way < 2; way++) {
    mcreset();
    TestTable t(rows);
    observed(&t.t, &t.x);
    amrset_(777);
    ASSERT_EQ(way == 0 ? montecarlo(&t.t, &t.x, &t.w, 3000, nullptr, nullptr)
                       : mcparallel(&t.t, &t.x, &t.w, 3000, 4, nullptr, nullptr,
                                    nullptr, 1),
              E_OK);
    ASSERT_EQ(montecarlo(&t.t, &t.x, &t.w, 2000, nullptr, nullptr), E_OK);
    counts[way] = t.x.axpval;
    labels[way].assign(a_1.nvect, a_1.nvect + a_1.ntotal);
    after[way] = raset1_;
  }
  EXPECT_EQ(counts[1], counts[0]);
  EXPECT_GT(counts[0], 0);
  EXPECT_EQ(labels[1], labels[0]);
  EXPECT_EQ(bitsof(after[1].c), bitsof(after[0].c));
  EXPECT_EQ(std::memcmp(after[1].u, after[0].u, sizeof after[0].u), 0);
}

// A table the drawing refuses fails at the first table, nothing counted,
// with montecarlo's code.
TEST_F(McparallelTest, TheFirstTablesFailureIsMontecarlos) {
  const Rows rows = {{3, 0}, {0, 0}, {2, 2}};
  for (int way = 0; way < 2; way++) {
    mcreset();
    TestTable t(rows);
    observed(&t.t, &t.x);
    amrset_(5);
    int16_t code = way == 0
                       ? montecarlo(&t.t, &t.x, &t.w, 5000, nullptr, nullptr)
                       : mcparallel(&t.t, &t.x, &t.w, 5000, 4, nullptr, nullptr,
                                    nullptr, 1);
    EXPECT_EQ(code, E_ROWTOTAL);
    EXPECT_EQ(t.x.axpval, 0);
  }
}

}  // namespace
