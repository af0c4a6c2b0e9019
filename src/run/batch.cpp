#include "run/batch.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/errcodes.h"
#include "core/errors.h"
#include "core/matrix.h"
#include "core/ticks.h"
#include "input/classicshape.h"
#include "input/datafile.h"
#include "input/labelled.h"
#include "input/longtable.h"
#include "input/samplesheet.h"
#include "input/tablefile.h"
#include "input/tablehints.h"
#include "input/variants/calls.h"
#include "platform/platform.h"
#include "run/batchsteps.h"
#include "run/categoryphase.h"
#include "run/compare/comparephase.h"
#include "run/gather.h"
#include "run/groupphase.h"
#include "run/options/options.h"
#include "run/output/json.h"
#include "run/output/progress.h"
#include "run/output/reportout.h"
#include "run/output/result.h"
#include "run/output/textout.h"
#include "run/output/tsvout.h"
#include "run/phases.h"
#include "run/promptscreen.h"
#include "run/run.h"
#include "run/storage.h"
#include "stats/compare/compare.h"
#include "stats/groups/spread.h"
#include "stats/montecarlo/binomci.h"
#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/mcparallel.h"
#include "stats/montecarlo/montecarlo.h"
#include "stats/montecarlo/statistic.h"
#include "stats/montecarlo/wide.h"
#include "stats/montecarlo/widejobs.h"
#include "stats/rng/ranmar.h"
#include "stats/sequential/sequential.h"
#include "stats/tables/boyett.h"

namespace batchsteps {

// A warning on standard error, kept for the JSON object too.
void warn(result* res, const std::string& text) {
  err_printf("mcspectra: %s: warning: %s\n", res->file, text.c_str());
  res->warnings.push_back(text);
}

// A file that could be opened but not read through, with the system's
// reason.
int readfailure(status* fail) {
  failwith(fail, 9, "the file cannot be read (" + plat()->filereason() + ")");
  return 9;
}

// A row of zeros, named: the reading stopped at it, so it is the first
// row read whose cells are both 0 (a classic file's rows count from 1).
int zerorow(const Run* r, status* fail) {
  long row = 0;
  while (row < r->t.rows && (r->t.y[row][0] != 0 || r->t.y[row][1] != 0)) {
    row++;
  }
  failwith(fail, E_ZEROROW,
           std::string(ptrError[E_ZEROROW]) + " (row " +
               std::to_string(row + 1) + ")");
  return E_ZEROROW;
}

void onbatchline(void* ctx, uint32_t m) {
  batchline* p = static_cast<batchline*>(ctx);
  onbatchpass(&p->line, p->before + m);
}

// The tables of a run: all -n of them, or with --alpha batch after batch
// until the count decides (stats/sequential/sequential.h), the decision
// into res. draw is given the batchline's context, whose `before` it
// moves on. Returns 0 or draw's failure; the tables and count into out.
int drawtables(const runopts* o, result* res, seqdraw draw, void* ctx,
               seqoutcome* out) {
  if (!o->sequential) {
    *out = {kSeqUndecided, o->iterations, 0};
    return o->iterations > 0 ? draw(ctx, o->iterations, &out->count) : 0;
  }
  const seqplan plan = {o->alpha, o->risk, o->iterations, kSeqBatch};
  int code = seqrun(&plan, draw, ctx, out);
  res->sequential = true;
  res->alpha = o->alpha;
  res->risk = o->risk;
  res->decision = out->decision;
  res->byboundary = out->decision != kSeqUndecided;
  res->most = o->iterations;
  return code;
}

struct classicdraw {
  Run* r;
  int workers;
  const mcwatch* watch;
  bool show;
  batchline line;
};

int drawclassic(void* ctx, uint64_t tables, uint64_t* count) {
  classicdraw* c = static_cast<classicdraw*>(ctx);
  Run* r = c->r;
  // The generator and the labels go on from the batch before, as one
  // run of all the tables would.
  int16_t code = mcparallel(&r->t, &r->x, &r->rc, static_cast<uint32_t>(tables),
                            c->workers, c->show ? onbatchline : nullptr,
                            &c->line, c->watch);
  c->line.before += static_cast<uint32_t>(tables);
  *count = static_cast<uint64_t>(r->x.axpval);
  return code;
}

// The iterations and the exact p value of a classic run whose observed
// table is ready, into the result.
int16_t classicpasses(Run* r, const batchctx& b) {
  const runopts* o = b.o;
  const cattable& ct = *b.ct;
  gather* g = b.g;
  result* res = b.res;
  int workers = o->jobs;
  // Another statistic orders the tables: its observed value takes the
  // chi-square's place in the count, the result keeps both.
  const double pearson = r->x.x2;
  if (o->statistic != nullptr) o->statistic->observed(&r->t, &r->x);
  gatherprep(g, o->gathercategories, o->gatherhistogram, ct.counts.data(),
             ct.rows, ct.cols, r->x.x2, workers);
  r->time1 = plat()->monoticks();
  classicdraw c = {r,
                   workers,
                   gathering(g) ? &g->watch : nullptr,
                   plat()->errterminal(),
                   {{r->NUMSIMS, r->time1, r->time1, false}, 0}};
  seqoutcome out;
  int16_t code =
      static_cast<int16_t>(drawtables(o, res, drawclassic, &c, &out));
  endprogress(c.line.line.shown);
  if (code != E_OK) return code;
  r->NUMSIMS = static_cast<uint32_t>(out.tables);
  r->time2 = plat()->monoticks();

  code = afterpasses(r, o);
  if (code != E_OK) return code;
  classicresult(r, o, res);
  if (o->statistic != nullptr) {
    res->statistic = o->statistic;
    res->statvalue = r->x.x2;
    res->chisq = pearson;
  }
  return E_OK;
}

// A classic data file, read as the prompt reads it, with a warning when
// its lines do not hold one pair each.
int classicfile(const batchctx& b, tablefile* tf) {
  int16_t type = b.type;
  const runopts* o = b.o;
  result* res = b.res;
  cattable* ct = b.ct;
  status* fail = b.fail;
  Run* r = freshrun(type);
  int16_t code = readfirstfrom(&r->dataIn, tf->f, &r->t.rows);
  tf->f = nullptr;  // the reading has it now
  // What the classic codes hide, in batch mode's words: a read error is
  // no missing or short file, and a file without numbers no lack of
  // memory.
  if (code == E_OK && r->t.rows == 0 && r->dataIn.fault == DF_NONUMBERS) {
    failwith(fail, 65, "no numbers in the file");
    return 65;
  }
  if (code == E_NOFILE && r->dataIn.fault == DF_READ) return readfailure(fail);
  if (code != E_OK) return code;
  code = allocstorage(r);
  if (code != E_OK) return code;
  seedrun(r, o);
  r->NUMSIMS = o->iterations;
  code = observetable(r);
  if (code == E_SHORT && r->dataIn.fault == DF_READ) return readfailure(fail);
  if (code == E_ZEROROW) return zerorow(r, fail);
  if (code != E_OK) return code;
  // Said once the file was read as pairs: a file that fails has its
  // message alone.
  if (tf->bytesheld) {
    std::string shape = classicwarning(tf->bytes);
    if (!shape.empty()) warn(res, shape);
  }
  // Its categories, when asked for, are named by their row numbers.
  ct->rows = r->t.rows;
  ct->cols = 2;
  for (int32_t i = 0; o->gathercategories && i < ct->rows; i++) {
    ct->labels.push_back(std::to_string(i + 1));
    for (int j = 0; j < 2; j++) {
      ct->counts.push_back(static_cast<int64_t>(r->t.y[i][j]));
    }
  }
  code = classicpasses(r, b);
  if (code == E_OK) freestorage(r);
  return code;
}

// What every run adds to its p value: the count plus one over the
// iterations plus one, and the exact binomial limits.
void plusoneandexactlimits(result* res) {
  if (res->iterations == 0) return;
  res->pplusone = (res->count + 1) / (static_cast<double>(res->iterations) + 1);
  clopperpearson(static_cast<uint64_t>(res->count), res->iterations, 0.95,
                 &res->cplower, &res->cpupper);
}

// What follows the passes of every run that got through them (status 0):
// the group test, the p value's companions, the categories' figures.
int finishrun(const batchctx& b, int status) {
  const runopts* o = b.o;
  result& res = *b.res;
  if (status == 0 && res.grouped) status = grouppass(o, &res, b.fail);
  if (status != 0) return status;
  plusoneandexactlimits(&res);
  if (o->gathercategories) {
    res.categories = o->categories;
    res.allcategories = o->allcategories;
    catfigures(*b.ct, o->jobs, &res);
    gatherdone(b.g);
    if (res.iterations > 0) catmaxt(b.g->acc[0], &res);
    if (res.grouped) groupcategories(&res);
  }
  return 0;
}

// A command line that repeats the run, for the report's header.
std::string repeatline(const runopts* o, const result& res) {
  std::string line =
      "mcspectra -n " + std::to_string(res.iterations) + " -s " +
      std::to_string(res.seed) +
      (o->calls.any() ? callwords(o->calls) : " -f " + shellword(o->file));
  if (o->columns != nullptr) line += " --columns " + shellword(o->columns);
  if (o->longtable) {
    line += o->longnames ? " --long=" + shellword(o->longnames) : " --long";
  }
  if (o->groups != nullptr) line += " --groups " + shellword(o->groups);
  if (o->model) line += " --model dm";
  if (o->exact) line += " --exact";
  // -n is the tables drawn: a sequential run given as many stops there.
  if (o->sequential) {
    char buf[80];
    std::snprintf(buf, sizeof buf, " --alpha %.17g --risk %.17g", o->alpha,
                  o->risk);
    line += buf;
  }
  if (o->word != nullptr) line += " " + shellword(o->word);
  if (std::strcmp(o->file, "-") == 0) line += " < TABLE";
  return line;
}

}  // namespace batchsteps

using namespace batchsteps;

int comparelabelled(int16_t nSpectraType, const runopts* o, labelled* lt,
                    const samplesheet* sheet, result* res, status* fail) {
  *fail = status();
  idim2throw(true);
  cattable ct = {};
  gather g = {};
  const batchctx b = {nSpectraType, o, res, &ct, &g, fail};
  return finishrun(b, comparetable(b, lt, sheet));
}

int batchrun(int16_t nSpectraType, const runopts* o, status* fail) {
  *fail = status();
  idim2throw(true);
  result res = {};
  res.file = o->file;
  tablefile tf = {};
  bool labelledonly = o->columns != nullptr || o->groups != nullptr ||
                      o->longtable || o->compare != nullptr;
  bool calls = o->calls.any();
  int16_t code = calls ? int16_t{E_OK} : opentable(o->file, labelledonly, &tf);
  if (code != E_OK) {
    if (tf.toolarge) {
      failwith(fail, 65, "the table holds more than 256 MiB");
      return 65;
    }
    if (tf.notable) {
      failwith(fail, 65, tf.why, tf.whyline);
      return 65;
    }
    if (tf.readfailed) return readfailure(fail);
    if (tf.nul) {
      // What came before says what the file is, where it can.
      std::string what = notatable(tf.bytes);
      if (!what.empty()) {
        failwith(fail, 65, what);
        return 65;
      }
      long line = 0, column = 0;
      if (tf.nulat != std::string::npos)
        placeof(tf.bytes, tf.nulat, &line, &column);
      failwith(fail, 65, "a NUL byte: the file is not text", line, column);
      return 65;
    }
    return code;
  }
  cattable ct = {};
  gather g = {};
  const batchctx b = {nSpectraType, o, &res, &ct, &g, fail};
  int status = calls        ? callsfile(b)
               : tf.classic ? classicfile(b, &tf)
                            : labelledfile(b, &tf);
  closetable(&tf);
  if (o->compare != nullptr) return status;
  status = finishrun(b, status);
  if (status != 0) return status;
  // The report is written before the result is printed: a run whose
  // report could not be written ends as a write error, with nothing on
  // standard output that looks like success.
  if (o->report != nullptr) {
    // (A page that would take the table's place was refused before the
    // run, in entry.cpp.)
    std::string why;
    if (!reportresult(res, g.h.empty() ? nullptr : &g.h[0], o->report,
                      repeatline(o, res), &why)) {
      failwith(fail, 74, "cannot write the report: " + why);
      fail->file = o->report;
      return 74;
    }
  }
  if (o->format == kFormatJson) {
    jsonresult(res);
  } else if (o->format == kFormatTsv) {
    tsvresult(res);
  } else {
    textresult(res);
  }
  return 0;
}
