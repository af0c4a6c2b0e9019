#include "stats/montecarlo/montecarlo.h"

#include "core/errcodes.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"

int16_t montecarlo(Table* t, Chisq* x, rcwork* w, uint32_t NUMSIMS,
                   mcpass onpass, void* ctx, const mcwatch* watch) {
  const mcstatistic* stat = statof(x);
  // Counted by the passes done, so that NUMSIMS can be the largest count.
  for (uint32_t done = 0; done < NUMSIMS; done++) {
    uint32_t m = done + 1;
    if (onpass != nullptr) onpass(ctx, m);
    int16_t code = rcont(t, w);  // fails on the first table only
    if (code != E_OK) return code;
    stat->count(t, x);
    if (watch != nullptr) watch->table(watch->ctx, 0, t, x->x2m);
  }
  return E_OK;
}

void mcreset() {
  raset1_ = raset1{};
  a_1 = a1{};
  rc_counter = 0;
}
