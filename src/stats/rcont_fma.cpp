// The table drawing compiled for FMA (with AVX, which its encoding needs);
// see rcont_draw.h.
#include "stats/rcont_draw.h"

void draw_fma(a1* labels, Table* t, rcwork* w, const Chisq* x, int32_t ncells,
              double* sum) {
  drawpass(labels, t, w, x, ncells, sum);
}

#if defined(__FMA__)
const bool kDrawFMABuilt = true;
#else
const bool kDrawFMABuilt = false;  // a build where FMA is not known
#endif
