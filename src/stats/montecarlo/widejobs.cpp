#include "stats/montecarlo/widejobs.h"

#include <new>
#include <vector>

#include "stats/montecarlo/cancel.h"
#include "stats/montecarlo/scheduler.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/wideshuffle.h"

namespace {

// A table's work in units of about a number drawn (its draws and its
// cells' statistic): a block has at least kMinWork of it, some 0.5 to 10
// ms, where a jump costs about 0.1 ms; the progress count moves every
// kTickWork or every table.
constexpr uint64_t kMinWork = uint64_t{1} << 18;
constexpr uint64_t kTickWork = uint64_t{1} << 14;

struct worker {
  widestate s;                // its arrangement in s.labels
  std::vector<int32_t> perm;  // the arrangement it composes in
  uint64_t count = 0;         // tables that counted, over its blocks
};

struct engine {
  const widetable* t;
  wideobserve2 table;
  void* ctx;
  std::vector<worker> ws;
  std::vector<int32_t>* carry;  // the arrangement after the last table
};

int32_t* labelsof(void* ctx, int k) {
  return static_cast<engine*>(ctx)->ws[k].s.labels.data();
}

int32_t* composingof(void* ctx, int k) {
  return static_cast<engine*>(ctx)->ws[k].perm.data();
}

void composepasses(void* ctx, int k, int64_t count) {
  engine* g = static_cast<engine*>(ctx);
  worker& v = g->ws[k];
  for (int64_t m = 0; m < count; m++)
    shufflelabels(v.perm.data(), v.s.scratch.data(), g->t->total);
}

void replaypasses(void* ctx, int k, int64_t count) {
  engine* g = static_cast<engine*>(ctx);
  const widetable* t = g->t;
  worker& v = g->ws[k];
  widestate* s = &v.s;
  const int64_t rc = static_cast<int64_t>(t->rows) * t->cols;
  for (int64_t m = 0; m < count;) {
    const int32_t* group;
    const int32_t drawn =
        widedrawsome(t, s, static_cast<uint64_t>(count - m), &group);
    t->stat->widevalues(t, group, drawn, s->x2.data());
    for (int32_t j = 0; j < drawn; j++, m++) {
      const int32_t* cells = group + j * rc;
      const double x2 = s->x2[j];
      v.count += widecounts(t, x2);
      if (g->table != nullptr) g->table(g->ctx, k, cells, x2);
    }
  }
}

// After the last table, on its worker: the arrangement it leaves.
void lastlabels(void* ctx, int k) {
  engine* g = static_cast<engine*>(ctx);
  *g->carry = g->ws[k].s.labels;
}

// widemc's loop itself, its tables shown as worker 0's.
struct asone {
  wideobserve2 table;
  widepass pass;
  void* ctx;
};

void asonetable(void* ctx, const int32_t* cells, double x2) {
  const asone* a = static_cast<const asone*>(ctx);
  if (a->table != nullptr) a->table(a->ctx, 0, cells, x2);
}

void asonepass(void* ctx, uint64_t m) {
  const asone* a = static_cast<const asone*>(ctx);
  if (a->pass != nullptr) a->pass(a->ctx, m);
}

uint64_t serial(const widetable* t, uint64_t iterations, wideobserve2 table,
                widepass pass, void* ctx, std::vector<int32_t>* carry) {
  asone a = {table, pass, ctx};
  return widemc(t, iterations, table != nullptr ? asonetable : nullptr,
                pass != nullptr ? asonepass : nullptr, &a, carry);
}

// pass for every m up to the share of the work done, in order.
struct teller {
  widepass pass;
  void* ctx;
  uint64_t iterations;
  uint64_t told;
  void upto(uint64_t m) {
    for (; told < m; told++)
      if (pass != nullptr) pass(ctx, told + 1);
  }
  static void tell(void* ctx, int64_t done, int64_t total) {
    teller* p = static_cast<teller*>(ctx);
    p->upto(1 +
            static_cast<uint64_t>(
                static_cast<unsigned __int128>(p->iterations - 1) *
                static_cast<uint64_t>(done) / static_cast<uint64_t>(total)));
  }
};

// Every worker's scratch; false when it cannot be had.
bool setup(engine* g, int workers, bool shuffle) {
  try {
    g->ws.resize(workers);
    for (worker& v : g->ws) {
      widestart(g->t, &v.s);
      if (shuffle) v.perm.resize(g->t->total);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

uint64_t widemcjobs(const widetable* t, uint64_t iterations, int workers,
                    wideobserve2 table, widepass pass, void* ctx,
                    uint64_t minblock, std::vector<int32_t>* carry) {
  const uint64_t cost =
      widedrawsper(t) + static_cast<uint64_t>(t->rows) * t->cols;
  if (minblock == 0) minblock = cost < kMinWork ? kMinWork / cost : 1;
  const bool shuffle = t->sampler == kWideShuffle;
  blocklimits lim = {workers, static_cast<int64_t>(minblock), INT32_MAX};
  if (shuffle) {
    // Every worker holds three arrangements (its own, the one it composes
    // in and the shuffle's scratch), every block one.
    const int64_t room =
        kWideJobsMemory / static_cast<int64_t>(sizeof(int32_t)) / t->total;
    if (lim.workers > room / 4) lim.workers = static_cast<int>(room / 4);
    lim.maxblocks = room - 3 * static_cast<int64_t>(lim.workers);
  }
  if (iterations > static_cast<uint64_t>(INT64_MAX))
    return serial(t, iterations, table, pass, ctx, carry);
  const int64_t passes = static_cast<int64_t>(iterations);

  engine g;
  g.t = t;
  g.table = table;
  g.ctx = ctx;
  const bool carried = shuffle && carry != nullptr;
  g.carry = carry;
  // A composed table's time as a share of a replayed one, for the
  // scheduler's plan only, and only a rough guess: about 6 ns a label to
  // shuffle (bench/README.md), and guessed, 1 a label to fill the cells
  // and 3 a cell for the statistic.
  const double labels = static_cast<double>(t->total);
  const double cells = static_cast<double>(t->rows) * t->cols;
  const int64_t tick =
      static_cast<int64_t>(cost < kTickWork ? kTickWork / cost : 1);
  blockengine e = {&g,
                   shuffle ? t->total : 0,
                   widedrawsper(t),
                   6 * labels / (7 * labels + 3 * cells),
                   tick,
                   labelsof,
                   composingof,
                   composepasses,
                   replaypasses,
                   carried ? lastlabels : nullptr};
  lim.workers = blockworkers(&e, passes, &lim);
  if (lim.workers < 2 || !setup(&g, lim.workers, shuffle))
    return serial(t, iterations, table, pass, ctx, carry);
  // The tables drawn in lanes come whole in a call.
  const int64_t lanes = g.ws[0].s.lanes;
  if (lanes > 1) e.tick = (tick + lanes - 1) / lanes * lanes;
  teller said = {pass, ctx, iterations, 0};
  const blockprogress progress = {teller::tell, &said};
  // The first arrangement: the one carried, or widestart's, as every
  // worker's is now.
  const int32_t* first = shuffle ? g.ws[0].s.labels.data() : nullptr;
  if (carried && carry->size() == g.ws[0].s.labels.size())
    first = carry->data();
  if (!runblocks(&e, passes, &lim, first, &progress))
    return serial(t, iterations, table, pass, ctx, carry);
  if (cancelasked()) return 0;  // what it made is to be thrown away
  said.upto(iterations);
  uint64_t count = 0;
  for (const worker& k : g.ws) count += k.count;  // whole numbers: any order
  return count;
}
