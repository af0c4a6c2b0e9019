#include "stats/montecarlo/mcparallel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/errcodes.h"
#include "stats/rng/ranjump.h"
#include "stats/montecarlo/workgate.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"

namespace {

constexpr int kMaxWorkers = 256;
// Blocks a worker, about: enough that a worker on a slower core takes
// fewer of them and the last ones end close together, few enough that
// the jumps to their starts cost nothing to speak of.
constexpr int64_t kBlocksPerWorker = 8;

// What a worker writes at every pass lies in cache lines of its own: a
// line that two workers write bounces between their cores.
constexpr size_t kLine = 64;
template <typename T>
struct alignas(kLine) own {
  T v{};
};

// A worker's own table cells, scratch and statistic (its counts summed
// over the blocks it replays) and labels.
struct worker {
  int index;
  Table t;  // the caller's, with cells of its own
  std::vector<int16_t> room;  // the cells, a line clear on either side
  int16_t* cells;
  std::vector<int16_t*> rows;
  std::unique_ptr<own<rcwork>> w;
  std::unique_ptr<own<Chisq>> x;
  std::unique_ptr<own<a1>> labels;
  long redone = 0;  // draws of its replays made again for their pick
};

// The blocks, the work on them and what it has made. Block b holds the
// workers' passes edge[b] to edge[b + 1] - 1 (counted from their first).
// Every block but the last is composed (its permutation of the labels 0 to
// ntotal - 1), in order of the blocks; each block's first labels follow
// from the block before's first labels and permutation; the blocks are
// replayed in order, each once its first labels are known.
struct run {
  int32_t n;  // labels, draws a pass
  const mcwatch* watch;
  int nworkers, nblocks;
  std::vector<int64_t> edge;
  std::vector<raset1> at;  // the generator at each block's first pass
  std::vector<std::vector<int32_t>> perm, starts;
  std::vector<char> composed;
  workgate gate;  // the threads, and the lock of the hand-overs
  int tocompose = 0, toreplay = 0;   // the next block of each kind
  bool lasttaken = false;            // the last block's replay
  int known = 1;                     // blocks whose first labels are known
  alignas(kLine) std::atomic<int64_t> done{0};  // passes of both kinds made
  char apart[kLine - sizeof(std::atomic<int64_t>)];
  // The last block's end: what one core leaves.
  std::vector<int32_t> lastlabels;
  std::vector<int16_t> lastcells;
  double lastx2m = 0;
  raset1 end{};
};

// Progress is added in runs of passes: one atomic addition a pass would
// have every worker wait on the others' caches.
constexpr int64_t kTick = 64;


void compose(run* r, worker* k, int b) {
  a1* labels = &k->labels->v;
  labels->ntotal = r->n;
  for (int32_t i = 0; i < r->n; i++) labels->nvect[i] = i;
  const int64_t from = r->edge[b], to = r->edge[b + 1];
  raset1_ = r->at[b];
  for (int64_t m = from; m < to; m++) {
    rcshuffle(labels, &k->w->v);
    if ((m - from) % kTick == kTick - 1) r->done += kTick;
  }
  r->done += (to - from) % kTick;
  std::memcpy(r->perm[b].data(), labels->nvect, sizeof(int32_t) * r->n);
}

// The first labels of every block whose predecessors are composed (the
// arrangement after a block holds at i what its first held at perm[i]).
// With the lock held.
void chain(run* r) {
  while (r->known < r->nblocks && r->composed[r->known - 1]) {
    const std::vector<int32_t>& from = r->starts[r->known - 1];
    const std::vector<int32_t>& p = r->perm[r->known - 1];
    std::vector<int32_t>& to = r->starts[r->known];
    for (int32_t i = 0; i < r->n; i++) to[i] = from[p[i]];
    r->known++;
  }
}

void replay(run* r, worker* k, int b) {
  a1* labels = &k->labels->v;
  labels->ntotal = r->n;
  std::memcpy(labels->nvect, r->starts[b].data(), sizeof(int32_t) * r->n);
  const int64_t from = r->edge[b], to = r->edge[b + 1];
  raset1_ = r->at[b];
  rcwork* w = &k->w->v;
  Chisq* x = &k->x->v;
  const long before = w->rc_redone;
  const mcwatch* watch = r->watch;
  for (int64_t m = from; m < to; m++) {
    rcdraw(labels, &k->t, w);
    fastcount(&k->t, x);
    if (watch != nullptr) watch->table(watch->ctx, k->index, &k->t, x->x2m);
    if ((m - from) % kTick == kTick - 1) r->done += kTick;
  }
  r->done += (to - from) % kTick;
  k->redone += w->rc_redone - before;
  if (b == r->nblocks - 1) {  // only this worker touches these
    r->lastlabels.assign(labels->nvect, labels->nvect + r->n);
    r->lastcells.assign(k->cells, k->cells + 2 * static_cast<size_t>(k->t.rows));
    r->lastx2m = x->x2m;
    r->end = raset1_;
  }
}

// A worker takes the next block to compose while there is one, then a
// block to replay, waiting for its first labels when they are not known
// yet.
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
    } else if (r->toreplay < r->nblocks - 1 || !r->lasttaken) {
      // The last block, the longest, as soon as its first labels are
      // known, so that it does not end last; the others in order.
      const int last = r->nblocks - 1;
      int b;
      if (!r->lasttaken &&
          (r->known == r->nblocks || r->toreplay == last)) {
        b = last;
        r->lasttaken = true;
      } else {
        b = r->toreplay++;
      }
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

// The serial loop, passes m to NUMSIMS.
int16_t serial(Table* t, Chisq* x, rcwork* w, uint32_t m, uint32_t NUMSIMS,
               mcpass onpass, void* ctx, const mcwatch* watch) {
  for (;; m++) {
    if (onpass != nullptr) onpass(ctx, m);
    int16_t code = rcont(t, w);  // fails on the first table only
    if (code != E_OK) return code;
    fastcount(t, x);
    if (watch != nullptr) watch->table(watch->ctx, 0, t, x->x2m);
    if (m == NUMSIMS) return E_OK;
  }
}

// The blocks, the generator at each one's start (from this thread's, one
// block's jump after another: the blocks before the last are one of two
// lengths) and every worker's scratch; false when they cannot be had.
//
// The last block is not composed, so it is made longer, a share of 1 / (2
// workers) of the passes: with two workers a quarter of the passes is
// shuffled once, not a sixteenth. (At 1 / workers, as long as each
// worker's share, it would end last whenever its core is slower.)
bool plan(run* r, std::vector<worker>* ws, const Table* t, const Chisq* x,
          int64_t passes, int64_t blocks) {
  try {
    r->nblocks = static_cast<int>(blocks);
    r->edge.resize(blocks + 1);
    const int64_t before = blocks - 1;
    int64_t last = passes / (2 * r->nworkers);
    if (last < 1) last = 1;
    if (passes - last < before) last = passes - before;
    const int64_t composed = passes - last;
    for (int64_t b = 0; b <= before; b++) r->edge[b] = b * composed / before;
    r->edge[blocks] = passes;
    const int64_t shorter = composed / before;
    ranleap leap[2];
    amleap(&leap[0], shorter * r->n);
    amleap(&leap[1], (shorter + 1) * r->n);
    r->at.resize(blocks);
    r->at[0] = raset1_;
    for (int64_t b = 1; b < blocks; b++) {
      r->at[b] = r->at[b - 1];
      amjumpby(&r->at[b], &leap[r->edge[b] - r->edge[b - 1] - shorter]);
    }
    r->perm.assign(blocks - 1, std::vector<int32_t>(r->n));
    r->starts.assign(blocks, std::vector<int32_t>(r->n));
    r->composed.assign(blocks, 0);
    ws->resize(r->nworkers);
    for (int k = 0; k < r->nworkers; k++) {
      worker& v = (*ws)[k];
      v.index = k;
      v.t = *t;
      const size_t clear = kLine / sizeof(int16_t);
      v.room.assign(2 * static_cast<size_t>(t->rows) + 2 * clear, 0);
      v.cells = v.room.data() + clear;
      v.rows.resize(t->rows);
      for (size_t i = 0; i < t->rows; i++) v.rows[i] = v.cells + 2 * i;
      v.t.itab = v.rows.data();
      v.w.reset(new own<rcwork>());
      v.x.reset(new own<Chisq>());
      v.x->v = *x;
      v.x->v.axpval = 0;
      v.x->v.fast.exact = 0;
      v.labels.reset(new own<a1>());
    }
    r->lastlabels.reserve(r->n);
    r->lastcells.reserve(2 * static_cast<size_t>(t->rows));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Starts the threads, calls onpass as the work gets done, and waits for
// them; false (nothing done) when not every thread could be started.
bool runthreads(run* r, std::vector<worker>* ws, uint32_t NUMSIMS,
                mcpass onpass, void* ctx, int64_t total) {
  uint32_t told = 1;  // onpass(1) came before the first table
  auto tell = [&](uint32_t upto) {
    for (; told < upto; told++)
      if (onpass != nullptr) onpass(ctx, told + 1);
  };
  bool started = runworkers(
      &r->gate, ws, [r](worker* k) { work(r, k); },
      [&] {
        const int64_t d = r->done.load();
        tell(static_cast<uint32_t>(
            1 + static_cast<double>(NUMSIMS - 1) * d / total));
      });
  if (started) tell(NUMSIMS);
  return started;
}

}  // namespace

int16_t mcparallel(Table* t, Chisq* x, rcwork* w, uint32_t NUMSIMS,
                   int workers, mcpass onpass, void* ctx,
                   const mcwatch* watch, uint32_t minblock) {
  if (NUMSIMS == 0) return E_OK;
  // The first table on this thread: it prepares the labels, chooses the
  // drawing and lays out the statistic's terms.
  if (onpass != nullptr) onpass(ctx, 1);
  int16_t code = rcont(t, w);
  if (code != E_OK) return code;
  fastcount(t, x);
  if (watch != nullptr) watch->table(watch->ctx, 0, t, x->x2m);
  if (NUMSIMS == 1) return E_OK;

  const int64_t passes = NUMSIMS - 1;
  if (minblock < 1) minblock = 1;
  const int64_t most = passes / minblock;  // blocks of at least minblock
  int64_t nw = workers < kMaxWorkers ? workers : kMaxWorkers;
  if (nw > most) nw = most;
  if (nw < 2) return serial(t, x, w, 2, NUMSIMS, onpass, ctx, watch);
  const int64_t blocks =
      kBlocksPerWorker * nw < most ? kBlocksPerWorker * nw : most;

  run r;
  r.n = a_1.ntotal;
  r.watch = watch;
  r.nworkers = static_cast<int>(nw);
  std::vector<worker> ws;
  if (!plan(&r, &ws, t, x, passes, blocks))
    return serial(t, x, w, 2, NUMSIMS, onpass, ctx, watch);
  r.starts[0].assign(a_1.nvect, a_1.nvect + r.n);
  // Passes to make, of both kinds: all but the last block's twice.
  const int64_t total = passes + r.edge[blocks - 1];
  if (!runthreads(&r, &ws, NUMSIMS, onpass, ctx, total))
    return serial(t, x, w, 2, NUMSIMS, onpass, ctx, watch);

  // What one core would have left.
  for (const worker& k : ws) {
    x->axpval += k.x->v.axpval;  // whole numbers: exact in any order
    x->fast.exact += k.x->v.fast.exact;
    w->rc_redone += k.redone;
  }
  x->x2m = r.lastx2m;
  for (size_t i = 0; i < t->rows; i++) {
    t->itab[i][0] = r.lastcells[2 * i];
    t->itab[i][1] = r.lastcells[2 * i + 1];
  }
  std::memcpy(a_1.nvect, r.lastlabels.data(), sizeof(int32_t) * r.n);
  raset1_ = r.end;
  return E_OK;
}
