// The generator jumped ahead: its state after n more draws, bit for bit as
// n calls of amrand_ leave it, without making them. Work split among
// threads starts each share where one thread drawing everything would be.
//
// The lag table is the integer recurrence U = (U[-97] - U[-33]) mod 2^24
// (stats/rng/ranlag.h), linear: its values n draws on are those of x^n modulo
// the recurrence's polynomial x^97 + x^64 - 1, applied to the table now
// (square and multiply, about 97^2 log2 n operations).
//
// The correction term c depends only on the draws made since seeding. From
// the first draw on it is (A * 2^30 + B) * 2^-54 with 0 <= B < 2^30, and
// while B stays below 2^30 - 1 it steps by the closed form of
// stats/rng/ranlag.h (A by 7654321 down modulo 16777213, B by formgrowth(A)),
// whose steps formaof and formblast add up without making them. B grows by
// about 1.05 a draw, so every 1.02 * 10^9 draws or so it reaches 2^30: c
// then has A one higher and a small B, and the form goes on from there.
// The few steps where B is 2^30 - 1 or passes 2^30 are made with amrand_'s
// double steps. Checked against the double steps at every draw up to
// kFormReach (beyond any run: 2^32 - 1 passes of 1000 draws are 4.3e12);
// past it c is reached by the double steps alone.
#ifndef MCSPECTRA_STATS_RNG_RANJUMP_H_
#define MCSPECTRA_STATS_RNG_RANJUMP_H_

#include <cstdint>

#include "stats/rng/ranlag.h"  // the form, and kFormReach
#include "stats/rng/ranmar.h"

// The correction term after n draws since seeding (n >= 1) as A and B of
// the form: c is formc(*a, *b) of stats/rng/ranlag.h. Needs no generator.
void format(int64_t n, int32_t* a, int32_t* b);

// raset1_.c as n draws after seeding leave it (n = 0: the seeded value).
double amcorrection(int64_t n);

// g moved on by n draws, as n calls of amrand_ would leave it (g seeded,
// its drawn the draws since its seeding, its c theirs). The lag table's
// part costs about 97^2 log2 n / 2 multiply-adds; c's is walked from g's.
void amjump(raset1* g, int64_t n);

// The same jump prepared once, for many states: x^n modulo the lag
// table's polynomial. Applying it costs 97^2 multiply-adds.
struct ranleap {
  int64_t n;
  uint32_t g[97];
};
void amleap(ranleap* j, int64_t n);
void amjumpby(raset1* g, const ranleap* j);

#endif  // MCSPECTRA_STATS_RNG_RANJUMP_H_
