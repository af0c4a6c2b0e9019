#include "run/batch.h"

#include <cstring>
#include <memory>
#include <string>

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
#include "platform/platform.h"
#include "run/categoryphase.h"
#include "run/compare/comparephase.h"
#include "run/gather.h"
#include "run/groupphase.h"
#include "run/options.h"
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
#include "stats/montecarlo/wide.h"
#include "stats/montecarlo/widejobs.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"

namespace {

// What the steps of one batch run share: the spectra type and the options
// it was asked with, and what it fills: the result record, the categories'
// table, what is gathered from the random tables, the failure.
struct batchctx {
  int16_t type;
  const runopts* o;
  result* res;
  cattable* ct;
  gather* g;
  status* fail;
};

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

// The iterations and the exact p value of a classic run whose observed
// table is ready, into the result.
int16_t classicpasses(Run* r, const batchctx& b) {
  const runopts* o = b.o;
  const cattable& ct = *b.ct;
  gather* g = b.g;
  result* res = b.res;
  int workers = o->jobs;
  gatherprep(g, o->gathercategories, o->gatherhistogram, ct.counts.data(),
             ct.rows, ct.cols, r->x.x2, workers);
  r->time1 = plat()->monoticks();
  batchprogress progress = {r->NUMSIMS, r->time1, r->time1, false};
  bool show = plat()->errterminal();
  int16_t code = mcparallel(&r->t, &r->x, &r->rc, r->NUMSIMS, workers,
                            show ? onbatchpass : nullptr, &progress,
                            gathering(g) ? &g->watch : nullptr);
  endprogress(progress.shown);
  if (code != E_OK) return code;
  r->time2 = plat()->monoticks();

  code = afterpasses(r, o);
  if (code != E_OK) return code;
  classicresult(r, o, res);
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

// The wide tables' progress line: the classic one's, counted in 64 bits.
// What the wide loop's callbacks share: the progress line and the
// gathering.
struct wideprogress {
  batchprogress line;
  bool show;
  gather* g;
};

void onwidepass(void* ctx, uint64_t m) {
  wideprogress* p = static_cast<wideprogress*>(ctx);
  if (p->show) onbatchpass(&p->line, static_cast<uint32_t>(m));
}

void onwidetable(void* ctx, int worker, const int32_t* cells, double x2) {
  gatherwide(static_cast<wideprogress*>(ctx)->g, worker, cells, x2);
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
  res->iterations = o->iterations;

  int workers = o->jobs;
  gatherprep(g, o->gathercategories, o->gatherhistogram, ct.counts.data(),
             ct.rows, ct.cols, wt.x2, workers);
  int32_t start = plat()->monoticks();
  wideprogress progress = {
      {o->iterations, start, start, false}, plat()->errterminal(), g};
  uint64_t count =
      widemcjobs(&wt, o->iterations, workers,
                 gathering(g) ? onwidetable : nullptr, onwidepass, &progress);
  endprogress(progress.line.shown);
  int32_t end = plat()->monoticks();

  // The p value and its limits by the classic path's own routine (its
  // storage is large: off the stack).
  std::unique_ptr<Chisq> x(new Chisq());
  x->axpval = static_cast<double>(count);
  pvalue(x.get(), o->iterations);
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

int labelledfile(const batchctx& b, tablefile* tf) {
  const runopts* o = b.o;
  result* res = b.res;
  cattable* ct = b.ct;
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
  for (const std::string& w : lt.warnings) {
    if (o->compare != nullptr) warn(res, w);
  }
  if (o->compare != nullptr) {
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
    return comparerun(&a, lt, tablehash, fail);
  }
  if (o->groups != nullptr) {
    int code = applygroups(o, &lt, res, fail);
    if (code != 0) return code;
  }
  res->spectra = lt.spectra;
  res->leftout = lt.leftout;
  // How an ambiguous layout was read: a total left out, a '#' line taken.
  for (const std::string& w : lt.warnings) warn(res, w);
  if (!lt.leftout.empty()) {
    err_printf("mcspectra: %s: %s\n", res->file, leftoutnote(lt).c_str());
  }
  ct->rows = lt.rows;
  ct->cols = lt.cols;
  if (o->gathercategories) {
    ct->counts = lt.counts;
    ct->labels = lt.labels;
  }
  if (fitsclassic(lt)) return labelledclassic(b, lt);
  return widerun(b, lt);
}

// What every run adds to its p value: the count plus one over the
// iterations plus one, and the exact binomial limits.
void plusoneandexactlimits(result* res) {
  if (res->iterations == 0) return;
  res->pplusone = (res->count + 1) / (static_cast<double>(res->iterations) + 1);
  clopperpearson(static_cast<uint64_t>(res->count), res->iterations, 0.95,
                 &res->cplower, &res->cpupper);
}

// A command line that repeats the run, for the report's header.
std::string repeatline(const runopts* o, const result& res) {
  std::string line = "mcspectra -n " + std::to_string(res.iterations) + " -s " +
                     std::to_string(res.seed) + " -f " + shellword(o->file);
  if (o->columns != nullptr) line += " --columns " + shellword(o->columns);
  if (o->longtable) {
    line += o->longnames ? " --long=" + shellword(o->longnames) : " --long";
  }
  if (o->groups != nullptr) line += " --groups " + shellword(o->groups);
  if (o->exact) line += " --exact";
  if (o->word != nullptr) line += " " + shellword(o->word);
  if (std::strcmp(o->file, "-") == 0) line += " < TABLE";
  return line;
}

}  // namespace

int batchrun(int16_t nSpectraType, const runopts* o, status* fail) {
  *fail = status();
  idim2throw(true);
  result res = {};
  res.file = o->file;
  tablefile tf;
  bool labelledonly = o->columns != nullptr || o->groups != nullptr ||
                      o->longtable || o->compare != nullptr;
  int16_t code = opentable(o->file, labelledonly, &tf);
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
  int status = tf.classic ? classicfile(b, &tf) : labelledfile(b, &tf);
  closetable(&tf);
  if (o->compare != nullptr) return status;
  if (status == 0 && res.grouped) status = grouppass(o, &res, fail);
  if (status != 0) return status;
  plusoneandexactlimits(&res);
  if (o->gathercategories) {
    res.categories = o->categories;
    res.allcategories = o->allcategories;
    catfigures(ct, o->jobs, &res);
    gatherdone(&g);
    if (res.iterations > 0) catmaxt(g.acc[0], &res);
    if (res.grouped) groupcategories(&res);
  }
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
