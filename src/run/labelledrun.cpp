// Batch mode's run of a labelled table (run/batchsteps.h): the classic
// tables for two spectra of at most 1000 mutants, the tables of any size
// for the others, and the tables built from variant calls.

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
#include "run/batch.h"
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

// Two spectra of at most 1000 mutants from a labelled table: the classic
// table of the same counts, so that the random tables and the p value are
// those of the same counts written as a classic data file.
int16_t labelledclassic(const batchctx& b, const labelled& lt) {
  int16_t type = b.type;
  const runopts* o = b.o;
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
  code = classicpasses(r, b);
  if (code == E_OK) freestorage(r);
  return code;
}

// Whether a labelled table can take the classic phases.
bool fitsclassic(const labelled& lt) {
  if (lt.cols != 2) return false;
  return lt.coltotal[0] + lt.coltotal[1] <= kMaxMutants;
}

// What the wide loop's callbacks share: the progress line and the
// gathering.
struct wideprogress {
  batchline line;
  bool show;
  gather* g;
  const widetable* wt;
  int workers;
  std::vector<int32_t> carry;  // the shuffle's arrangement between batches
};

void onwidepass(void* ctx, uint64_t m) {
  wideprogress* p = static_cast<wideprogress*>(ctx);
  if (p->show) onbatchline(&p->line, static_cast<uint32_t>(m));
}

void onwidetable(void* ctx, int worker, const int32_t* cells, double x2) {
  gatherwide(static_cast<wideprogress*>(ctx)->g, worker, cells, x2);
}

// A batch of wide tables, going on from the generator (and the shuffle's
// arrangement) as one run of all the tables would.
int drawwide(void* ctx, uint64_t tables, uint64_t* count) {
  wideprogress* p = static_cast<wideprogress*>(ctx);
  *count += widemcjobs(p->wt, tables, p->workers,
                       gathering(p->g) ? onwidetable : nullptr, onwidepass, p,
                       0, &p->carry);
  p->line.before += static_cast<uint32_t>(tables);
  return 0;
}

// More than two spectra, or more mutants than the classic tables hold:
// the wide tables' Monte Carlo. The exact p value is for two spectra of
// at most 1000 mutants; past that it is noted as not available.
int widerun(const batchctx& b, const labelled& lt) {
  int16_t type = b.type;
  const runopts* o = b.o;
  const cattable& ct = *b.ct;
  gather* g = b.g;
  result* res = b.res;
  status* fail = b.fail;
  widetable wt;
  if (o->statistic != nullptr) wt.stat = o->statistic;
  if (widebuild(&wt, lt.counts.data(), lt.rows, lt.cols) != kWideOK) {
    failwith(fail, 65,
             "the table cannot be compared (a row or a column "
             "without mutants, or a total too large)");
    return 65;
  }
  res->seed = seedgenerator(o);
  res->spectratype = type;
  res->rows = static_cast<uint32_t>(lt.rows);
  for (int64_t c : lt.coltotal) res->mutants.push_back(static_cast<double>(c));
  res->ntotal = wt.total;
  res->chisq = wt.x2;
  if (o->statistic != nullptr) {
    res->statistic = o->statistic;
    res->statvalue = wt.x2;
    res->chisq = widex2(&wt, wt.counts.data());
  }
  res->iterations = o->iterations;

  int workers = o->jobs;
  gatherprep(g, o->gathercategories, o->gatherhistogram, ct.counts.data(),
             ct.rows, ct.cols, wt.x2, workers);
  int32_t start = plat()->monoticks();
  wideprogress progress = {{{o->iterations, start, start, false}, 0},
                           plat()->errterminal(),
                           g,
                           &wt,
                           workers,
                           {}};
  seqoutcome out;
  drawtables(o, res, drawwide, &progress, &out);
  endprogress(progress.line.line.shown);
  int32_t end = plat()->monoticks();
  const uint64_t count = out.count;
  const uint32_t drawn = static_cast<uint32_t>(out.tables);
  res->iterations = drawn;

  // The p value and its limits by the classic path's own routine (its
  // storage is large: off the stack).
  std::unique_ptr<Chisq> x(new Chisq());
  x->axpval = static_cast<double>(count);
  pvalue(x.get(), drawn);
  res->count = x->axpval;
  res->p = x->axrat;
  res->lower = x->lowerConfid;
  res->upper = x->upperConfid;
  res->exactasked = o->exact;
  if (o->exact) {
    err_printf(
        "mcspectra: %s: the exact p value is not available for %s\n", res->file,
        lt.cols > 2 ? "more than two spectra" : "more than 1000 mutants");
  }
  res->ticks = elapsedticks(start, end);
  res->seconds = elapsedseconds(start, end);
  return 0;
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

// A labelled table read (or held in memory), with the sample sheet given
// in memory when not null: its design, then its comparison.
int comparetable(const batchctx& b, labelled* lt, const samplesheet* sheet) {
  const runopts* o = b.o;
  result* res = b.res;
  cattable* ct = b.ct;
  status* fail = b.fail;
  if (o->groups != nullptr || sheet != nullptr) {
    int code = applygroups(o, lt, res, fail, sheet);
    if (code != 0) return code;
  }
  res->spectra = lt->spectra;
  res->leftout = lt->leftout;
  // How an ambiguous layout was read: a total left out, a '#' line taken.
  for (const std::string& w : lt->warnings) warn(res, w);
  if (!lt->leftout.empty()) {
    err_printf("mcspectra: %s: %s\n", res->file, leftoutnote(*lt).c_str());
  }
  ct->rows = lt->rows;
  ct->cols = lt->cols;
  if (o->gathercategories) {
    ct->counts = lt->counts;
    ct->labels = lt->labels;
  }
  if (fitsclassic(*lt)) return labelledclassic(b, *lt);
  return widerun(b, *lt);
}

int labelledfile(const batchctx& b, tablefile* tf) {
  const runopts* o = b.o;
  status* fail = b.fail;
  labelled lt;
  status terr;
  // A sample of --groups may hold no mutants: its group is judged.
  bool grouped = o->groups != nullptr && o->compare == nullptr;
  bool ok =
      o->longtable
          ? parselong(tf->bytes, o->longnames, o->columns, &lt, &terr, grouped)
          : parselabelled(tf->bytes, o->columns, &lt, &terr, grouped);
  closetable(tf);
  uint64_t tablehash =
      o->compare ? fnv1a64(tf->bytes.data(), tf->bytes.size()) : 0;
  std::string().swap(tf->bytes);
  if (!ok) {
    failwith(fail, terr.code, terr.message, terr.line, terr.column);
    return terr.code;
  }
  if (o->compare != nullptr) {
    for (const std::string& w : lt.warnings) warn(b.res, w);
    return comparemany(o, lt, tablehash, nullptr, nullptr, fail);
  }
  return comparetable(b, &lt, nullptr);
}

// Variant calls (VCF, BCF, MAF): the table built from them, written when
// asked, then read as a labelled table is.
int callsfile(const batchctx& b) {
  const runopts* o = b.o;
  status* fail = b.fail;
  callopts c = o->calls;
  if (c.files.empty() && c.filelist == nullptr) c.files.push_back(o->file);
  c.keepempty = o->columns != nullptr || o->groups != nullptr;
  const char* first = c.files.empty() ? c.filelist : c.files[0];
  b.res->file = first;
  if (o->longtable) {
    failwith(fail, 64, "--long is for tables: calls are read by their format");
    return 64;
  }
  callstable built;
  if (!buildcalls(c, &built, fail)) return fail->code;
  for (const std::string& w : built.warnings) warn(b.res, w);
  std::string why;
  if (c.writetable != nullptr &&
      !writecalltable(c.writetable, built.written, &why)) {
    failwith(fail, 74, "cannot write the table: " + why);
    fail->file = c.writetable;
    return 74;
  }
  tablefile tf = {};
  tf.bytes = std::move(built.tsv);
  int code = labelledfile(b, &tf);
  if (code != 0 && fail->failed() && fail->file == nullptr) {
    // Its place is in the table built, which the user has not seen.
    fail->message = "the table built from the calls: " + fail->message;
    fail->line = fail->column = 0;
    fail->file = first;
  }
  return code;
}

}  // namespace batchsteps

int comparemany(const runopts* o, const labelled& lt, uint64_t tablehash,
                const samplesheet* sheet, comparesink* sink, status* fail) {
  compareasked a = {o->file,
                    o->compare,
                    o->columns,
                    o->groups,
                    o->longtable,
                    o->longnames,
                    o->iterations,
                    seedgenerator(o),
                    o->jobs,
                    o->format == kFormatJson  ? kCompareJson
                    : o->format == kFormatTsv ? kCompareTsv
                                              : kCompareText,
                    o->shardk,
                    o->shardn,
                    o->effectintervals,
                    o->exact,
                    o->exactseconds,
                    o->categories};
  a.statistic = o->statistic;
  a.report = o->report;
  a.sequential = o->sequential;
  a.alpha = o->alpha;
  a.risk = o->risk;
  a.sink = sink;
  a.sheet = sheet;
  return comparerun(&a, lt, tablehash, fail);
}
