// The bare loop's body, compiled like the table drawing: for any x86-64
// (bare.cpp), with SSE4.1 (bare_sse41.cpp) and with FMA (bare_fma.cpp). It
// makes the drawing's own draws, amlagnext_, and nothing else.
#ifndef MCSPECTRA_BENCH_BARE_LOOP_H_
#define MCSPECTRA_BENCH_BARE_LOOP_H_

#include <cstring>

#include "stats/rng/ranlag.h"

// The lag table in draw order, as the table generator keeps it, refilled
// every block of draws.
constexpr int kBareBlock = 1000;

struct barestate {
  double lag[97 + kBareBlock];
  double c, cd, cm, one;  // times 2^63, as a pass holds them; c stepped
};

static double bareloop(barestate* g, long n) {
  ranreg c = rr(g->c), cused = c, sum = rr(0);
  const ranreg cd = rr(g->cd), cm = rr(g->cm), one = rr(g->one);
  double* lag = g->lag;
  while (n > 0) {
    int block = n < kBareBlock ? static_cast<int>(n) : kBareBlock;
    for (int k = 0; k < block; k++) {
      sum = rsub(sum, rr(amlagnext_(lag, k, &c, &cused, cd, cm, one)));
    }
    std::memmove(lag, lag + block, 97 * sizeof(double));
    n -= block;
  }
  g->c = rd(c);
  return -rd(sum) / kPassScale;
}

double bareloop_sse41(barestate* g, long n);
double bareloop_fma(barestate* g, long n);

#endif  // MCSPECTRA_BENCH_BARE_LOOP_H_
