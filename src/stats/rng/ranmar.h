// The uniform random generator: RANMAR (Marsaglia, Zaman and Tsang), a
// lagged-Fibonacci difference generator with lags 97 and 33 combined with
// an arithmetic correction sequence, in double precision, seeded from one
// long. Its results are reproduced bit for bit: plain double arithmetic is
// exact for every sum and difference here.
//
// Many numbers at once, as the table generator draws them, are in
// stats/rng/ranlag.h.
#ifndef MCSPECTRA_STATS_RNG_RANMAR_H_
#define MCSPECTRA_STATS_RNG_RANMAR_H_

#include <cstdint>

// The generator state. Each thread has its own: the process's is its
// first thread's, and the workers of the Monte Carlo
// (stats/montecarlo/mcparallel.h) set theirs where their share of the draws
// starts. (GNU __thread, not C++'s thread_local: a plain per-thread variable,
// which needs no call to see whether it is constructed yet at every use.)
struct raset1 {
  double u[97];         // lag table, positions 1 to 97 kept at u[0] to u[96]
  double c;             // correction term
  double cd;            // its decrement
  double cm;            // its modulus
  int32_t i97, j97;     // the two lag positions, 1 to 97
  int32_t initialized;  // 1 once amrset_ has run
  int64_t drawn;        // numbers drawn since seeding (see ranlag.h)
};
extern __thread raset1 raset1_;

// Seeds the generator; every seed is taken (narrowed and clamped).
int amrset_(int32_t iseed);

// The seeds that give distinct streams: kSeedMin to kSeedMax. A seed s is
// split into the pair (s / 30081 + 1, s % 30081 + 1), the first in 1 to
// 31328 and the second in 1 to 30081 (in 16 bits, clamped to those
// ranges), and each pair starts the generator's two sequences from a
// state of their own. The seeds 0 to 31328 * 30081 - 1 give every pair
// once; a larger seed clamps (or wraps past 16 bits) to a pair some seed
// in the range has, and a negative one clamps the second number to 1 and
// the first to 1 or (wrapped) to some other number, again a pair of the
// range (seed -1 is seed 0's stream).
constexpr int32_t kSeedMin = 0;
constexpr int32_t kSeedMax = 31328 * 30081 - 1;  // 942377567

// How many times amrset_ has run in this process: with raset1_.drawn it
// names the generator's state (for a pass that keeps the lag table in its
// own form from one pass to the next).
int64_t amseedings();

// Stores the next number in [0, 1) through y. Before amrset_ it prints a
// message and ends the process with exit status 1.
int amrand_(double* y);

#endif  // MCSPECTRA_STATS_RNG_RANMAR_H_
