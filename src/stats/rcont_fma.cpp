// The table drawing compiled for FMA (with AVX, which its encoding needs);
// see rcont_draw.h.
#include "stats/rcont_draw.h"

#if defined(__FMA__)
void draw_fma(Run* r, int32_t ncells, double* sum) {
  drawpass(r, ncells, sum);
}

bool has_fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
}
#else
// Built where FMA is not known: it is never chosen.
void draw_fma(Run* r, int32_t ncells, double* sum) {
  drawpass(r, ncells, sum);
}
bool has_fma() { return false; }
#endif
