// The wide Monte Carlo on worker threads (stats/montecarlo/widejobs.h) against
// the loop of one core (widemc): the same count, the same tables (each worker's
// in order, together each table of the run once), the same statistics,
// the progress calls in order on the calling thread and the generator left
// as one core leaves it, for both samplers, counts of workers from 1 to 16,
// counts of tables from 0 to a few thousand and seeds at both ends.
#include "stats/montecarlo/widejobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "stats/montecarlo/wide.h"
#include "stats/rng/ranmar.h"

namespace {

using Cells = std::vector<int32_t>;

// rows x cols counts from a fixed congruential sequence, 1 + up to
// spread - 1 a cell.
widetable maketable(int32_t rows, int32_t cols, uint32_t spread,
                    widesampler sampler) {
  std::vector<int64_t> counts(static_cast<size_t>(rows) * cols);
  uint32_t s = 12345u + rows * 7u + cols;
  for (int64_t& c : counts) {
    s = s * 1664525u + 1013904223u;
    c = 1 + (s >> 8) % spread;
  }
  widetable t;
  EXPECT_EQ(widebuild(&t, counts.data(), rows, cols), kWideOK);
  EXPECT_EQ(t.sampler, sampler) << rows << " x " << cols;
  return t;
}

uint64_t bitsof(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// One core's run: every table and its statistic, in order.
struct Serial {
  size_t width = 0;  // cells a table
  std::vector<Cells> tables;
  std::vector<uint64_t> x2;
  uint64_t count = 0;
  raset1 after{};
  static void table(void* ctx, const int32_t* cells, double x2) {
    Serial* s = static_cast<Serial*>(ctx);
    s->x2.push_back(bitsof(x2));
    s->tables.emplace_back(cells, cells + s->width);
  }
};

// The workers' runs: each worker's tables apart, the progress calls.
struct Seen {
  size_t width;
  std::vector<std::vector<Cells>> tables;
  std::vector<std::vector<uint64_t>> x2;
  std::vector<std::atomic<int>> busy;  // a worker's call under way
  bool overlapped = false, badworker = false, offthread = false;
  std::vector<uint64_t> passes;
  std::thread::id caller;
  Seen(size_t w, int workers)
      : width(w), tables(workers), x2(workers), busy(workers) {}
  static void table(void* ctx, int worker, const int32_t* cells, double x2) {
    Seen* s = static_cast<Seen*>(ctx);
    if (worker < 0 || static_cast<size_t>(worker) >= s->tables.size()) {
      s->badworker = true;
      return;
    }
    if (s->busy[worker].exchange(1) != 0) s->overlapped = true;
    s->tables[worker].emplace_back(cells, cells + s->width);
    s->x2[worker].push_back(bitsof(x2));
    s->busy[worker].store(0);
  }
  static void pass(void* ctx, uint64_t m) {
    Seen* s = static_cast<Seen*>(ctx);
    if (std::this_thread::get_id() != s->caller) s->offthread = true;
    s->passes.push_back(m);
  }
};

Serial serialrun(const widetable& t, int32_t seed, uint64_t iterations) {
  Serial s;
  s.width = static_cast<size_t>(t.rows) * t.cols;
  amrset_(seed);
  s.count = widemc(&t, iterations, Serial::table, nullptr, &s);
  s.after = raset1_;
  return s;
}

void expectsamegenerator(const raset1& got, const raset1& want) {
  EXPECT_EQ(std::memcmp(got.u, want.u, sizeof got.u), 0);
  EXPECT_EQ(bitsof(got.c), bitsof(want.c));
  EXPECT_EQ(got.i97, want.i97);
  EXPECT_EQ(got.j97, want.j97);
  EXPECT_EQ(got.drawn, want.drawn);
}

// The workers' run against one core's.
void expectsame(const widetable& t, int32_t seed, uint64_t iterations,
                int workers, uint64_t minblock, const Serial& want) {
  SCOPED_TRACE(testing::Message()
               << t.rows << " x " << t.cols << ", sampler " << t.sampler
               << ", seed " << seed << ", " << iterations << " tables, "
               << workers << " workers, minblock " << minblock);
  Seen seen(static_cast<size_t>(t.rows) * t.cols, workers > 1 ? workers : 1);
  seen.caller = std::this_thread::get_id();
  amrset_(seed);
  uint64_t count = widemcjobs(&t, iterations, workers, Seen::table, Seen::pass,
                              &seen, minblock);
  EXPECT_EQ(count, want.count);
  expectsamegenerator(raset1_, want.after);
  EXPECT_FALSE(seen.badworker);
  EXPECT_FALSE(seen.overlapped);
  EXPECT_FALSE(seen.offthread);
  ASSERT_EQ(seen.passes.size(), iterations);
  for (uint64_t m = 0; m < iterations; m++) ASSERT_EQ(seen.passes[m], m + 1);
  // Each worker's tables are one core's, in order; together every one
  // once (the fixtures' tables are all different, so a table names its
  // place in the run).
  std::map<Cells, size_t> place;
  for (size_t k = 0; k < want.tables.size(); k++) place[want.tables[k]] = k;
  ASSERT_EQ(place.size(), want.tables.size()) << "a fixture repeats a table";
  std::vector<int> drawn(want.tables.size(), 0);
  for (size_t w = 0; w < seen.tables.size(); w++) {
    size_t last = 0;
    for (size_t i = 0; i < seen.tables[w].size(); i++) {
      auto it = place.find(seen.tables[w][i]);
      ASSERT_NE(it, place.end()) << "worker " << w << ", table " << i;
      size_t k = it->second;
      if (i > 0) {
        ASSERT_GT(k, last) << "worker " << w << ", table " << i;
      }
      last = k;
      drawn[k]++;
      ASSERT_EQ(seen.x2[w][i], want.x2[k]);
    }
  }
  for (size_t k = 0; k < drawn.size(); k++) ASSERT_EQ(drawn[k], 1) << k;
}

TEST(WideJobsTest, EveryCountOfWorkersGivesOneCoresRun) {
  // Patefield's and the shuffle's, two columns and more.
  const widetable tables[] = {
      maketable(12, 3, 60, kWidePatefield),  // about 1100 mutants
      maketable(10, 3, 20, kWideShuffle),    // about 300
      maketable(40, 2, 400, kWidePatefield),
      maketable(30, 2, 14, kWideShuffle),
  };
  const int32_t seeds[] = {kSeedMin, kSeedMax};
  const uint64_t counts[] = {0, 1, 5, 3001};
  const int workers[] = {1, 2, 3, 7, 16};
  for (const widetable& t : tables) {
    for (int32_t seed : seeds) {
      for (uint64_t n : counts) {
        Serial want = serialrun(t, seed, n);
        for (int w : workers) {
          expectsame(t, seed, n, w, 1, want);
          if (n > 1000) expectsame(t, seed, n, w, 97, want);
        }
      }
    }
  }
}

TEST(WideJobsTest, TheBlocksByTheTablesSizeGiveOneCoresRunToo) {
  // Large enough tables that the default block takes more than one
  // worker for a few thousand of them.
  const widetable tables[] = {
      maketable(200, 4, 50, kWidePatefield),
      maketable(300, 3, 12, kWideShuffle),
  };
  for (const widetable& t : tables) {
    Serial want = serialrun(t, 4242, 2500);
    for (int w : {1, 3, 16}) expectsame(t, 4242, 2500, w, 0, want);
  }
}

TEST(WideJobsTest, NoWorkersIsOneCore) {
  widetable t = maketable(12, 3, 60, kWidePatefield);
  Serial want = serialrun(t, 777, 200);
  for (int w : {0, -5}) {
    Seen seen(static_cast<size_t>(t.rows) * t.cols, 1);
    seen.caller = std::this_thread::get_id();
    amrset_(777);
    EXPECT_EQ(widemcjobs(&t, 200, w, Seen::table, Seen::pass, &seen, 1),
              want.count);
    EXPECT_EQ(seen.tables[0], want.tables);
    expectsamegenerator(raset1_, want.after);
  }
  // Without hooks.
  amrset_(777);
  EXPECT_EQ(widemcjobs(&t, 200, 4, nullptr, nullptr, nullptr, 1), want.count);
  expectsamegenerator(raset1_, want.after);
}

// Runs one after another with the arrangement carried draw the tables of
// one run of them all, in the same order, on one core and on workers, for
// both samplers (Patefield's carry nothing and need not).
TEST(WideJobsTest, CarriedRunsAreOneRunInPieces) {
  const widetable tables[] = {
      maketable(10, 3, 20, kWideShuffle),
      maketable(12, 3, 60, kWidePatefield),
  };
  const uint64_t pieces[] = {1, 300, 7, 1200};
  for (const widetable& t : tables) {
    Serial want = serialrun(t, 99, 1 + 300 + 7 + 1200);
    for (int w : {1, 4}) {
      SCOPED_TRACE(testing::Message()
                   << "sampler " << t.sampler << ", " << w << " workers");
      Seen seen(static_cast<size_t>(t.rows) * t.cols, w);
      seen.caller = std::this_thread::get_id();
      std::vector<int32_t> carry;
      amrset_(99);
      uint64_t count = 0;
      for (uint64_t n : pieces)
        count += widemcjobs(&t, n, w, Seen::table, nullptr, &seen, 1, &carry);
      EXPECT_EQ(count, want.count);
      expectsamegenerator(raset1_, want.after);
      // Every table once, each worker's in order (a piece's tables end
      // before the next piece's begin, so order holds across pieces).
      std::map<Cells, size_t> place;
      for (size_t k = 0; k < want.tables.size(); k++) place[want.tables[k]] = k;
      ASSERT_EQ(place.size(), want.tables.size());
      std::vector<int> drawn(want.tables.size(), 0);
      for (const auto& mine : seen.tables)
        for (const Cells& c : mine) {
          auto it = place.find(c);
          ASSERT_NE(it, place.end());
          drawn[it->second]++;
        }
      for (size_t k = 0; k < drawn.size(); k++) ASSERT_EQ(drawn[k], 1) << k;
    }
  }
}

}  // namespace
