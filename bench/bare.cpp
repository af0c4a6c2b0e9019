#include "bare.h"

#include "bare_loop.h"
#include "stats/rcont.h"

namespace {
barestate state;
}  // namespace

void bareseed(int seed) {
  amrset_(seed);
  amlagopen_(state.lag);
  state.c = raset1_.c * kPassScale;
  state.cd = raset1_.cd * kPassScale;
  state.cm = raset1_.cm * kPassScale;
  state.one = kPassScale;
}

double baredraws(long n) {
  return has_sse41() ? bareloop_sse41(&state, n) : bareloop(&state, n);
}
