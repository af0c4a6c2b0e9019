#include "bare.h"

#include "bare_loop.h"
#include "stats/rcont.h"

namespace {
barestate state;
}  // namespace

void bareseed(int seed) {
  amrset_(seed);
  amlagopen_(state.lag);
  state.c = raset1_.c;
  state.cd = raset1_.cd;
  state.cm = raset1_.cm;
}

double baredraws(long n) {
  return has_sse41() ? bareloop_sse41(&state, n) : bareloop(&state, n);
}
