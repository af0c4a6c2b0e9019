#include "stats/montecarlo/widejobs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "stats/rng/ranjump.h"
#include "stats/montecarlo/workgate.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/wideshuffle.h"

namespace {

constexpr int kMaxWorkers = 256;
// Blocks a worker, about: enough that a worker on a slower core takes
// fewer of them and the last ones end close together, few enough that
// the jumps to their starts cost nothing to speak of.
constexpr uint64_t kBlocksPerWorker = 8;
// A table's work in units of about a number drawn (its draws and its
// cells' statistic): a block has at least kMinWork of it, some 0.5 to 10
// ms, where a jump costs about 0.1 ms; the progress count moves every
// kTickWork or every table.
constexpr uint64_t kMinWork = uint64_t{1} << 18;
constexpr uint64_t kTickWork = uint64_t{1} << 14;

struct worker {
  int index = 0;
  widestate s;
  uint64_t count = 0;  // tables that counted, over its blocks
};

// The blocks, the work on them and what it has made. Block b holds the
// tables edge[b] to edge[b + 1] - 1. For the shuffle, arr[0] is the first
// arrangement, and arr[b] (b >= 1) first receives block b - 1's
// permutation, then (chained, in place) the arrangement block b starts
// from; every block but the last is composed, in order of the blocks, and
// the blocks are drawn in order, each once its first arrangement is known.
struct run {
  const widetable* t;
  raset1 base;   // the generator before the first table
  uint64_t per;  // numbers a table
  uint64_t tick;
  wideobserve2 table;
  void* ctx;
  bool shuffle;
  int nworkers = 0, nblocks = 0;
  std::vector<uint64_t> edge;
  std::vector<std::vector<int32_t>> arr;
  std::vector<char> composed;
  workgate gate;  // the threads, and the lock of the hand-overs
  int tocompose = 0, toreplay = 0;   // the next block of each kind
  int known = 1;                     // blocks whose first arrangement is known
  std::atomic<uint64_t> done{0};     // tables of both kinds made
  raset1 end{};                      // the generator after the last table
};

// This thread's generator at table `from`.
void startat(const run* r, uint64_t from) {
  raset1_ = r->base;
  amjump(&raset1_, static_cast<int64_t>(from * r->per));
}

void compose(run* r, worker* k, int b) {
  const int64_t n = r->t->total;
  int32_t* perm = r->arr[b + 1].data();
  for (int64_t i = 0; i < n; i++) perm[i] = static_cast<int32_t>(i);
  const uint64_t from = r->edge[b], to = r->edge[b + 1];
  startat(r, from);
  for (uint64_t m = from; m < to; m++) {
    shufflelabels(perm, k->s.scratch.data(), n);
    if ((m - from) % r->tick == r->tick - 1) r->done += r->tick;
  }
  r->done += (to - from) % r->tick;
}

// The first arrangement of every block whose predecessors are composed:
// the arrangement after a block holds at i what its first held at
// perm[i], so arr[b][i] = arr[b - 1][perm[i]] may overwrite perm[i]. With
// the lock held.
void chain(run* r) {
  const int64_t n = r->t->total;
  while (r->known < r->nblocks && r->composed[r->known - 1]) {
    const int32_t* from = r->arr[r->known - 1].data();
    int32_t* to = r->arr[r->known].data();
    for (int64_t i = 0; i < n; i++) to[i] = from[to[i]];
    r->known++;
  }
}

void replay(run* r, worker* k, int b) {
  const widetable* t = r->t;
  widestate* s = &k->s;
  if (r->shuffle)
    std::memcpy(s->labels.data(), r->arr[b].data(), sizeof(int32_t) * t->total);
  const uint64_t from = r->edge[b], to = r->edge[b + 1];
  startat(r, from);
  const int64_t rc = static_cast<int64_t>(t->rows) * t->cols;
  for (uint64_t m = from; m < to;) {
    const int32_t* group;
    const int32_t drawn = widedrawsome(t, s, to - m, &group);
    widex2some(t, group, drawn, s->x2.data());
    for (int32_t j = 0; j < drawn; j++, m++) {
      const int32_t* cells = group + j * rc;
      const double x2 = s->x2[j];
      k->count += widecounts(t, x2);
      if (r->table != nullptr) r->table(r->ctx, k->index, cells, x2);
      if ((m - from) % r->tick == r->tick - 1) r->done += r->tick;
    }
  }
  r->done += (to - from) % r->tick;
  if (b == r->nblocks - 1) r->end = raset1_;  // only this worker writes it
}

// A worker takes the next block to compose while there is one, then the
// next to draw, waiting for its first arrangement when it is not known yet.
void work(run* r, worker* k) {
  std::unique_lock<std::mutex> l(r->gate.mu);
  if (!gatewait(&r->gate, l)) return;
  for (;;) {
    if (r->tocompose < r->nblocks - 1) {
      const int b = r->tocompose++;
      l.unlock();
      compose(r, k, b);
      l.lock();
      r->composed[b] = 1;
      const int had = r->known;
      chain(r);
      if (r->known > had) r->gate.cv.notify_all();
    } else if (r->toreplay < r->nblocks) {
      const int b = r->toreplay++;
      r->gate.cv.wait(l, [r, b] { return r->known > b; });
      l.unlock();
      replay(r, k, b);
      l.lock();
    } else {
      break;
    }
  }
  gatedone(&r->gate, l);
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
                widepass pass, void* ctx) {
  asone a = {table, pass, ctx};
  return widemc(t, iterations, table != nullptr ? asonetable : nullptr,
                pass != nullptr ? asonepass : nullptr, &a);
}

// The blocks and every worker's scratch; false when they cannot be had.
bool plan(run* r, std::vector<worker>* ws, uint64_t iterations,
          uint64_t blocks) {
  try {
    r->nblocks = static_cast<int>(blocks);
    r->edge.resize(blocks + 1);
    for (uint64_t b = 0; b <= blocks; b++)
      r->edge[b] = static_cast<uint64_t>(
          static_cast<unsigned __int128>(b) * iterations / blocks);
    r->composed.assign(blocks, 0);
    ws->resize(r->nworkers);
    for (int k = 0; k < r->nworkers; k++) {
      (*ws)[k].index = k;
      widestart(r->t, &(*ws)[k].s);
    }
    if (r->shuffle) {
      r->arr.resize(blocks);
      r->arr[0] = (*ws)[0].s.labels;  // the first arrangement
      for (uint64_t b = 1; b < blocks; b++) r->arr[b].resize(r->t->total);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Starts the threads, calls pass as the work gets done, and waits for
// them; false (nothing done) when not every thread could be started.
bool runthreads(run* r, std::vector<worker>* ws, uint64_t iterations,
                widepass pass, void* ctx, uint64_t total) {
  uint64_t told = 0;
  auto tell = [&](uint64_t upto) {
    for (; told < upto; told++)
      if (pass != nullptr) pass(ctx, told + 1);
  };
  bool started = runworkers(
      &r->gate, ws, [r](worker* k) { work(r, k); },
      [&] {
        const uint64_t d = r->done.load();
        tell(1 + static_cast<uint64_t>(
                     static_cast<unsigned __int128>(iterations - 1) * d /
                     total));
      });
  if (started) tell(iterations);
  return started;
}

}  // namespace

uint64_t widemcjobs(const widetable* t, uint64_t iterations, int workers,
                    wideobserve2 table, widepass pass, void* ctx,
                    uint64_t minblock) {
  const uint64_t cost =
      widedrawsper(t) + static_cast<uint64_t>(t->rows) * t->cols;
  if (minblock == 0) minblock = cost < kMinWork ? kMinWork / cost : 1;
  const uint64_t most = iterations / minblock;  // blocks of at least minblock
  uint64_t nw = workers < kMaxWorkers ? (workers > 0 ? workers : 0) : kMaxWorkers;
  if (nw > most) nw = most;
  uint64_t blocks = kBlocksPerWorker * nw < most ? kBlocksPerWorker * nw : most;
  const bool shuffle = t->sampler == kWideShuffle;
  if (shuffle) {
    // Every worker holds two arrangements, every block one.
    const uint64_t room =
        static_cast<uint64_t>(kWideJobsMemory) / sizeof(int32_t) / t->total;
    if (nw > room / 3) nw = room / 3;
    if (blocks > room - 2 * nw) blocks = room - 2 * nw;
  }
  if (nw < 2) return serial(t, iterations, table, pass, ctx);

  run r;
  r.t = t;
  r.base = raset1_;
  r.per = widedrawsper(t);
  r.tick = cost < kTickWork ? kTickWork / cost : 1;
  r.table = table;
  r.ctx = ctx;
  r.shuffle = shuffle;
  r.nworkers = static_cast<int>(nw);
  std::vector<worker> ws;
  if (!plan(&r, &ws, iterations, blocks))
    return serial(t, iterations, table, pass, ctx);
  if (!shuffle) r.known = r.nblocks, r.tocompose = r.nblocks - 1;
  // Tables to make, of both kinds: with the shuffle all but the last
  // block's twice.
  const uint64_t total = iterations + (shuffle ? r.edge[blocks - 1] : 0);
  if (!runthreads(&r, &ws, iterations, pass, ctx, total))
    return serial(t, iterations, table, pass, ctx);
  uint64_t count = 0;
  for (const worker& k : ws) count += k.count;  // whole numbers: any order
  raset1_ = r.end;
  return count;
}
