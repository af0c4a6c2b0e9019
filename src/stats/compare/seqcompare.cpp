// The comparisons decided under BH (seqcompare.h): each round's open
// comparisons shared out to the workers, each drawing its batch from the
// generator and arrangement it carries.
#include "stats/compare/seqcompare.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "core/errcodes.h"
#include "core/team.h"
#include "stats/compare/classicroom.h"
#include "stats/compare/effect.h"
#include "stats/montecarlo/cancel.h"
#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/statistic.h"
#include "stats/montecarlo/wide.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"

namespace {

// What a comparison carries from one of its batches to the next.
struct carried {
  // The drawing thread's generator as the last batch left it, meaningful once started is true.
  raset1 generator;
  // The order of the labels (classic) or of the shuffle (wide) that the next batch goes on
  // permuting.
  std::vector<int32_t> arrangement;
  uint64_t count = 0;  // tables so far that reached the statistic
  bool started = false;
  int64_t round = 0;  // the last round that drew it (from 1)
};

// The same split as runon() makes, on the mutants of both columns together, so a comparison takes
// the same path here as in its fixed-count run.
bool isclassic(const comparework* w) {
  int64_t total = 0;
  for (int64_t c : w->cells) total += c;
  return total <= kMaxMutants;
}

// `tables` more of w's tables, from where c left off; false when its
// table cannot be drawn.
bool drawmore(const comparework* w, carried* c, uint64_t tables,
              const compareopts& o, classicroom* r) {
  if (isclassic(w)) {
    loadroom(r, w->cells.data(), w->rows, o.statistic);
    Table* t = &r->t;
    a1* labels = r->labels.get();
    // Must come before the copy below: preparing numbers the labels afresh, and the carried
    // arrangement then replaces that numbering. The copy also relies on at() giving the same table
    // in every round.
    if (rcprepare(labels, t) != E_OK) return false;
    if (c->started) {
      std::memcpy(labels->nvect, c->arrangement.data(),
                  sizeof(int32_t) * c->arrangement.size());
      raset1_ = c->generator;
    } else {
      amrset_(w->seed);
    }
    Chisq* x = r->x.get();
    const mcstatistic* stat = statof(x);
    for (uint64_t m = 0; m < tables && !cancelasked(); m++) {
      rcdraw(labels, t, r->w.get());
      stat->count(t, x);
    }
    c->arrangement.assign(labels->nvect, labels->nvect + labels->ntotal);
    // The room is loaded anew for each batch, so axpval holds this batch's hits alone and is added
    // to the earlier ones.
    c->count += static_cast<uint64_t>(x->axpval);
  } else {
    widetable wt;
    if (o.statistic != nullptr) wt.stat = o.statistic;
    if (widebuild(&wt, w->cells.data(), w->rows, 2) != kWideOK) return false;
    if (c->started) {
      raset1_ = c->generator;
    } else {
      amrset_(w->seed);
    }
    c->count += widemc(&wt, tables, nullptr, nullptr, nullptr, &c->arrangement);
  }
  // Saved before this thread turns to another comparison, which would reseed or replace its
  // generator.
  c->generator = raset1_;
  c->started = true;
  return true;
}

// State shared by all rounds. carry is indexed by test, and a round hands each of its entries to
// one worker; rooms and works are indexed by worker, so no locks are needed.
struct rounds {
  comparetableat at;
  void* ctx;
  const compareopts* o;
  team* pool;
  std::vector<carried> carry;
  int64_t round = 0;
  std::vector<std::unique_ptr<classicroom>> rooms;
  std::vector<comparework> works;
};

// Open test k of the round on worker `worker`.
bool drawone(rounds* d, int worker, int32_t test, uint64_t tables,
             uint64_t* count) {
  comparework* w = &d->works[worker];
  carried* c = &d->carry[test];
  // The worker's scratch comparework is refilled here for each test. With a pool, at() is called
  // from several workers at once, each with its own w.
  if (!d->at(d->ctx, test, w) ||
      !drawmore(w, c, tables, *d->o, d->rooms[worker].get()))
    return false;
  *count = c->count;
  return true;
}

// counts gets running totals, not the batch's: 12 hits in the first batch and 7 in the second give
// 12, then 19.
int drawround(void* ctx, const int32_t* tests, const uint64_t* tables,
              int32_t n, uint64_t* counts) {
  rounds* d = static_cast<rounds*>(ctx);
  // Comparisons that drew last round and not now are decided: their
  // arrangements are let go.
  const int64_t now = ++d->round;
  for (int32_t k = 0; k < n; k++) d->carry[tests[k]].round = now;
  for (carried& c : d->carry) {
    // A test drawn in round 2 but not in round 3 still bears 2 = 3 - 1 and is freed in round 3.
    // The swap releases the memory, which clear() would keep. A test let go must not be drawn
    // again, as its arrangement is gone.
    if (c.round == now - 1) std::vector<int32_t>().swap(c.arrangement);
  }
  if (d->pool == nullptr) {
    for (int32_t k = 0; k < n; k++) {
      if (!drawone(d, 0, tests[k], tables[k], &counts[k])) return 1;
    }
    return 0;
  }
  std::atomic<int32_t> next{0};
  std::atomic<bool> failed{false};
  d->pool->run(
      [&](int worker) {
        for (;;) {
          int32_t k = next.fetch_add(1, std::memory_order_relaxed);
          if (k >= n) return;
          // A failure does not stop the other workers; the round is finished and reported as
          // failed afterwards.
          if (!drawone(d, worker, tests[k], tables[k], &counts[k]))
            failed.store(true, std::memory_order_relaxed);
        }
      },
      [] { return false; });
  return failed.load() ? 1 : 0;
}

}  // namespace

int decidecomparisons(int64_t n, comparetableat at, void* ctx,
                      const compareopts& o, const manyplan& plan, team* pool,
                      std::vector<manytest>* out) {
  // Tests are numbered in 32 bits from here on.
  if (n > INT32_MAX) return 1;
  rcchoose();
  rounds d;
  d.at = at;
  d.ctx = ctx;
  d.o = &o;
  d.pool = pool;
  d.carry.resize(static_cast<size_t>(n));
  const int workers = pool != nullptr ? pool->size() : 1;
  d.works.resize(static_cast<size_t>(workers));
  for (int k = 0; k < workers; k++) d.rooms.emplace_back(new classicroom());
  return manyrounds(&plan, static_cast<int32_t>(n), drawround, &d, out);
}

// Draws no tables: the statistic is rebuilt from the cells, and p and its limits come from t's
// count and tables.
void seqcomplete(comparework* w, const manytest& t, const compareopts& o) {
  w->classic = isclassic(w);
  effectsizes(w->cells.data(), w->rows, &w->cosine, &w->tvd);
  std::unique_ptr<classicroom> r(new classicroom());
  if (w->classic) {
    loadroom(r.get(), w->cells.data(), w->rows, o.statistic);
    // Read now, since x is cleared below before the drawn count is put in.
    w->x2 = r->x->x2;
  } else {
    widetable wt;
    if (o.statistic != nullptr) wt.stat = o.statistic;
    if (widebuild(&wt, w->cells.data(), w->rows, 2) != kWideOK) {
      w->code = E_TOOMANY;
      return;
    }
    w->x2 = wt.x2;
  }
  Chisq* x = r->x.get();
  *x = Chisq{};
  x->axpval = static_cast<double>(t.count);
  pvalue(x, static_cast<uint32_t>(t.tables));
  w->count = x->axpval;
  w->p = x->axrat;
  w->lower = x->lowerConfid;
  w->upper = x->upperConfid;
}
