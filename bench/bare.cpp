/*
 * Seeds and runs two timing loops over file-level state, so bareseed must come before baredraws
 * and bareshuffleseed before bareshuffle. baredraws picks one of three builds of the same loop by
 * what the processor has, and a further call continues the sequence where the last one stopped.
 */
#include "bare.h"

#include <cstdint>
#include <cstring>

#include "bare_loop.h"
#include "stats/rng/ranlag.h"
#include "stats/tables/boyett.h"
#include "stats/tables/shuffle.h"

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

namespace {
int32_t shufflelabels[1000], shufflepool[1000], shufflepicks[1000];
int32_t shufflen = 0;
}  // namespace

// n may be at most 1000, the size of the arrays.
void bareshuffleseed(int n) {
  shufflen = n;
  uint32_t s = 12345;
  for (int i = 0; i < n; i++) {
    shufflelabels[i] = i + 1;
    s = s * 1664525u + 1013904223u;
    // Pick i lies in 0 to n - i - 1: with n = 1000 the first is below 1000 and the last is 0.
    shufflepicks[i] =
        static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(n - i));
  }
}

// The shuffle loop of the table drawing, step for step.
int bareshuffle(long passes) {
  const int32_t n = shufflen;
  for (long p = 0; p < passes; p++) {
    std::memcpy(shufflepool, shufflelabels, sizeof(int32_t) * n);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
      shuffle8(shufflelabels, shufflepool, n, i, shufflepicks);
    }
    for (; i < n; i++)
      shufflestep(shufflelabels, shufflepool, n, i, shufflepicks[i]);
  }
  return shufflelabels[0];
}
