// The bare loop's body, compiled twice like the table drawing: for any
// x86-64 (bare.cpp) and with SSE4.1 (bare_sse41.cpp), so that the floor is
// as tight as the processor allows.
#ifndef MCSPECTRA_BENCH_BARE_LOOP_H_
#define MCSPECTRA_BENCH_BARE_LOOP_H_

#include <cstring>

#include "stats/ranmar.h"

// The lag table in draw order, as the table generator keeps it, refilled
// every block of draws.
constexpr int kBareBlock = 1000;

struct barestate {
  double lag[97 + kBareBlock];
  double c, cd, cm, one;  // times 2^63, as the table generator holds them
};

static double bareloop(barestate* g, long n) {
  ranreg cc = rr(g->c), sum = rr(0);
  const ranreg d = rr(g->cd), m = rr(g->cm), one = rr(g->one);
  double* lag = g->lag;
  while (n > 0) {
    int block = n < kBareBlock ? static_cast<int>(n) : kBareBlock;
    for (int k = 0; k < block; k++) {
      ranreg uni = rwrap(rsub(rload(lag + k), rload(lag + k + 64)), one);
      rstore(lag + k + 97, uni);
      cc = rwrap(rsub(cc, d), m);
      sum = rsub(sum, rwrap(rsub(uni, cc), one));
    }
    std::memmove(lag, lag + block, 97 * sizeof(double));
    n -= block;
  }
  g->c = rd(cc);
  return -rd(sum);
}

double bareloop_sse41(barestate* g, long n);

#endif  // MCSPECTRA_BENCH_BARE_LOOP_H_
