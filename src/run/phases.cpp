#include "run/phases.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "core/errcodes.h"
#include "core/ticks.h"
#include "input/datafile.h"
#include "platform/platform.h"
#include "run/options/options.h"
#include "run/output/progress.h"
#include "run/output/result.h"
#include "run/promptscreen.h"
#include "run/run.h"
#include "run/storage.h"
#include "stats/exact/exact.h"
#include "stats/montecarlo/cancel.h"
#include "stats/montecarlo/chisq.h"
#include "stats/rng/ranmar.h"

namespace {

// The totals the exact p value needs, tested as the first random table
// tests them, in the same order and with the same codes: a run of no
// iteration has drawn no table.
int16_t checktotals(const Table* t) {
  if (t->rows <= 0) return E_NOROWS;
  for (long i = 0; i < t->rows; i++) {
    if (t->irow[i] <= 0) return E_ROWTOTAL;
  }
  if (t->icol[0] <= 0) return E_COL0TOTAL;
  if (t->icol[1] <= 0) return E_COLTOTAL;
  if (int32_t{t->icol[0]} + t->icol[1] > kMaxMutants || t->toobig) {
    return E_TOOMANY;
  }
  return E_OK;
}

}  // namespace

Run* freshrun(int16_t nSpectraType) {
  static Run run;
  Run* r = &run;
  static_assert(std::is_trivially_copyable<Run>::value, "Run is plain data");
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->nSpectraType = nSpectraType;
  r->t.cols = 2;
  return r;
}

int16_t readtable(Run* r, const char* file) {
  int16_t code = readfirst(&r->dataIn, file, &r->t.rows);
  if (code != E_OK) return code;
  return allocstorage(r);
}

void seedrun(Run* r, const runopts* o) { r->iseed = seedgenerator(o); }

int32_t seedgenerator(const runopts* o) {
  // The prompt seeds from the clock's ticks, as it always has; batch mode
  // from a source that differs between runs started at the same moment
  // (the ticks would give them all one stream).
  bool seeded = o != nullptr && o->seeded;
  bool batch = o != nullptr && o->batch;
  int32_t seed =
      seeded ? o->seed
      : batch
          ? static_cast<int32_t>(plat()->entropy() % (uint32_t{kSeedMax} + 1))
          : plat()->ticks();
  amrset_(seed);
  // The prompt's dialogue shows the seed as it is drawn; batch mode's text
  // output shows it with the result (run/output/textout.h).
  if (o == nullptr || !o->batch) {
    con_printf("\nRandom number generator seeded with %li\n",
               static_cast<long>(seed));
  }
  return seed;
}

int16_t observetable(Run* r) {
  int16_t code = readsecond(&r->dataIn, r->t.rows, r->t.y, r->t.n);
  if (code != E_OK) return code;
  observed(&r->t, &r->x);
  return E_OK;
}

int16_t exactphase(Run* r, const runopts* o) {
  const Table* t = &r->t;
  int16_t code = checktotals(t);
  if (code != E_OK) return code;
  std::vector<int32_t> tot(t->rows), first(t->rows);
  for (long i = 0; i < t->rows; i++) {
    tot[i] = t->irow[i];
    first[i] = static_cast<int32_t>(t->y[i][0]);
  }
  // Timed by a clock that does not wrap: a limit may pass a day.
  double start = plat()->monoseconds();
  exactclockctx c = {
      start, start, o->exactseconds, plat()->errterminal(), false, 0, 1};
  exactlimits lim = exactdefaults(exactnow, &c);
  lim.seconds = o->exactseconds;
  lim.progress = exactbounds;
  // The workers of the Monte Carlo count here too (the bounds are the
  // same for any count, given the same work).
  lim.workers = o->jobs;
  r->ex = exactp(tot.data(), first.data(), t->rows, &lim);
  r->exactsecs = plat()->monoseconds() - start;
  r->exactdone = true;
  endprogress(c.shown);
  return E_OK;
}

int16_t afterpasses(Run* r, const runopts* o) {
  pvalue(&r->x, r->NUMSIMS);
  // (A run stopped from outside, src/engine, has no use for it.)
  return o->exact && !cancelasked() ? exactphase(r, o)
                                    : static_cast<int16_t>(E_OK);
}

void classicresult(const Run* r, const runopts* o, result* res) {
  res->spectratype = r->nSpectraType;
  res->rows = r->t.rows;
  res->mutants = {r->t.n[0], r->t.n[1]};
  // The table's own total (a_1.ntotal is set only by a first pass).
  res->ntotal =
      static_cast<int64_t>(r->t.n[0]) + static_cast<int64_t>(r->t.n[1]);
  res->chisq = r->x.x2;
  res->seed = r->iseed;
  res->iterations = r->NUMSIMS;
  res->count = r->x.axpval;
  res->p = r->x.axrat;
  res->lower = r->x.lowerConfid;
  res->upper = r->x.upperConfid;
  res->exactasked = o != nullptr && o->exact;
  res->exactdone = r->exactdone;
  res->exact = r->ex;
  res->exactseconds = r->exactsecs;
  res->ticks = elapsedticks(r->time1, r->time2);
  res->seconds = elapsedseconds(r->time1, r->time2);
}
