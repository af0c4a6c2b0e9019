// The table drawing compiled for SSE4.1; see rcont_draw.h.
#include "stats/rcont_draw.h"

#if defined(__SSE4_1__)
void draw_sse41(Run* r, int32_t ncells, double* sum) {
  drawpass(r, ncells, sum);
}

bool has_sse41() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1");
}
#else
// Built where SSE4.1 is not known: the plain drawing is the only one.
void draw_sse41(Run* r, int32_t ncells, double* sum) {
  drawpass(r, ncells, sum);
}
bool has_sse41() { return false; }
#endif
