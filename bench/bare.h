// The floor of the Monte Carlo loop: amrand_'s arithmetic and nothing
// else, written as tightly as the machine allows (lag table in a ring,
// branch-free wraps, state in registers). Returns a sum of the draws so
// that none can be left out.
#ifndef MCSPECTRA_BENCH_BARE_H_
#define MCSPECTRA_BENCH_BARE_H_

void bareseed(int seed);
double baredraws(long n);

#endif  // MCSPECTRA_BENCH_BARE_H_
