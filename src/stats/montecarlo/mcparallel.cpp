#include "stats/montecarlo/mcparallel.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/errcodes.h"
#include "stats/montecarlo/cancel.h"
#include "stats/montecarlo/scheduler.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"

namespace {

// What a worker writes at every pass lies in cache lines of its own: a
// line that two workers write bounces between their cores.
constexpr size_t kLine = 64;
template <typename T>
struct alignas(kLine) own {
  T v{};
};

// A composed pass's time as a share of a replayed one, for the
// scheduler's plan only (0.72 to 0.83 on 170 rows, 0.82 on 50, alone and
// on workers: bench/README.md).
constexpr double kComposeShare = 0.8;
// Passes a call of the scheduler: the progress count moves by as many.
constexpr int64_t kTick = 64;

// A worker's own table cells, scratch and statistic (its counts summed
// over the blocks it replays), its labels and the labels it composes in.
struct worker {
  Table t;                    // the caller's, with cells of its own
  std::vector<int16_t> room;  // the cells, a line clear on either side
  int16_t* cells;
  std::vector<int16_t*> rows;
  std::unique_ptr<own<rcwork>> w;
  std::unique_ptr<own<Chisq>> x;
  std::unique_ptr<own<a1>> labels, composing;
};

struct engine {
  std::vector<worker> ws;
  const mcwatch* watch;
  // The last pass's end: what one core leaves.
  std::vector<int32_t> lastlabels;
  std::vector<int16_t> lastcells;
  double lastx2m = 0;
};

int32_t* labelsof(void* ctx, int k) {
  return static_cast<engine*>(ctx)->ws[k].labels->v.nvect;
}

int32_t* composingof(void* ctx, int k) {
  return static_cast<engine*>(ctx)->ws[k].composing->v.nvect;
}

void composepasses(void* ctx, int k, int64_t count) {
  worker& v = static_cast<engine*>(ctx)->ws[k];
  for (int64_t m = 0; m < count; m++) rcshuffle(&v.composing->v, &v.w->v);
}

void replaypasses(void* ctx, int k, int64_t count) {
  engine* g = static_cast<engine*>(ctx);
  worker& v = g->ws[k];
  a1* labels = &v.labels->v;
  rcwork* w = &v.w->v;
  Chisq* x = &v.x->v;
  const mcwatch* watch = g->watch;
  const mcstatistic* stat = statof(x);
  for (int64_t m = 0; m < count; m++) {
    rcdraw(labels, &v.t, w);
    stat->count(&v.t, x);
    if (watch != nullptr) watch->table(watch->ctx, k, &v.t, x->x2m);
  }
}

void last(void* ctx, int k) {
  engine* g = static_cast<engine*>(ctx);
  const worker& v = g->ws[k];
  const a1* labels = &v.labels->v;
  g->lastlabels.assign(labels->nvect, labels->nvect + labels->ntotal);
  g->lastcells.assign(v.cells, v.cells + 2 * static_cast<size_t>(v.t.rows));
  g->lastx2m = v.x->v.x2m;
}

// Every worker's scratch, from the caller's table and statistic; false
// when it cannot be had.
bool setup(engine* g, int workers, const Table* t, const Chisq* x, int32_t n) {
  try {
    g->ws.resize(workers);
    for (worker& v : g->ws) {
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
      v.labels->v.ntotal = n;
      v.composing.reset(new own<a1>());
      v.composing->v.ntotal = n;
    }
    g->lastlabels.reserve(n);
    g->lastcells.reserve(2 * static_cast<size_t>(t->rows));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The serial loop, passes m to NUMSIMS.
int16_t serial(Table* t, Chisq* x, rcwork* w, uint32_t m, uint32_t NUMSIMS,
               mcpass onpass, void* ctx, const mcwatch* watch) {
  const mcstatistic* stat = statof(x);
  for (;; m++) {
    if (onpass != nullptr) onpass(ctx, m);
    int16_t code = rcont(t, w);  // fails on the first table only
    if (code != E_OK) return code;
    stat->count(t, x);
    if (watch != nullptr) watch->table(watch->ctx, 0, t, x->x2m);
    if (m == NUMSIMS || cancelasked()) return E_OK;
  }
}

// onpass for every m up to the share of the work done, in order; the
// first table's (m = 1) came before the workers.
struct teller {
  mcpass onpass;
  void* ctx;
  uint32_t NUMSIMS;
  uint32_t told;
  void upto(uint32_t m) {
    for (; told < m; told++)
      if (onpass != nullptr) onpass(ctx, told + 1);
  }
  static void tell(void* ctx, int64_t done, int64_t total) {
    teller* p = static_cast<teller*>(ctx);
    p->upto(static_cast<uint32_t>(1 + static_cast<double>(p->NUMSIMS - 1) *
                                          done / total));
  }
};

}  // namespace

int16_t mcparallel(Table* t, Chisq* x, rcwork* w, uint32_t NUMSIMS, int workers,
                   mcpass onpass, void* ctx, const mcwatch* watch,
                   uint32_t minblock) {
  if (NUMSIMS == 0) return E_OK;
  // The first table on this thread: it prepares the labels, chooses the
  // drawing and lays out the statistic's terms.
  if (onpass != nullptr) onpass(ctx, 1);
  int16_t code = rcont(t, w);
  if (code != E_OK) return code;
  statof(x)->count(t, x);
  if (watch != nullptr) watch->table(watch->ctx, 0, t, x->x2m);
  if (NUMSIMS == 1) return E_OK;

  const int64_t passes = NUMSIMS - 1;
  engine g;
  g.watch = watch;
  const blockengine e = {&g,
                         a_1.ntotal,
                         static_cast<uint64_t>(a_1.ntotal),
                         kComposeShare,
                         kTick,
                         labelsof,
                         composingof,
                         composepasses,
                         replaypasses,
                         last};
  blocklimits lim = {workers, minblock < 1 ? 1 : minblock, INT32_MAX};
  lim.workers = blockworkers(&e, passes, &lim);
  if (lim.workers < 2 || !setup(&g, lim.workers, t, x, a_1.ntotal))
    return serial(t, x, w, 2, NUMSIMS, onpass, ctx, watch);
  teller said = {onpass, ctx, NUMSIMS, 1};
  const blockprogress progress = {teller::tell, &said};
  if (!runblocks(&e, passes, &lim, a_1.nvect, &progress))
    return serial(t, x, w, 2, NUMSIMS, onpass, ctx, watch);
  if (cancelasked()) return E_OK;  // what it made is to be thrown away
  said.upto(NUMSIMS);

  // What one core would have left.
  for (const worker& k : g.ws) {
    x->axpval += k.x->v.axpval;  // whole numbers: exact in any order
    x->fast.exact += k.x->v.fast.exact;
    w->rc_redone += k.w->v.rc_redone;
  }
  x->x2m = g.lastx2m;
  for (size_t i = 0; i < t->rows; i++) {
    t->itab[i][0] = g.lastcells[2 * i];
    t->itab[i][1] = g.lastcells[2 * i + 1];
  }
  std::memcpy(a_1.nvect, g.lastlabels.data(), sizeof(int32_t) * a_1.ntotal);
  return E_OK;
}
