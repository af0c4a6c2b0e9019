#include "run/montab.h"

#include <string>

#include "input/datafile.h"
#include "platform/platform.h"
#include "run/count.h"
#include "run/errors.h"
#include "run/report.h"
#include "run/run.h"
#include "run/storage.h"
#include "stats/chisq.h"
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
    switch (parsecount(line.data(), line.size(), &count)) {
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
  r->m = static_cast<uint16_t>(m);
  if (m % 25 == 0) {
    con_printf("Iterations remaining: %u\n",
               static_cast<unsigned>(r->NUMSIMS - m));
  }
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

void seedrun(Run* r) {
  r->iseed = plat()->ticks();
  amrset_(r->iseed);
  con_printf("\nRandom number generator seeded with %li\n",
             static_cast<long>(r->iseed));
}

int16_t montab(int16_t nSpectraType) {
  static Run run;
  Run* r = &run;
  *r = Run{};
  r->nSpectraType = nSpectraType;
  r->t.cols = 2;

  int16_t code = readfirst(&r->dataIn, kDataFileName, &r->t.rows);
  if (code != E_OK) return code;

  code = allocstorage(r);
  if (code != E_OK) return code;

  seedrun(r);

  r->NUMSIMS = askcount();
  con_printf("\nReading %u rows of data.\n", static_cast<unsigned>(r->t.rows));

  code = readsecond(&r->dataIn, r->t.rows, r->t.y, r->t.n);
  if (code != E_OK) return code;

  observed(&r->t, &r->x);

  r->time1 = plat()->ticks();
  con_printf("\n\nIterations remaining: %u\n",
             static_cast<unsigned>(r->NUMSIMS));
  code = montecarlo(&r->t, &r->x, &r->rc, r->NUMSIMS, onpass, r);
  if (code != E_OK) return code;
  r->time2 = plat()->ticks();

  pvalue(&r->x, r->NUMSIMS);
  return report(r);
}

int mcspectra(int argc, const char* const* argv) {
  int16_t type = spectratype(argc > 1 ? argv[1] : nullptr);
  int16_t errorValue = montab(type);
  if (errorValue == E_OK) return 0;
  alert();
  con_printf("\n\n %s\n", ptrError[errorValue]);
  con_printf("Hit any key to continue...");
  plat()->waitkey();
  return 0;
}
