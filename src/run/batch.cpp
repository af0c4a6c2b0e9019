#include "run/batch.h"

#include "input/errcodes.h"
#include "platform/platform.h"
#include "run/json.h"
#include "run/options.h"
#include "run/phases.h"
#include "run/progress.h"
#include "run/report.h"
#include "run/result.h"
#include "run/run.h"
#include "run/storage.h"
#include "run/textout.h"
#include "stats/montecarlo.h"
#include "stats/rcont.h"

namespace {

result makeresult(const Run* r, const char* file) {
  result res = {};
  res.file = file;
  res.spectratype = r->nSpectraType;
  res.rows = r->t.rows;
  res.mutants = {r->t.n[0], r->t.n[1]};
  res.ntotal = a_1.ntotal;
  res.chisq = r->x.x2;
  res.seed = r->iseed;
  res.iterations = r->NUMSIMS;
  res.count = r->x.axpval;
  res.p = r->x.axrat;
  res.lower = r->x.lowerConfid;
  res.upper = r->x.upperConfid;
  res.exactdone = r->exactdone;
  res.exact = r->ex;
  res.exactseconds = r->exactsecs;
  res.ticks = elapsedticks(r->time1, r->time2);
  res.seconds = elapsedseconds(r->time1, r->time2);
  return res;
}

}  // namespace

int16_t batchrun(int16_t nSpectraType, const runopts* o) {
  Run* r = freshrun(nSpectraType);
  int16_t code = readtable(r, o->file);
  if (code != E_OK) return code;

  seedrun(r, o);
  r->NUMSIMS = o->iterations;

  code = observetable(r);
  if (code != E_OK) return code;

  r->time1 = plat()->monoticks();
  batchprogress progress = {r->NUMSIMS, r->time1, r->time1, false};
  bool show = plat()->errterminal();
  code = montecarlo(&r->t, &r->x, &r->rc, r->NUMSIMS,
                    show ? onbatchpass : nullptr, &progress);
  endprogress(progress.shown);
  if (code != E_OK) return code;
  r->time2 = plat()->monoticks();

  pvalue(&r->x, r->NUMSIMS);
  if (o->exact) {
    code = exactphase(r, o);
    if (code != E_OK) return code;
  }
  result res = makeresult(r, o->file);
  if (o->json) {
    jsonresult(res);
  } else {
    textresult(res);
  }
  freestorage(r);
  return E_OK;
}
