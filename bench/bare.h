// The floor of the Monte Carlo loop: amrand_'s numbers and nothing else,
// drawn as tightly as the machine allows (lag table in draw order,
// branch-free wraps, state in registers). Returns a sum of the draws so
// that none can be left out.
#ifndef MCSPECTRA_BENCH_BARE_H_
#define MCSPECTRA_BENCH_BARE_H_

// fused: with FMA's single-rounding step for the correction term, where the
// processor has it (as the table drawing does); otherwise amrand_'s two
// steps, with SSE4.1's blend where there is one.
void bareseed(int seed);
double baredraws(long n, bool fused);

#endif  // MCSPECTRA_BENCH_BARE_H_
