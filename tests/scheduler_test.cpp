// The block scheduler on an engine of its own, against the same passes on
// one core: a toy whose pass draws one number per label and shuffles the
// arrangement by them (Fisher and Yates: the permutation depends on the
// draws alone, as Boyett's does), and whose table is the arrangement
// itself; or, without an arrangement, three numbers a pass. Every table
// must be replayed once, from the arrangement and generator one core
// reaches it with, each worker's in the order of their passes, and the
// run must end as one core ends it, for plans the engines' tests do not
// reach: very few passes a block, room for only a few blocks, compose
// shares at either end of their range and a worker far slower than the
// rest (so that the others compose the head).
#include "stats/montecarlo/scheduler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "stats/rng/ranmar.h"
#include "testutil.h"

namespace {

struct toy {
  int64_t n;       // labels; 0: no arrangement
  int slowworker;  // this worker draws each pass 30 times over (-1: none)
  std::vector<std::vector<int32_t>> labels, composing;
  std::vector<std::vector<uint64_t>> seen;  // each worker's tables
  std::vector<int32_t> lastlabels;
  int lastcalls = 0;
};

// One pass's draws; a pass of the arrangement-free toy draws three.
void shufflepass(int32_t* a, int64_t n) {
  for (int64_t i = 0; i < n; i++) {
    double u;
    amrand_(&u);
    const int64_t j = i + static_cast<int64_t>(u * static_cast<double>(n - i));
    std::swap(a[i], a[j]);
  }
}

uint64_t hashof(const int32_t* a, int64_t n, uint64_t h) {
  for (int64_t i = 0; i < n; i++) {
    h ^= static_cast<uint32_t>(a[i]);
    h *= 1099511628211u;
  }
  return h;
}

uint64_t freetable() {
  int32_t v[3];
  for (int32_t& x : v) {
    double u;
    amrand_(&u);
    x = static_cast<int32_t>(u * 16777216.0);
  }
  return hashof(v, 3, 14695981039346656037u);
}

// The slow worker's pass: its draws made again from a copy of the
// generator, then once for real (the same numbers, more time).
template <class F>
void slowly(const toy* g, int k, F pass) {
  if (k == g->slowworker) {
    const raset1 keep = raset1_;
    for (int i = 0; i < 30; i++) {
      pass();
      raset1_ = keep;
    }
  }
  pass();
}

int32_t* labelsof(void* ctx, int k) {
  return static_cast<toy*>(ctx)->labels[k].data();
}
int32_t* composingof(void* ctx, int k) {
  return static_cast<toy*>(ctx)->composing[k].data();
}
void composepasses(void* ctx, int k, int64_t count) {
  toy* g = static_cast<toy*>(ctx);
  std::vector<int32_t> spare;
  for (int64_t m = 0; m < count; m++) {
    slowly(g, k, [&] {
      spare = g->composing[k];
      shufflepass(spare.data(), g->n);
    });
    g->composing[k] = spare;  // in place: the scheduler holds its address
  }
}
void replaypasses(void* ctx, int k, int64_t count) {
  toy* g = static_cast<toy*>(ctx);
  for (int64_t m = 0; m < count; m++) {
    if (g->n == 0) {
      uint64_t h = 0;
      slowly(g, k, [&] { h = freetable(); });
      g->seen[k].push_back(h);
      continue;
    }
    std::vector<int32_t> spare;
    slowly(g, k, [&] {
      spare = g->labels[k];
      shufflepass(spare.data(), g->n);
    });
    g->labels[k] = spare;  // in place
    g->seen[k].push_back(hashof(spare.data(), g->n, 14695981039346656037u));
  }
}
void lastpass(void* ctx, int k) {
  toy* g = static_cast<toy*>(ctx);
  g->lastlabels = g->labels[k];
  g->lastcalls++;
}

struct plan {
  int64_t n, passes;
  int workers;
  int64_t minblock, maxblocks;
  double share;
  int slow;
};

void expectonecore(const plan& p) {
  SCOPED_TRACE(testing::Message()
               << p.n << " labels, " << p.passes << " passes, " << p.workers
               << " workers, minblock " << p.minblock << ", maxblocks "
               << p.maxblocks << ", share " << p.share << ", slow " << p.slow);
  std::vector<int32_t> first(p.n);
  for (int64_t i = 0; i < p.n; i++) first[i] = static_cast<int32_t>(3 * i + 1);

  // One core.
  amrset_(20240105);
  std::vector<uint64_t> want;
  std::vector<int32_t> a = first;
  for (int64_t m = 0; m < p.passes; m++) {
    if (p.n == 0) {
      want.push_back(freetable());
    } else {
      shufflepass(a.data(), p.n);
      want.push_back(hashof(a.data(), p.n, 14695981039346656037u));
    }
  }
  const raset1 end = raset1_;
  std::map<uint64_t, int64_t> place;
  for (int64_t m = 0; m < p.passes; m++) place[want[m]] = m;
  ASSERT_EQ(place.size(), want.size()) << "the toy repeats a table";

  toy g;
  g.n = p.n;
  g.slowworker = p.slow;
  g.labels.assign(p.workers, std::vector<int32_t>(p.n));
  g.composing.assign(p.workers, std::vector<int32_t>(p.n));
  g.seen.assign(p.workers, {});
  const uint64_t per = p.n > 0 ? static_cast<uint64_t>(p.n) : 3;
  const blockengine e = {
      &g,       p.n,         per,           p.share,      5,
      labelsof, composingof, composepasses, replaypasses, lastpass};
  const blocklimits lim = {p.workers, p.minblock, p.maxblocks};
  amrset_(20240105);
  ASSERT_TRUE(runblocks(&e, p.passes, &lim, first.data(), nullptr));
  EXPECT_EQ(std::memcmp(raset1_.u, end.u, sizeof end.u), 0);
  EXPECT_EQ(bitsof(raset1_.c), bitsof(end.c));
  EXPECT_EQ(raset1_.i97, end.i97);
  EXPECT_EQ(raset1_.drawn, end.drawn);
  EXPECT_EQ(g.lastcalls, 1);
  if (p.n > 0) {
    EXPECT_EQ(g.lastlabels, a);
  }
  std::vector<int> times(p.passes, 0);
  for (int k = 0; k < p.workers; k++) {
    int64_t before = -1;
    for (uint64_t h : g.seen[k]) {
      auto it = place.find(h);
      ASSERT_NE(it, place.end())
          << "worker " << k << " drew a table no core did";
      ASSERT_GT(it->second, before) << "worker " << k << " out of order";
      before = it->second;
      times[it->second]++;
    }
  }
  for (int64_t m = 0; m < p.passes; m++) ASSERT_EQ(times[m], 1) << "pass " << m;
}

TEST(SchedulerTest, EveryPlanReplaysOneCoresPassesOnce) {
  const plan plans[] = {
      // The fewest passes threads take, and a few more.
      {40, 2, 2, 1, 1000, 0.75, -1},
      {40, 3, 2, 1, 1000, 0.75, -1},
      {40, 17, 5, 1, 1000, 0.75, -1},
      {40, 17, 16, 1, 1000, 0.75, -1},
      // Longer runs, blocks of one length and of two.
      {60, 1500, 2, 1, 1000, 0.75, -1},
      {60, 1500, 3, 7, 1000, 0.75, -1},
      {60, 1500, 8, 1, 1000, 0.75, -1},
      {60, 1501, 16, 13, 1000, 0.75, -1},
      // Compose shares at the ends of their range: a head of nothing, a
      // head of most of the run.
      {60, 1000, 4, 1, 1000, 0.0, -1},
      {60, 1000, 4, 1, 1000, 1.0, -1},
      {60, 1000, 2, 1, 1000, 1.0, -1},
      // Room for two, three and five blocks.
      {60, 1000, 4, 1, 2, 0.75, -1},
      {60, 1000, 4, 1, 3, 0.75, -1},
      {60, 1000, 6, 1, 5, 0.75, -1},
      // One worker far slower: the head is composed by the others, or
      // the last block held up.
      {30, 800, 4, 1, 1000, 0.75, 0},
      {30, 800, 4, 1, 1000, 0.75, 3},
      {30, 800, 2, 1, 1000, 0.75, 1},
      // Passes that need nothing from one another.
      {0, 2, 2, 1, 1000, 0.75, -1},
      {0, 999, 7, 1, 1000, 0.75, 2},
      {0, 999, 16, 3, 5, 0.75, -1},
  };
  for (const plan& p : plans) expectonecore(p);
}

TEST(SchedulerTest, TooLittleWorkIsForOneCore) {
  toy g;
  g.n = 10;
  const blockengine e = {
      &g,           10,      10, 0.75, 5, labelsof, composingof, composepasses,
      replaypasses, lastpass};
  struct {
    int64_t passes;
    blocklimits lim;
    int want;
  } cases[] = {
      {1, {8, 1, 1000}, 0},     // one pass
      {100, {1, 1, 1000}, 0},   // one worker
      {100, {0, 1, 1000}, 0},   // none
      {100, {8, 60, 1000}, 0},  // one block of 60
      {100, {8, 50, 1000}, 2},  // two
      {100, {8, 1, 1}, 0},      // room for one block
      {100, {300, 1, 1000}, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blockworkers(&e, c.passes, &c.lim), c.want) << c.passes;
    if (c.want == 0) {
      amrset_(5);
      const raset1 before = raset1_;
      std::vector<int32_t> first(10, 0);
      EXPECT_FALSE(runblocks(&e, c.passes, &c.lim, first.data(), nullptr));
      EXPECT_EQ(raset1_.drawn, before.drawn);
    }
  }
}

}  // namespace
