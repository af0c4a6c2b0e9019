#include "run/batch.h"

#include <string>

#include "input/classicshape.h"
#include "input/datafile.h"
#include "input/errcodes.h"
#include "input/labelled.h"
#include "input/tablefile.h"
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
#include "stats/chisq.h"
#include "stats/montecarlo.h"
#include "stats/rcont.h"

namespace {

// A warning on standard error, kept for the JSON object too.
void warn(result* res, const std::string& text) {
  err_printf("mcspectra: %s: warning: %s\n", res->file, text.c_str());
  res->warnings.push_back(text);
}

bool failwith(batchfailure* fail, int status, const std::string& message,
              long line = 0, long column = 0) {
  fail->set = true;
  fail->status = status;
  fail->message = message;
  fail->line = line;
  fail->column = column;
  return false;
}

// The iterations and the exact p value of a classic run whose observed
// table is ready, into the result.
int16_t classicpasses(Run* r, const runopts* o, result* res) {
  r->time1 = plat()->monoticks();
  batchprogress progress = {r->NUMSIMS, r->time1, r->time1, false};
  bool show = plat()->errterminal();
  int16_t code = montecarlo(&r->t, &r->x, &r->rc, r->NUMSIMS,
                            show ? onbatchpass : nullptr, &progress);
  endprogress(progress.shown);
  if (code != E_OK) return code;
  r->time2 = plat()->monoticks();

  pvalue(&r->x, r->NUMSIMS);
  if (o->exact) {
    code = exactphase(r, o);
    if (code != E_OK) return code;
  }
  res->spectratype = r->nSpectraType;
  res->rows = r->t.rows;
  res->mutants = {r->t.n[0], r->t.n[1]};
  res->ntotal = a_1.ntotal;
  res->chisq = r->x.x2;
  res->seed = r->iseed;
  res->iterations = r->NUMSIMS;
  res->count = r->x.axpval;
  res->p = r->x.axrat;
  res->lower = r->x.lowerConfid;
  res->upper = r->x.upperConfid;
  res->exactasked = o->exact;
  res->exactdone = r->exactdone;
  res->exact = r->ex;
  res->exactseconds = r->exactsecs;
  res->ticks = elapsedticks(r->time1, r->time2);
  res->seconds = elapsedseconds(r->time1, r->time2);
  return E_OK;
}

// A classic data file, read as the prompt reads it, with a warning when
// its lines do not hold one pair each.
int16_t classicfile(int16_t type, const runopts* o, tablefile* tf,
                    result* res) {
  Run* r = freshrun(type);
  int16_t code = readfirstfrom(&r->dataIn, tf->f, &r->t.rows);
  tf->f = nullptr;  // the reading has it now
  if (code != E_OK) return code;
  if (tf->bytesheld) {
    std::string shape = classicwarning(tf->bytes);
    if (!shape.empty()) warn(res, shape);
  }
  code = allocstorage(r);
  if (code != E_OK) return code;
  seedrun(r, o);
  r->NUMSIMS = o->iterations;
  code = observetable(r);
  if (code != E_OK) return code;
  code = classicpasses(r, o, res);
  if (code == E_OK) freestorage(r);
  return code;
}

// Two spectra of at most 1000 mutants from a labelled table: the classic
// table of the same counts, so that the random tables and the p value are
// those of the same counts written as a classic data file.
int16_t labelledclassic(int16_t type, const runopts* o, const labelled& lt,
                        result* res) {
  Run* r = freshrun(type);
  r->t.rows = static_cast<uint16_t>(lt.rows);
  int16_t code = allocstorage(r);
  if (code != E_OK) return code;
  seedrun(r, o);
  r->NUMSIMS = o->iterations;
  Table* t = &r->t;
  for (int32_t i = 0; i < lt.rows; i++) {
    t->y[i][0] = static_cast<double>(lt.counts[2 * i]);
    t->y[i][1] = static_cast<double>(lt.counts[2 * i + 1]);
    t->n[0] += t->y[i][0];
    t->n[1] += t->y[i][1];
  }
  observed(t, &r->x);
  code = classicpasses(r, o, res);
  if (code == E_OK) freestorage(r);
  return code;
}

// Whether a labelled table can take the classic phases.
bool fitsclassic(const labelled& lt) {
  if (lt.cols != 2) return false;
  return lt.coltotal[0] + lt.coltotal[1] <= kMaxMutants;
}

std::string leftoutnote(const labelled& lt) {
  size_t k = lt.leftout.size();
  std::string note = "left out " + std::to_string(k) +
                     (k == 1 ? " category" : " categories") +
                     " with no mutants: ";
  for (size_t i = 0; i < k; i++) {
    note += (i ? ", " : "") + printable(lt.leftout[i]);
  }
  return note;
}

int labelledfile(int16_t type, const runopts* o, tablefile* tf, result* res,
                 batchfailure* fail) {
  labelled lt;
  tableerror terr;
  bool ok = parselabelled(tf->bytes, o->columns, &lt, &terr);
  closetable(tf);
  std::string().swap(tf->bytes);
  if (!ok) {
    failwith(fail, terr.status, terr.message, terr.line, terr.column);
    return terr.status;
  }
  res->spectra = lt.spectra;
  res->leftout = lt.leftout;
  if (!lt.leftout.empty()) {
    err_printf("mcspectra: %s: %s\n", res->file, leftoutnote(lt).c_str());
  }
  if (fitsclassic(lt)) return labelledclassic(type, o, lt, res);
  failwith(fail, 65,
           "more than two spectra, or more than 1000 mutants, are not yet "
           "read");
  return 65;
}

}  // namespace

int batchrun(int16_t nSpectraType, const runopts* o, batchfailure* fail) {
  fail->set = false;
  result res = {};
  res.file = o->file;
  tablefile tf;
  int16_t code = opentable(o->file, o->columns != nullptr, &tf);
  if (code != E_OK) {
    if (tf.toolarge) {
      failwith(fail, 65, "the table holds more than 256 MiB");
      return 65;
    }
    return code;
  }
  int status = tf.classic ? classicfile(nSpectraType, o, &tf, &res)
                          : labelledfile(nSpectraType, o, &tf, &res, fail);
  closetable(&tf);
  if (status != 0) return status;
  if (o->json) {
    jsonresult(res);
  } else {
    textresult(res);
  }
  return 0;
}
