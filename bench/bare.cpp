#include "bare.h"

#include "bare_loop.h"
#include "stats/ranlag.h"
#include "stats/rcont.h"

namespace {
barestate state;
}  // namespace

void bareseed(int seed) {
  amrset_(seed);
  amlagopen_(state.lag);
  state.cd = raset1_.cd * kPassScale;
  state.cm = raset1_.cm * kPassScale;
  state.one = kPassScale;
  state.c = rd(amlagfirst_(rr(state.cd), rr(state.cm)));
}

double baredraws(long n, bool fused) {
  if (fused && has_fma()) return bareloop_fma(&state, n);
  return has_sse41() ? bareloop_sse41(&state, n) : bareloop(&state, n);
}
