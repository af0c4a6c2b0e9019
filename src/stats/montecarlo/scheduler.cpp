#include "stats/montecarlo/scheduler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "stats/montecarlo/cancel.h"
#include "stats/montecarlo/workgate.h"
#include "stats/rng/ranjump.h"
#include "stats/rng/ranmar.h"

namespace {

constexpr int kMaxWorkers = 256;
// Blocks a worker in the middle, and blocks of the head, about: enough
// that a worker on a slower core takes fewer of them and the last ones end
// close together, few enough that the jumps to their starts cost nothing
// to speak of.
constexpr int64_t kBlocksPerWorker = 8;
constexpr int64_t kHeadBlocks = 8;

// The progress count lies in a cache line of its own: every worker adds
// to it.
constexpr size_t kLine = 64;

// The blocks, the work on them and what it has made. Block b holds the
// passes edge[b] to edge[b + 1] - 1; the head is the blocks [0, headend),
// the middle [headend, nblocks - 1), the last nblocks - 1. slot[b] holds
// block b's first arrangement once known[b]; before that, when
// pending[b - 1], block b - 1's permutation, waiting for block b - 1's
// start (a permutation is chained in place: slot[b][i] =
// slot[b - 1][slot[b][i]]). A slot once known is never written again, so
// it is read without the lock.
struct run {
  const blockengine* e = nullptr;
  bool chained = false;  // the passes carry an arrangement
  int nworkers = 0, nblocks = 0, headend = 0;
  std::vector<int64_t> edge;
  std::vector<raset1> at;  // the generator at each block's first pass
  std::vector<std::vector<int32_t>> slot;
  std::vector<char> known, pending, taken, composing;
  int nextmiddle = 0;  // the next middle block to compose
  int untaken = 0;     // blocks no worker has taken to replay
  int64_t before = 0;  // their passes, the last block's aside
  workgate gate;       // the threads, and the lock of the hand-overs
  alignas(kLine) std::atomic<int64_t> done{0};  // passes of both kinds made
  char apart[kLine - sizeof(std::atomic<int64_t>)];
  std::atomic<int64_t> total{0};  // passes of both kinds to make, so far
  raset1 end{};                   // the generator after the last pass
};

int64_t length(const run* r, int b) { return r->edge[b + 1] - r->edge[b]; }

int64_t share(int64_t i, int64_t n, int64_t k) {  // floor(i n / k)
  return static_cast<int64_t>(static_cast<__int128>(i) * n / k);
}

// The first arrangement of every block whose predecessor's start is known
// and permutation waits. With the lock held; true when any became known.
bool settle(run* r) {
  bool any = false;
  const int64_t n = r->e->n;
  for (int b = 0; b + 1 < r->nblocks; b++) {
    if (!r->known[b] || !r->pending[b] || r->known[b + 1]) continue;
    const int32_t* from = r->slot[b].data();
    int32_t* to = r->slot[b + 1].data();
    for (int64_t i = 0; i < n; i++) to[i] = from[to[i]];
    r->pending[b] = 0;
    r->known[b + 1] = 1;
    any = true;
  }
  return any;
}

// The last block, when the passes are chained and its start is known:
// the longest block, replayed by one worker alone, taken once the blocks
// before it no one has taken are no more than the other workers' share of
// as long, or so (so that it ends with theirs: at once when it is a whole
// share), or there is nothing else. -1: not yet, or taken. With the lock held.
int picklast(const run* r, bool nothingelse) {
  const int last = r->nblocks - 1;
  if (!r->chained || !r->known[last] || r->taken[last]) return -1;
  const int64_t share = length(r, last) + length(r, last) / 16;  // or so
  const bool due = r->before <= (r->nworkers - 1) * share;
  return due || nothingelse ? last : -1;
}

// The block a worker replays next, where the last block it replayed is
// `after` (-1: none) and `just` says it has done nothing since: the block
// after its own when no one has taken it, else the first whose start is
// known and that no one has taken, among the blocks before `upto`. Only
// blocks after `after`, so that a worker's tables come in the order of
// their passes. -1: none. With the lock held.
int pickreplay(const run* r, int after, bool just, int upto) {
  const int last = r->nblocks - 1;
  if (just && after < last && !r->taken[after + 1]) return after + 1;
  for (int b = after + 1; b < upto; b++)
    if (r->known[b] && !r->taken[b]) return b;
  return -1;
}

// Whether composing block b can still make a start known sooner.
bool worthcomposing(const run* r, int b) {
  return !r->taken[b] && !r->known[b + 1] && !r->pending[b] && !r->composing[b];
}

// The block to compose next: the middle in order, then (with `head`) the
// latest of the head that is worth it. -1: none. With the lock held.
int pickcompose(run* r, bool head) {
  if (!r->chained) return -1;
  const int last = r->nblocks - 1;
  while (r->nextmiddle < last && !worthcomposing(r, r->nextmiddle))
    r->nextmiddle++;
  if (r->nextmiddle < last) return r->nextmiddle++;
  if (!head) return -1;
  for (int b = r->headend - 1; b >= 1; b--)
    if (worthcomposing(r, b)) return b;
  return -1;
}

// A block's passes in calls of about tick passes, counted as they are made
// (a run whose stop was asked, stats/montecarlo/cancel.h, makes no more).
void passes(run* r, int k, int b,
            void (*step)(void* ctx, int worker, int64_t count)) {
  const blockengine* e = r->e;
  for (int64_t m = r->edge[b], to = r->edge[b + 1]; m < to && !cancelasked();) {
    const int64_t count = std::min(e->tick, to - m);
    step(e->ctx, k, count);
    m += count;
    r->done += count;
  }
}

void compose(run* r, int k, int b) {
  const blockengine* e = r->e;
  int32_t* perm = e->composing(e->ctx, k);
  for (int64_t i = 0; i < e->n; i++) perm[i] = static_cast<int32_t>(i);
  raset1_ = r->at[b];
  passes(r, k, b, e->shuffle);
}

// After a compose, with the lock held: the permutation chained onto the
// block's start, or kept until it is known (or dropped: a replay got
// there first).
void composed(run* r, int k, int b) {
  if (r->known[b + 1]) return;
  const blockengine* e = r->e;
  const int32_t* perm = e->composing(e->ctx, k);
  int32_t* to = r->slot[b + 1].data();
  if (r->known[b]) {
    const int32_t* from = r->slot[b].data();
    for (int64_t i = 0; i < e->n; i++) to[i] = from[perm[i]];
    r->known[b + 1] = 1;
    settle(r);
    r->gate.cv.notify_all();
  } else {
    std::memcpy(to, perm, sizeof(int32_t) * e->n);
    r->pending[b] = 1;
  }
}

// fresh: the worker starts the block from its known start; else it goes
// on from the block before, which it has just replayed.
void replay(run* r, int k, int b, bool fresh) {
  const blockengine* e = r->e;
  if (fresh) {
    if (r->chained)
      std::memcpy(e->labels(e->ctx, k), r->slot[b].data(),
                  sizeof(int32_t) * e->n);
    raset1_ = r->at[b];
  }
  passes(r, k, b, e->replay);
  if (b == r->nblocks - 1) {  // only this worker writes these
    if (e->last != nullptr) e->last(e->ctx, k);
    r->end = raset1_;
  }
}

// After a replay, with the lock held: the next block's start, when it was
// not known.
void replayed(run* r, int k, int b) {
  if (!r->chained || b + 1 >= r->nblocks || r->known[b + 1]) return;
  const blockengine* e = r->e;
  std::memcpy(r->slot[b + 1].data(), e->labels(e->ctx, k),
              sizeof(int32_t) * e->n);
  r->known[b + 1] = 1;
  settle(r);
  r->gate.cv.notify_all();
}

void work(run* r, int k) {
  std::unique_lock<std::mutex> l(r->gate.mu);
  if (!gatewait(&r->gate, l)) return;
  int after = -1;     // the block this worker last replayed
  bool just = false;  // and it has done nothing since
  // A stop asked (stats/montecarlo/cancel.h) ends every worker at its
  // next look here; one that waits for a start is woken by the others'
  // ends.
  while (!cancelasked()) {
    // The order of the rules of the header: the last block, the block
    // after one's own or the head's, the middle's composing (so that the
    // last block's start comes soon), any block whose start is known, the
    // head's composing.
    int b = picklast(r, false);
    if (b < 0) b = pickreplay(r, after, just, r->headend);
    int c = b < 0 ? pickcompose(r, false) : -1;
    if (b < 0 && c < 0) b = pickreplay(r, after, just, r->nblocks);
    if (b < 0 && c < 0) c = pickcompose(r, true);
    if (b < 0 && c < 0) b = picklast(r, true);
    if (b >= 0) {
      const bool goon = just && b == after + 1;
      r->taken[b] = 1;
      r->untaken--;
      if (b < r->nblocks - 1) {
        r->before -= length(r, b);
        // The last block may be due now, for a worker that waits.
        if (picklast(r, false) >= 0) r->gate.cv.notify_all();
      }
      l.unlock();
      replay(r, k, b, !goon);
      l.lock();
      replayed(r, k, b);
      after = b;
      just = true;
      continue;
    }
    if (r->untaken == 0) break;
    if (c >= 0) {
      just = false;  // the generator is the compose's now
      r->composing[c] = 1;
      if (c < r->headend) r->total += length(r, c);
      l.unlock();
      compose(r, k, c);
      l.lock();
      r->composing[c] = 0;
      composed(r, k, c);
      continue;
    }
    r->gate.cv.wait(l);
  }
  gatedone(&r->gate, l);
}

// The chained plan's lengths (see the header): the head h, the middle m
// and the last block, for W workers and compose share a. The last block
// is replayed by one worker alone, so on more than three workers it is
// made half a worker's share of the replays (a core slowed by other work
// then holds the run up less), at the price of a little more composing.
void chainedplan(int64_t passes, int w, double a, int64_t* h, int64_t* m,
                 int64_t* last) {
  a = std::min(1.0, std::max(0.05, a));
  const double lambda = w <= 3 ? 1.0 : 0.5;
  const double replays =  // each worker's replays after the head
      static_cast<double>(passes) / (w + a * (w - lambda) / (w - 1));
  *last = std::llround(lambda * replays);
  *last = std::min(passes - 1, std::max<int64_t>(1, *last));
  *h = std::llround(a * (w - lambda) * replays / (w - 1));
  *h = std::min(passes - *last - 1, std::max<int64_t>(0, *h));
  *m = passes - *last - *h;
}

// The blocks, the generator at each one's start (from this thread's, one
// block's jump after another, each length's jump prepared once) and the
// slots; false when they cannot be had.
bool plan(run* r, int64_t passes, const blocklimits* lim) {
  const int w = r->nworkers;
  const int64_t minblock = std::max<int64_t>(1, lim->minblock);
  const int64_t room = std::min(lim->maxblocks, passes / minblock);
  try {
    std::vector<int64_t>& edge = r->edge;
    if (!r->chained) {
      const int64_t blocks = std::min(kBlocksPerWorker * w, room);
      edge.resize(blocks + 1);
      for (int64_t b = 0; b <= blocks; b++) edge[b] = share(b, passes, blocks);
      r->headend = 0;
    } else {
      int64_t h, m, last;
      chainedplan(passes, w, r->e->composeshare, &h, &m, &last);
      int64_t heads = h >= minblock ? std::min(kHeadBlocks, h / minblock) : 0;
      if (heads == 0) m += h, h = 0;
      int64_t middles = std::min(std::max<int64_t>(1, m / minblock),
                                 kBlocksPerWorker * (w - 1));
      if (heads + middles + 1 > room) {
        middles = std::max<int64_t>(1, room - 1 - heads);
        heads = std::max<int64_t>(0, room - 1 - middles);
        if (heads == 0) m += h, h = 0;
      }
      edge.resize(heads + middles + 2);
      for (int64_t i = 0; i < heads; i++) edge[i] = share(i, h, heads);
      for (int64_t j = 0; j < middles; j++)
        edge[heads + j] = h + share(j, m, middles);
      edge[heads + middles] = h + m;
      edge[heads + middles + 1] = passes;
      r->headend = static_cast<int>(heads);
    }
    const int blocks = static_cast<int>(edge.size() - 1);
    r->nblocks = blocks;
    r->at.resize(blocks);
    r->at[0] = raset1_;
    std::vector<std::pair<int64_t, ranleap>> leaps;
    for (int b = 1; b < blocks; b++) {
      const int64_t len = edge[b] - edge[b - 1];
      size_t j = 0;
      while (j < leaps.size() && leaps[j].first != len) j++;
      if (j == leaps.size()) {
        leaps.emplace_back(len, ranleap{});
        amleap(&leaps[j].second, len * static_cast<int64_t>(r->e->per));
      }
      r->at[b] = r->at[b - 1];
      amjumpby(&r->at[b], &leaps[j].second);
    }
    r->known.assign(blocks, r->chained ? 0 : 1);
    r->known[0] = 1;
    r->pending.assign(blocks, 0);
    r->taken.assign(blocks, 0);
    r->composing.assign(blocks, 0);
    r->untaken = blocks;
    r->before = edge[blocks - 1];
    r->nextmiddle = r->headend;
    if (r->chained) {
      r->slot.resize(blocks);
      for (auto& s : r->slot) s.resize(r->e->n);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  int64_t total = passes;
  if (r->chained) total += r->edge[r->nblocks - 1] - r->edge[r->headend];
  r->total = total;
  return true;
}

struct seat {
  run* r;
  int k;
};

}  // namespace

int blockworkers(const blockengine* e, int64_t passes, const blocklimits* lim) {
  const int64_t minblock = std::max<int64_t>(1, lim->minblock);
  if (passes < 2 || lim->maxblocks < 2) return 0;
  int64_t w = std::min(lim->workers, kMaxWorkers);
  w = std::min(w, passes / minblock);
  if (e->n == 0) w = std::min(w, lim->maxblocks);
  return w < 2 ? 0 : static_cast<int>(w);
}

bool runblocks(const blockengine* e, int64_t passes, const blocklimits* lim,
               const int32_t* first, const blockprogress* progress) {
  const int w = blockworkers(e, passes, lim);
  if (w < 2) return false;
  run r;
  r.e = e;
  r.chained = e->n > 0;
  r.nworkers = w;
  if (!plan(&r, passes, lim)) return false;
  if (r.chained) std::memcpy(r.slot[0].data(), first, sizeof(int32_t) * e->n);
  std::vector<seat> seats;
  try {
    for (int k = 0; k < w; k++) seats.push_back({&r, k});
  } catch (const std::bad_alloc&) {
    return false;
  }
  const bool started = runworkers(
      &r.gate, &seats, [](seat* s) { work(s->r, s->k); },
      [&] {
        if (progress != nullptr && progress->tell != nullptr)
          progress->tell(progress->ctx, r.done.load(), r.total.load());
      });
  if (started) raset1_ = r.end;
  return started;
}
