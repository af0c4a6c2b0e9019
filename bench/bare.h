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

// The floor of the drawing without the generator's chain: passes of the
// shuffle's steps over n labels and nothing else, with picks made once
// (fixed, uniformly spread). Returns a label, so that none can be left out.
void bareshuffleseed(int n);
int bareshuffle(long passes);

#endif  // MCSPECTRA_BENCH_BARE_H_
