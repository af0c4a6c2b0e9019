// The table drawing compiled for SSE4.1; see boyett_kernel.h.
#include "stats/tables/boyett_kernel.h"

void draw_sse41(a1* labels, Table* t, rcwork* w) { drawtable(labels, t, w); }

void shuffle_sse41(a1* labels, rcwork* w) { shuffletable(labels, w); }

#if defined(__SSE4_1__)
const bool kDrawSSE41Built = true;
#else
const bool kDrawSSE41Built = false;  // a build where SSE4.1 is not known
#endif
