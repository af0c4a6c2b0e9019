// The table drawing compiled for AVX2 and FMA; see boyett_kernel.h.
#include "stats/tables/boyett_kernel.h"

void draw_fma(a1* labels, Table* t, rcwork* w) { drawtable(labels, t, w); }

void shuffle_fma(a1* labels, rcwork* w) { shuffletable(labels, w); }

#if defined(__FMA__)
const bool kDrawFMABuilt = true;
#else
const bool kDrawFMABuilt = false;  // a build where FMA is not known
#endif
