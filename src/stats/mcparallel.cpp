#include "stats/mcparallel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "input/errcodes.h"
#include "stats/ranjump.h"
#include "stats/ranmar.h"
#include "stats/rcont.h"

namespace {

constexpr int kMaxWorkers = 256;

// Passes from..to - 1 of one block (counted from the workers' first pass)
// whose permutation one worker composes: the labels 0..ntotal - 1 after
// those passes.
struct piece {
  int64_t from, to;
  int block, owner;
  std::vector<int32_t> perm;
};

// A worker's own table cells, scratch, statistic and labels, its block of
// passes and its share of the compositions.
struct worker {
  int index;
  int64_t from, to;  // its block
  std::vector<piece*> pieces;
  Table t;  // the caller's, with cells of its own
  std::vector<int16_t> cells;
  std::vector<int16_t*> rows;
  std::unique_ptr<rcwork> w;
  std::unique_ptr<Chisq> x;
  std::unique_ptr<a1> labels;
  raset1 end;       // the generator after its block
  long redone = 0;  // its block's draws made again for their pick
};

struct run {
  int32_t n;             // labels, draws a pass
  raset1 base;           // the generator before the workers' first pass
  const mcwatch* watch;
  int nworkers;
  std::vector<piece> pieces;                 // in the order of the passes
  std::vector<std::vector<int32_t>> starts;  // each block's first labels
  std::vector<int32_t> now, next;            // the chain's scratch
  std::mutex mu;
  std::condition_variable cv;
  bool go = false, abandon = false;  // every thread started, or not
  int composed = 0;                  // workers done with their pieces
  bool chained = false;              // starts made
  int finished = 0;
  std::atomic<int64_t> done{0};      // passes of both kinds made
};

// Progress is added in runs of passes: one atomic addition a pass would
// have every worker wait on the others' caches.
constexpr int64_t kTick = 64;

// The generator of this thread at the workers' pass `from`.
void startat(const run* r, int64_t from) {
  raset1_ = r->base;
  amjump(&raset1_, from * r->n);
}

void compose(run* r, worker* k) {
  a1* labels = k->labels.get();
  labels->ntotal = r->n;
  for (piece* p : k->pieces) {
    for (int32_t i = 0; i < r->n; i++) labels->nvect[i] = i;
    startat(r, p->from);
    for (int64_t m = p->from; m < p->to; m++) {
      rcshuffle(labels, k->w.get());
      if ((m - p->from) % kTick == kTick - 1) r->done += kTick;
    }
    r->done += (p->to - p->from) % kTick;
    p->perm.assign(labels->nvect, labels->nvect + r->n);
  }
}

// Each block's first arrangement: the one before it, rearranged by its
// pieces in order (the arrangement after a piece holds at i what the one
// before held at perm[i]).
void chain(run* r) {
  std::vector<int32_t>& now = r->now;
  std::vector<int32_t>& next = r->next;
  now = r->starts[0];
  for (const piece& p : r->pieces) {
    for (int32_t i = 0; i < r->n; i++) next[i] = now[p.perm[i]];
    now.swap(next);
    r->starts[p.block + 1] = now;  // the block's last piece sets it
  }
}

void replay(run* r, worker* k) {
  a1* labels = k->labels.get();
  labels->ntotal = r->n;
  const std::vector<int32_t>& start = r->starts[k->index];
  std::memcpy(labels->nvect, start.data(), sizeof(int32_t) * r->n);
  startat(r, k->from);
  rcwork* w = k->w.get();
  Chisq* x = k->x.get();
  const long before = w->rc_redone;
  const mcwatch* watch = r->watch;
  for (int64_t m = k->from; m < k->to; m++) {
    rcdraw(labels, &k->t, w);
    fastcount(&k->t, x);
    if (watch != nullptr) watch->table(watch->ctx, k->index, &k->t, x->x2m);
    if ((m - k->from) % kTick == kTick - 1) r->done += kTick;
  }
  r->done += (k->to - k->from) % kTick;
  k->redone = w->rc_redone - before;
  k->end = raset1_;
}

void work(run* r, worker* k) {
  {
    std::unique_lock<std::mutex> l(r->mu);
    r->cv.wait(l, [r] { return r->go || r->abandon; });
    if (r->abandon) return;
  }
  compose(r, k);
  {
    std::unique_lock<std::mutex> l(r->mu);
    if (++r->composed == r->nworkers) {
      chain(r);
      r->chained = true;
      r->cv.notify_all();
    } else {
      r->cv.wait(l, [r] { return r->chained; });
    }
  }
  replay(r, k);
  {
    std::lock_guard<std::mutex> l(r->mu);
    r->finished++;
  }
  r->cv.notify_all();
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

// Blocks and pieces for nworkers workers over `passes` passes; false when
// the scratch cannot be had.
bool plan(run* r, std::vector<worker>* ws, const Table* t, const Chisq* x,
          int64_t passes) {
  const int nw = r->nworkers;
  try {
    ws->resize(nw);
    r->starts.assign(nw, std::vector<int32_t>(r->n));
    r->now.resize(r->n);
    r->next.resize(r->n);
    // Block b: passes b * passes / nw to (b + 1) * passes / nw. The
    // permutations needed are those of every block but the last, shared
    // out evenly, each worker's share cut where a block ends.
    auto edge = [&](int64_t b) { return b * passes / nw; };
    const int64_t composed = edge(nw - 1);
    for (int k = 0; k < nw; k++) {
      const int64_t lo = k * composed / nw, hi = (k + 1) * composed / nw;
      for (int b = 0; b < nw - 1; b++) {
        const int64_t from = lo > edge(b) ? lo : edge(b);
        const int64_t to = hi < edge(b + 1) ? hi : edge(b + 1);
        if (from < to) r->pieces.push_back(piece{from, to, b, k, {}});
      }
    }
    for (int k = 0; k < nw; k++) {
      worker& v = (*ws)[k];
      v.index = k;
      v.from = edge(k);
      v.to = edge(k + 1);
      v.t = *t;
      v.cells.assign(2 * static_cast<size_t>(t->rows), 0);
      v.rows.resize(t->rows);
      for (size_t i = 0; i < t->rows; i++) v.rows[i] = v.cells.data() + 2 * i;
      v.t.itab = v.rows.data();
      v.w.reset(new rcwork());
      v.x.reset(new Chisq(*x));
      v.x->axpval = 0;
      v.x->fast.exact = 0;
      v.labels.reset(new a1());
    }
    for (piece& p : r->pieces) {
      p.perm.reserve(r->n);
      (*ws)[p.owner].pieces.push_back(&p);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Starts the threads, calls onpass as the work gets done, and waits for
// them; false (nothing done) when not every thread could be started.
bool runthreads(run* r, std::vector<worker>* ws, uint32_t NUMSIMS,
                mcpass onpass, void* ctx, int64_t total) {
  std::vector<std::thread> threads;
  bool started = true;
  try {
    threads.reserve(r->nworkers);
    for (worker& k : *ws) threads.emplace_back(work, r, &k);
  } catch (...) {
    started = false;
  }
  {
    std::lock_guard<std::mutex> l(r->mu);
    if (started) r->go = true; else r->abandon = true;
  }
  r->cv.notify_all();
  uint32_t told = 1;  // onpass(1) came before the first table
  auto tell = [&](uint32_t upto) {
    for (; told < upto; told++)
      if (onpass != nullptr) onpass(ctx, told + 1);
  };
  if (started) {
    std::unique_lock<std::mutex> l(r->mu);
    while (r->finished < r->nworkers) {
      r->cv.wait_for(l, std::chrono::milliseconds(50));
      l.unlock();
      const int64_t d = r->done.load();
      tell(static_cast<uint32_t>(
          1 + static_cast<double>(NUMSIMS - 1) * d / total));
      l.lock();
    }
  }
  for (std::thread& th : threads) th.join();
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
  int64_t nw = workers < kMaxWorkers ? workers : kMaxWorkers;
  if (nw > passes / minblock) nw = passes / minblock;
  if (nw < 2) return serial(t, x, w, 2, NUMSIMS, onpass, ctx, watch);

  run r;
  r.n = a_1.ntotal;
  r.base = raset1_;
  r.watch = watch;
  r.nworkers = static_cast<int>(nw);
  std::vector<worker> ws;
  if (!plan(&r, &ws, t, x, passes))
    return serial(t, x, w, 2, NUMSIMS, onpass, ctx, watch);
  r.starts[0].assign(a_1.nvect, a_1.nvect + r.n);
  int64_t total = passes;  // passes to make, of both kinds
  for (const piece& p : r.pieces) total += p.to - p.from;
  if (!runthreads(&r, &ws, NUMSIMS, onpass, ctx, total))
    return serial(t, x, w, 2, NUMSIMS, onpass, ctx, watch);

  // What one core would have left.
  for (const worker& k : ws) {
    x->axpval += k.x->axpval;  // whole numbers: exact in any order
    x->fast.exact += k.x->fast.exact;
    w->rc_redone += k.redone;
  }
  const worker& last = ws.back();
  x->x2m = last.x->x2m;
  for (size_t i = 0; i < t->rows; i++) {
    t->itab[i][0] = last.cells[2 * i];
    t->itab[i][1] = last.cells[2 * i + 1];
  }
  std::memcpy(a_1.nvect, last.labels->nvect, sizeof(int32_t) * r.n);
  raset1_ = last.end;
  return E_OK;
}
