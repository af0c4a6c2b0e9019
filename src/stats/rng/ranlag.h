// Drawing many of the generator's numbers at once, for the table
// generator's shuffle: the numbers are bit for bit those of as many calls
// of amrand_, drawn without its branches and memory traffic. Only the
// table drawing and the benchmarks use this.
//
// The lag table is laid out in draw order: lag[0..97) holds it oldest
// first, and draw k (from 0) appends lag[97 + k]. The correction term c and
// its constants are held by the caller in registers while a pass draws: c's
// chain of dependent steps is the cost of every draw, so it must not pass
// through memory or a branch.
//
// During a pass the lag table, c and the constants are held times 2^63
// (kPassScale): the shuffle's pick wants each number times 2^63 as a whole
// number, and scaling every operand by a power of two instead gives the
// same roundings (nothing here comes near overflow or underflow) and takes
// a multiplication off the path from c to the pick.
#ifndef MCSPECTRA_STATS_RNG_RANLAG_H_
#define MCSPECTRA_STATS_RNG_RANLAG_H_

#include <cstdint>
#if defined(__FMA__)
#include <immintrin.h>
#elif defined(__SSE4_1__)
#include <smmintrin.h>
#elif defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "stats/rng/ranmar.h"

constexpr double kPassScale = 0x1p63;

// The lag table from raset1_ into lag, and after n draws back; cscaled is
// the correction term of the last draw, times 2^63.
void amlagopen_(double* lag);
void amlagclose_(const double* lag, int32_t n, double cscaled);

// One double in a register. On x86-64 it is the low lane of an SSE
// register, so that a wrap needs no branch: the sign of each value is
// random, and a mispredicted branch costs more than a whole draw. With
// SSE4.1 a wrap picks x + add by the sign bit of x itself (a blend, which
// shortens the chain of c by a compare); without it, a compare makes a mask
// for add. Either way the values are the same: adding 0 leaves a value as
// it is, and no difference here is ever -0. These helpers are static: a
// file compiled for SSE4.1 has copies of its own.
#if defined(__SSE2__) || defined(_M_X64)
typedef __m128d ranreg;
static inline ranreg rr(double x) { return _mm_set_sd(x); }
static inline double rd(ranreg v) { return _mm_cvtsd_f64(v); }
static inline ranreg rload(const double* p) { return _mm_load_sd(p); }
static inline void rstore(double* p, ranreg v) { _mm_store_sd(p, v); }
static inline ranreg rsub(ranreg a, ranreg b) { return _mm_sub_sd(a, b); }
static inline ranreg rwrap(ranreg x, ranreg add) {  // x < 0 ? x + add : x
#if defined(__SSE4_1__)
  return _mm_blendv_pd(x, _mm_add_sd(x, add), x);
#else
  return _mm_add_sd(x, _mm_and_pd(_mm_cmplt_sd(x, _mm_setzero_pd()), add));
#endif
}
#else
typedef double ranreg;
static inline ranreg rr(double x) { return x; }
static inline double rd(ranreg v) { return v; }
static inline ranreg rload(const double* p) { return *p; }
static inline void rstore(double* p, ranreg v) { *p = v; }
static inline ranreg rsub(ranreg a, ranreg b) { return a - b; }
static inline ranreg rwrap(ranreg x, ranreg add) {
  return x + (x < 0.0 ? add : 0.0);
}
#endif

// The step of the correction term: c - cd, plus cm when that is negative.
//
// With FMA the two roundings of c - cd + cm become one, a step sooner.
// After its first step every c is a multiple of 2^-54: cd is one, cm is
// one, and a result that rounds (from 1/2 up, where doubles are 2^-53
// apart) rounds to one. So when c - cd is negative it is exact (it lies
// above -1/2), and the two steps round only once, at the sum with cm. That
// sum is c + (cm - cd) exactly. cm - cd needs 54 bits, one more than a
// double holds, but it is 73 * kCmCdPart, and a fused multiply-add rounds
// 73 * kCmCdPart + c once: the same value, without waiting for c - cd. The
// seeded c lies off the grid, so a pass takes its first step with amrand_'s
// two steps.
#if defined(__FMA__)
constexpr double kCmCdPart = 0x1.e82b1f8fc7e40p-8;  // (cm - cd) / 73
static inline ranreg cstep(ranreg c, ranreg cd, ranreg) {
  ranreg less = rsub(c, cd);
  ranreg wrapped = _mm_fmadd_sd(rr(73.0), rr(kCmCdPart * kPassScale), c);
  return _mm_blendv_pd(less, wrapped, less);
}
#else
static inline ranreg cstep(ranreg c, ranreg cd, ranreg cm) {
  return rwrap(rsub(c, cd), cm);
}
#endif

// The correction term of a pass's first draw, times 2^63: raset1_.c
// stepped once with amrand_'s two steps (cd and cm times 2^63 too), as the
// seeded c lies off the grid the fused step needs.
static inline ranreg amlagfirst_(ranreg cd, ranreg cm) {
  return rwrap(rsub(rr(raset1_.c * kPassScale), cd), cm);
}

// Draw k of a pass: amrand_'s arithmetic (the lag difference into [0, 1),
// stored as the newest lag; less the correction term, into [0, 1) again),
// times 2^63, so that one is 2^63. *c holds the correction term of this draw,
// already stepped (from amlagfirst_ on), and moves on to the next draw's;
// *cused keeps this draw's, for amlagclose_.
static inline double amlagnext_(double* lag, int32_t k, ranreg* c,
                                ranreg* cused, ranreg cd, ranreg cm,
                                ranreg one) {
  ranreg uni = rwrap(rsub(rload(lag + k), rload(lag + k + 64)), one);
  rstore(lag + k + 97, uni);
  ranreg now = *c;
  *cused = now;
  *c = cstep(now, cd, cm);
  return rd(rwrap(rsub(uni, now), one));
}

// The same draws without any chain from one to the next.
//
// Every entry of the lag table is a whole multiple of 2^-24, so the table
// is the integer recurrence U = (U[-97] - U[-33]) mod 2^24, and any 33
// consecutive new entries are independent of each other.
//
// From its first step on, the correction term c is (A * 2^30 + B) * 2^-54
// with whole A and B: A steps down by 7654321 modulo 16777213 (cd and cm
// times 2^24, rounded), and B, the rounding the double steps add up, grows
// by 1 at each step, by 2 when the new A lies in [8388608, 9545713) and by
// 0 when it lies in [9545713, 9857179). Checked against the double steps
// one by one, the form holds until B reaches 2^30, after 1022217930 draws
// from any seed. c is then A one higher and a B just above 0, and from
// there the form holds again until B next reaches 2^30 (about every 1.02 *
// 10^9 draws): checked so draw by draw up to kFormReach draws after
// seeding, beyond any run (stats/rng/ranjump.h). A pass uses the form when B
// stays at most kFormBTop through it, and the double steps otherwise.
//
// A draw is then u - c with u = U * 2^-24 and c = A * 2^-24 + B * 2^-54,
// plus 1 when negative: the same two double operations as amrand_'s, on
// the same values (c is exactly that sum, a double), so the same number.
constexpr int64_t kFormFirstRange = 1022217930;  // B reaches 2^30 here
constexpr int64_t kFormReach = int64_t{1} << 42;
constexpr int32_t kFormBTop = (1 << 30) - 2;
constexpr int32_t kFormStep = 7654321;      // A's step
constexpr int32_t kFormModulus = 16777213;  // A's modulus
constexpr uint32_t kLagMask = 0xFFFFFF;     // U modulo 2^24

// B's growth at the step to a new A.
static inline int32_t formgrowth(int32_t a) {
  return 1 + (static_cast<uint32_t>(a - 8388608) < 1157105u) -
         (static_cast<uint32_t>(a - 9545713) < 311466u);
}

// A of draw k of a pass whose first draw has a0.
static inline int32_t formaof(int32_t a0, int64_t k) {
  return static_cast<int32_t>(
      ((a0 - (k * kFormStep) % kFormModulus) + kFormModulus) % kFormModulus);
}

// B of draw n - 1 of a pass whose first draw has a0 and b0: b0 plus the
// growth at each of the n - 1 steps, counted without stepping through
// them (see ranlag.cpp).
int32_t formblast(int32_t a0, int32_t b0, int32_t n);

// The correction term of A and B, as a double (exact).
static inline double formc(int32_t a, int32_t b) {
  return static_cast<double>(a) * 0x1p-24 + static_cast<double>(b) * 0x1p-54;
}

// Opens a pass of n draws in integers: *a, *b those of the pass's first
// draw, and (with U not null) the lag table into U[0..97) oldest first.
// False, with nothing done, when the form does not hold for all n (past
// kFormReach, or B past kFormBTop before the pass's end: the pass then
// takes the double steps).
bool amformopen_(int32_t* U, int32_t n, int32_t* a, int32_t* b);
// After n draws whose new entries are U[97..97 + n) (their low 24 bits:
// higher bits are ignored), the last with the correction term of a and b:
// the generator state as n calls of amrand_ leave it.
void amformclose_(const int32_t* U, int32_t n, int32_t a, int32_t b);

#endif  // MCSPECTRA_STATS_RNG_RANLAG_H_
