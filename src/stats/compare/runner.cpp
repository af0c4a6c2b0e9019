#include "stats/compare/runner.h"

#include <atomic>
#include <memory>

#include "core/errcodes.h"
#include "core/team.h"
#include "stats/categories/maxt.h"
#include "stats/compare/catcompare.h"
#include "stats/compare/classicroom.h"
#include "stats/compare/effect.h"
#include "stats/montecarlo/cancel.h"
#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/statistic.h"
#include "stats/montecarlo/wide.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"

namespace {

// What is gathered from each random table: for the null intervals its
// cosine and distance, for the categories its max-T rank (acc).
struct nullvalues {
  std::vector<double> cosine, tvd;
  int32_t rows = 0;  // the tables' (for the wide path's callback)
  bool effect = false;
  maxtacc* acc = nullptr;
  template <typename T>
  void add(const T* cells, int32_t rows) {
    if (acc != nullptr) maxtadd(cells);
    if (!effect) return;
    double c, d;
    effectsizes(cells, rows, &c, &d);
    cosine.push_back(c);
    tvd.push_back(d);
  }
  void maxtadd(const int16_t* cells) { maxtadd16(acc, cells); }
  void maxtadd(const int32_t* cells) { maxtadd32(acc, cells); }
  void into(comparework* w) {
    w->nulllo[0] = quantile7(&cosine, 0.025);
    w->nullhi[0] = quantile7(&cosine, 0.975);
    w->nulllo[1] = quantile7(&tvd, 0.025);
    w->nullhi[1] = quantile7(&tvd, 0.975);
  }
};

// The classic path's Monte Carlo, as montecarlo() of a fresh process:
// the labels numbered at the first table, every table counted by the
// fast sum.
void classicmc(comparework* w, const compareopts& o, classicroom* r,
               nullvalues* nv) {
  loadroom(r, w->cells.data(), w->rows, o.statistic);
  Table* t = &r->t;
  Chisq* x = r->x.get();
  w->x2 = x->x2;
  amrset_(w->seed);
  if (o.iterations > 0) {
    w->code = rcprepare(r->labels.get(), t);
    if (w->code != E_OK) return;
  }
  const mcstatistic* stat = statof(x);
  // (A stop asked ends the loop: what it counted is thrown away.)
  for (uint32_t m = 0; m < o.iterations && !cancelasked(); m++) {
    rcdraw(r->labels.get(), t, r->w.get());
    stat->count(t, x);
    if (nv != nullptr) nv->add(r->cells.data(), w->rows);
  }
  pvalue(x, o.iterations);
  w->count = x->axpval;
  w->p = x->axrat;
  w->lower = x->lowerConfid;
  w->upper = x->upperConfid;
}

void onwidetable(void* ctx, const int32_t* cells, double) {
  nullvalues* nv = static_cast<nullvalues*>(ctx);
  nv->add(cells, static_cast<int32_t>(nv->rows));
}

// The tables of any size, as widemcjobs() gives them on one core.
void widemcrun(comparework* w, const compareopts& o, nullvalues* nv) {
  widetable wt;
  if (o.statistic != nullptr) wt.stat = o.statistic;
  if (widebuild(&wt, w->cells.data(), w->rows, 2) != kWideOK) {
    w->code = E_TOOMANY;
    return;
  }
  w->x2 = wt.x2;
  amrset_(w->seed);
  uint64_t count =
      widemc(&wt, o.iterations, nv ? onwidetable : nullptr, nullptr, nv);
  std::unique_ptr<Chisq> x(new Chisq());
  x->axpval = static_cast<double>(count);
  pvalue(x.get(), o.iterations);
  w->count = x->axpval;
  w->p = x->axrat;
  w->lower = x->lowerConfid;
  w->upper = x->upperConfid;
}

// The exact p value of a classic comparison, on this thread alone.
void exacton(comparework* w, const compareopts& o) {
  std::vector<int32_t> tot(static_cast<size_t>(w->rows));
  std::vector<int32_t> first(tot.size());
  for (size_t i = 0; i < tot.size(); i++) {
    first[i] = static_cast<int32_t>(w->cells[2 * i]);
    tot[i] = static_cast<int32_t>(w->cells[2 * i] + w->cells[2 * i + 1]);
  }
  exactlimits lim = exactdefaults(o.now, o.ctx);
  lim.seconds = o.exactseconds;
  lim.memory = kCompareExactMemory;
  lim.workers = 1;
  w->ex = exactp(tot.data(), first.data(), w->rows, &lim);
  w->exactmade = true;
}

void runon(comparework* w, const compareopts& o, classicroom* r) {
  int64_t total = 0;
  for (int64_t c : w->cells) total += c;
  w->classic = total <= kMaxMutants;
  effectsizes(w->cells.data(), w->rows, &w->cosine, &w->tvd);
  nullvalues nv;
  nv.rows = w->rows;
  nv.effect = o.intervals;
  maxtacc acc;
  if (o.categories) {
    maxtprep(&acc, w->cells.data(), w->rows, 2, 0);
    nv.acc = &acc;
  }
  nullvalues* gather = o.intervals || o.categories ? &nv : nullptr;
  if (w->classic) {
    classicmc(w, o, r, gather);
  } else {
    widemcrun(w, o, gather);
  }
  if (w->code != E_OK) return;
  if (o.exact && w->classic) exacton(w, o);
  if (o.categories) {
    comparecats(w->cells.data(), w->rows, &w->cats);
    if (o.iterations > 0) comparecatsmaxt(acc, &w->cats);
  }
  if (!o.intervals) return;
  nv.into(w);
  bootintervals(w->cells.data(), w->rows, w->bootlo, w->boothi);
}

}  // namespace

void runcomparison(comparework* w, const compareopts& o) {
  classicroom r;
  runon(w, o, &r);
}

void runcomparisons(comparework* work, int64_t n, const compareopts& o,
                    team* pool) {
  // The drawing is chosen once, before threads could race to choose it.
  rcchoose();
  if (pool == nullptr) {
    classicroom r;
    for (int64_t k = 0; k < n; k++) runon(&work[k], o, &r);
    return;
  }
  std::atomic<int64_t> next{0};
  int size = pool->size();
  std::vector<std::unique_ptr<classicroom>> rooms(size);
  for (auto& r : rooms) r.reset(new classicroom());
  pool->run(
      [&](int worker) {
        for (;;) {
          int64_t k = next.fetch_add(1, std::memory_order_relaxed);
          if (k >= n) return;
          runon(&work[k], o, rooms[worker].get());
        }
      },
      [] { return false; });
}
