#include "run/montab.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "input/datafile.h"
#include "input/errcodes.h"
#include "platform/platform.h"
#include "run/count.h"
#include "run/errors.h"
#include "run/json.h"
#include "run/options.h"
#include "run/report.h"
#include "run/run.h"
#include "run/storage.h"
#include "stats/chisq.h"
#include "stats/exact.h"
#include "stats/montecarlo.h"
#include "stats/ranmar.h"

namespace {

void stars() {
  char line[63];
  for (int i = 0; i < 62; i++) line[i] = '*';
  line[62] = '\n';
  plat()->write(line, sizeof line);
}

// The prompt and the count typed at it. Text that is no whole number is
// asked for again; when nothing more can be typed the run cannot go on.
uint16_t askcount() {
  con_printf("\n\n\n");
  stars();
  con_printf("*  1700 iterations ARE RECOMMENDED for statistical accuracy. *");
  con_printf("\n");
  stars();
  con_printf(
      "However, you can perform less iterations, to have a quick look at the "
      "data.\n");
  con_printf("\n\nEnter number of iterations: ");
  std::string line;
  for (;;) {
    if (!plat()->readline(&line)) {
      con_printf("\nNo number of iterations was entered, exiting ....\n");
      endprocess(1);
    }
    uint16_t count;
    // A line longer than any count (cut by readline) is no whole number.
    CountResult got = line.size() > kMaxTypedLine
                          ? COUNT_NOTINT
                          : parsecount(line.data(), line.size(), &count);
    switch (got) {
      case COUNT_NUMBER:
        return count;
      case COUNT_BLANK:
        break;
      case COUNT_NOTINT:
        con_printf("The number of iterations must be a whole number.\n");
        con_printf("Enter number of iterations: ");
        break;
    }
  }
}

// A progress line every 25 passes, before the pass's table is drawn.
void onpass(void* ctx, uint32_t m) {
  Run* r = static_cast<Run*>(ctx);
  r->m = m;
  if (m % 25 == 0) {
    con_printf("Iterations remaining: %u\n",
               static_cast<unsigned>(r->NUMSIMS - m));
  }
}

// Batch mode's progress, on standard error when it is a terminal: one line
// updated in place about every quarter of a second, erased at the end.
struct batchprogress {
  const Run* r;
  int32_t start;  // tick of the first pass
  int32_t last;   // tick of the last update
  bool shown;
};

void onbatchpass(void* ctx, uint32_t m) {
  batchprogress* p = static_cast<batchprogress*>(ctx);
  if (m % 1024 != 0) return;  // the clock is read only now and then
  int32_t now = plat()->monoticks();
  if (elapsedticks(p->last, now) < 5) return;
  p->last = now;
  uint32_t done = m - 1, all = p->r->NUMSIMS;
  double secs = elapsedseconds(p->start, now);
  double left = secs * (static_cast<double>(all - done) / done);
  char when[32];
  if (left < 120) {
    std::snprintf(when, sizeof when, "%.0f s", left);
  } else {
    std::snprintf(when, sizeof when, "%.0f min", left / 60);
  }
  err_printf("\rmcspectra: %lu of %lu iterations done (%.0f%%), about %s "
             "left\x1b[K",
             static_cast<unsigned long>(done), static_cast<unsigned long>(all),
             100.0 * done / all, when);
  p->shown = true;
}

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

// The exact p value's clock, from the monotonic ticks, with its progress
// line on standard error when that is a terminal: one line updated about
// every quarter of a second, erased at the end.
struct exactclockctx {
  int32_t start;  // tick of the start
  int32_t last;   // tick of the last update
  double limit;
  bool show, shown;
  double lower, upper;  // the bounds found so far
};

double exactnow(void* ctx) {
  exactclockctx* c = static_cast<exactclockctx*>(ctx);
  int32_t now = plat()->monoticks();
  if (c->show && elapsedticks(c->last, now) >= 5) {
    c->last = now;
    err_printf("\rmcspectra: exact p value, %.0f of %.0f s, between %.6g and "
               "%.6g\x1b[K",
               elapsedseconds(c->start, now), c->limit, c->lower, c->upper);
    c->shown = true;
  }
  return elapsedseconds(c->start, now);
}

void exactbounds(void* ctx, double, double lower, double upper) {
  exactclockctx* c = static_cast<exactclockctx*>(ctx);
  c->lower = lower;
  c->upper = upper;
}

// The exact p value of the observed table, after the Monte Carlo.
int16_t exactphase(Run* r, const runopts* o) {
  const Table* t = &r->t;
  int16_t code = checktotals(t);
  if (code != E_OK) return code;
  std::vector<int32_t> tot(t->rows), first(t->rows);
  for (long i = 0; i < t->rows; i++) {
    tot[i] = t->irow[i];
    first[i] = static_cast<int32_t>(t->y[i][0]);
  }
  int32_t start = plat()->monoticks();
  exactclockctx c = {start, start, o->exactseconds, plat()->errterminal(),
                     false, 0, 1};
  exactlimits lim = exactdefaults(exactnow, &c);
  lim.seconds = o->exactseconds;
  lim.progress = exactbounds;
  r->ex = exactp(tot.data(), first.data(), t->rows, &lim);
  r->exactsecs = elapsedseconds(start, plat()->monoticks());
  r->exactdone = true;
  if (c.shown) err_printf("\r\x1b[K");
  return E_OK;
}

bool sameword(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

}  // namespace

int16_t spectratype(const char* word) {
  if (word == nullptr) return 0;
  if (sameword(word, "PositionAndType")) return 1;
  if (sameword(word, "Position")) return 2;
  return 0;
}

void seedrun(Run* r, const runopts* o) {
  bool seeded = o != nullptr && o->seeded;
  r->iseed = seeded ? o->seed : plat()->ticks();
  amrset_(r->iseed);
  if (o == nullptr || !o->json) {
    con_printf("\nRandom number generator seeded with %li\n",
               static_cast<long>(r->iseed));
  }
}

int16_t montab(int16_t nSpectraType, const runopts* opts) {
  runopts plain = {};
  plain.file = kDataFileName;
  plain.exactseconds = 10;
  const runopts* o = opts != nullptr ? opts : &plain;

  // The storage is large (its tables for 1000 mutants): it lives outside
  // the stack and is cleared in place.
  static Run run;
  Run* r = &run;
  static_assert(std::is_trivially_copyable<Run>::value, "Run is plain data");
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->nSpectraType = nSpectraType;
  r->t.cols = 2;

  int16_t code = readfirst(&r->dataIn, o->file, &r->t.rows);
  if (code != E_OK) return code;

  code = allocstorage(r);
  if (code != E_OK) return code;

  seedrun(r, o);

  if (o->batch) {
    r->NUMSIMS = o->iterations;
  } else {
    r->NUMSIMS = askcount();
    con_printf("\nReading %u rows of data.\n",
               static_cast<unsigned>(r->t.rows));
  }

  code = readsecond(&r->dataIn, r->t.rows, r->t.y, r->t.n);
  if (code != E_OK) return code;

  observed(&r->t, &r->x);

  // The iterations are timed by the monotonic clock: a change of the time
  // of day during the run does not show in its time.
  r->time1 = plat()->monoticks();
  batchprogress progress = {r, r->time1, r->time1, false};
  if (o->batch) {
    bool show = plat()->errterminal();
    code = montecarlo(&r->t, &r->x, &r->rc, r->NUMSIMS,
                      show ? onbatchpass : nullptr, &progress);
    if (progress.shown) err_printf("\r\x1b[K");
  } else {
    con_printf("\n\nIterations remaining: %u\n",
               static_cast<unsigned>(r->NUMSIMS));
    code = montecarlo(&r->t, &r->x, &r->rc, r->NUMSIMS, onpass, r);
  }
  if (code != E_OK) return code;
  r->time2 = plat()->monoticks();

  pvalue(&r->x, r->NUMSIMS);
  if (o->exact) {
    code = exactphase(r, o);
    if (code != E_OK) return code;
  }
  if (o->batch) return reportbatch(r, o->json, o->file);
  return report(r);
}

int mcspectra(int argc, const char* const* argv) {
  runopts o;
  std::string problem;
  switch (parseoptions(argc, argv, &o, &problem)) {
    case OPT_HELP:
      con_printf("%s", kUsage);
      return 0;
    case OPT_VERSION:
      con_printf("%s", kVersionLine);
      return 0;
    case OPT_USAGE:
      err_printf("mcspectra: %s; try 'mcspectra --help'\n", problem.c_str());
      return 64;
    case OPT_RUN:
      break;
  }
  int16_t type = spectratype(o.word);
  int16_t errorValue = montab(type, &o);
  if (errorValue == E_OK) return 0;
  if (o.batch) {
    // Which of the ways a file cannot be read it was, in the system's words.
    std::string why = errorValue == E_NOFILE ? plat()->filereason() : "";
    if (!why.empty()) why = " (" + why + ")";
    err_printf("mcspectra: %s: %s%s\n", o.file, ptrError[errorValue],
               why.c_str());
    if (o.json) jsonerror(errorValue, ptrError[errorValue]);
    return errorValue;
  }
  alert();
  con_printf("\n\n %s\n", ptrError[errorValue]);
  con_printf("Hit any key to continue...");
  plat()->waitkey();
  return errorValue;
}
