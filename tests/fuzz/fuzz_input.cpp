// Fuzz target: arbitrary bytes as the data file, through both readings,
// the storage, the observed statistic, the first random tables with their
// checks, and the result screen; the same bytes as text typed at the
// iteration prompt. Whatever the bytes, no fault, and every drawn table
// keeps the observed totals.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/errcodes.h"
#include "input/datafile.h"
#include "platform/scripted.h"
#include "run/count.h"
#include "run/promptscreen.h"
#include "run/run.h"
#include "run/storage.h"
#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/montecarlo.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}

// Draws a few tables the way the loop does and checks each one.
int16_t draw(Run* r, unsigned passes) {
  Table* t = &r->t;
  for (unsigned m = 0; m < passes; m++) {
    int16_t code = rcont(t, &r->rc);
    if (code != E_OK) return code;
    check(a_1.ntotal >= 2 && a_1.ntotal <= kMaxMutants);
    long c0 = 0, c1 = 0;
    for (long i = 0; i < t->rows; i++) {
      check(t->itab[i][0] >= 0 && t->itab[i][1] >= 0);
      check(t->itab[i][0] + t->itab[i][1] == t->irow[i]);
      c0 += t->itab[i][0];
      c1 += t->itab[i][1];
    }
    check(c0 == t->icol[0] && c1 == t->icol[1]);
    countpass(t, &r->x);
  }
  return E_OK;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptedPlatform sp;
  setplat(&sp);
  mcreset();

  const char* text = reinterpret_cast<const char*>(data);
  uint16_t count = 0;
  parsecount(text, size, &count);

  sp.files[kDataFileName] = std::string(text, size);
  Run* r = new Run{};
  r->t.cols = 2;
  int16_t code = readfirst(&r->dataIn, kDataFileName, &r->t.rows);
  check(code == E_OK || code == E_NOFILE || code == E_BADCHAR ||
        code == E_ODD || code == E_TOOMANY);
  if (code == E_OK && r->t.rows > 0) {
    if (allocstorage(r) == E_OK) {
      code = readsecond(&r->dataIn, r->t.rows, r->t.y, r->t.n);
      if (code == E_OK) {
        observed(&r->t, &r->x);
        amrset_(count);
        r->NUMSIMS = static_cast<uint16_t>(count % 4);
        code = draw(r, r->NUMSIMS);
        if (code == E_OK) {
          pvalue(&r->x, r->NUMSIMS);
          report(r);  // releases the storage
          check(sp.screen.find("nan") == std::string::npos);
          check(sp.screen.find("inf") == std::string::npos);
        } else {
          check(code >= E_ROWTOTAL && code <= E_TOOMANY);
          freestorage(r);
        }
      } else {
        check(code == E_SHORT || code == E_ZEROROW);
        freestorage(r);
      }
    }
  }
  if (r->dataIn.f != nullptr) plat()->fileclose(r->dataIn.f);
  check(sp.live.empty());
  delete r;
  setplat(nullptr);
  return 0;
}
