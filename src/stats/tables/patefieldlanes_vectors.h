// The vector types and lane-wise steps the body of patefieldlanes()
// (stats/tables/patefieldlanes_kernel.h) is made of, compiled with it once
// for each instruction set: each a step of stats/tables/hypergeom.cpp on a
// vector of lanes, the same operations on the same operands in the same
// order, so a lane's bits are the scalar code's. Everything here is
// static. Included by the kernel alone.
#ifndef MCSPECTRA_STATS_TABLES_PATEFIELDLANES_VECTORS_H_
#define MCSPECTRA_STATS_TABLES_PATEFIELDLANES_VECTORS_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "stats/tables/hypergeom.h"
#include "stats/tables/patefieldlanes.h"
#include "stats/tables/xmath.h"  // kExp2 (xexp itself is not called here)

// Vectors wider than the baseline's registers are passed between these
// functions, which GCC warns changes their calling convention; they are
// all inlined and static, so no call of them crosses from one build to
// another. (GCC reports it where the inlined calls end up, so the warning
// stays off for the rest of the file that includes this one.)
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr int kL = kPateVector;
static_assert(kPateLanes % kL == 0, "whole vectors of tables");
typedef double vd __attribute__((vector_size(8 * kL)));
typedef int64_t vi __attribute__((vector_size(8 * kL)));

#define LANES_INLINE static inline __attribute__((always_inline))

// Whether any lane of a mask (0 or -1 a lane) is set.
LANES_INLINE bool anyof(const vi& m) {
#if defined(__AVX__)
  return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)) != 0;
#else
  int64_t a = 0;
  for (int l = 0; l < kL; l++) a |= m[l];
  return a != 0;
#endif
}

// m ? a : b lane by lane for a mask m (0 or -1 a lane), and ~a & b: with
// AVX one instruction each (GCC tests a mask against 0 first).
LANES_INLINE vd pick(const vi& m, const vd& a, const vd& b) {
#if defined(__AVX__)
  return reinterpret_cast<vd>(_mm256_blendv_pd(reinterpret_cast<__m256d>(b),
                                               reinterpret_cast<__m256d>(a),
                                               reinterpret_cast<__m256d>(m)));
#else
  return m ? a : b;
#endif
}

LANES_INLINE vi andnot(const vi& a, const vi& b) {
#if defined(__AVX2__)
  return reinterpret_cast<vi>(_mm256_andnot_si256(
      reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
#else
  return ~a & b;
#endif
}

typedef int32_t v4i __attribute__((vector_size(4 * kL)));

LANES_INLINE vi loadlanes(const int64_t* p) {
  vi v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

LANES_INLINE void storelanes(int64_t* p, const vi& v) {
  std::memcpy(p, &v, sizeof v);
}

// Whole numbers of magnitude below 2^51 as doubles, exactly (as a
// conversion gives them): k + 1.5 2^52 has k in the low bits of its
// significand.
constexpr double kMagic = 0x1.8p52;
LANES_INLINE vd todouble(const vi& k) {
  const vi magic = vi{} + 0x4338000000000000;  // the bits of kMagic
  return reinterpret_cast<vd>(k + magic) - kMagic;
}

LANES_INLINE vd lanesqrt(const vd& x) {
#if defined(__AVX__)
  return reinterpret_cast<vd>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
#else
  vd r;
  for (int l = 0; l < kL; l++) r[l] = __builtin_sqrt(x[l]);
  return r;
#endif
}

// table[k] of each lane.
LANES_INLINE vd gather(const double* table, const vi& k) {
#if defined(__AVX2__)
  return reinterpret_cast<vd>(
      _mm256_i64gather_pd(table, reinterpret_cast<__m256i>(k), 8));
#else
  vd r;
  for (int l = 0; l < kL; l++) r[l] = table[k[l]];
  return r;
#endif
}

// stirlerr(k) of each lane (k >= 0): the table below kStirlerrTable, the
// three-term series above it.
LANES_INLINE vd stirlanes(const vi& k, const double* table) {
  const vi small = k < kStirlerrTable;
  vd out = {};
  if (anyof(~small)) {
    vd r = 1.0 / todouble(k);
    vd r2 = r * r;
    out = r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260)));
  }
  if (anyof(small)) out = small ? gather(table, small ? k : 0) : out;
  return out;
}

// dev(x, mu) of hypergeom.cpp: the series near the mean, else bd0 itself.
LANES_INLINE vd devlanes(const vd& x, const vd& mu) {
  vd diff = x - mu, sum = x + mu;
  vd mag = diff < 0 ? -diff : diff;  // |diff|, for the comparison only
  vi near = (x != 0) & (mag < sum * (1.0 / 64));
  vd v = diff / sum, v2 = v * v;
  vd t = v2 * (1.0 / 11);
  t = v2 * (1.0 / 9 + t);
  t = v2 * (1.0 / 7 + t);
  t = v2 * (1.0 / 5 + t);
  t = 1.0 / 3 + t;
  vd r = diff * v + 2.0 * x * v * v2 * t;
  if (anyof(~near)) {
    for (int l = 0; l < kL; l++)
      if (!near[l]) r[l] = bd0(x[l], mu[l]);
  }
  return r;
}

// binexp of hypergeom.cpp for 0 <= k <= M, M >= 1. Where k is 0 or M the
// general form gives the special one's bits (stirlerr(0) and the deviance
// at 0 are exactly 0 and the mean, and -a - b = -b - a), and the root's
// factors are left as they are.
LANES_INLINE vd binexplanes(const vi& k, const vi& M, const vd& mp,
                            const vd& mq, vd* num, vd* den, vi* twopi,
                            const double* table) {
  const vi rest = M - k;
  const vi special = (k == 0) | (k == M);
  const vd dk = todouble(k), dr = todouble(rest), dM = todouble(M);
  vd e = (stirlanes(M, table) - stirlanes(k, table) - stirlanes(rest, table)) -
         devlanes(dk, mp) - devlanes(dr, mq);
  *num = special ? *num : *num * dM;
  *den = special ? *den : *den * (dk * dr);
  *twopi = *twopi + (special + 1);
  return e;
}

// xexp of stats/tables/xmath.h for x in (-745.2, 709.78], 2^m within the normal
// range (the caller keeps to it). 32 x / ln 2 rounded is k, and also the
// low bits of the sum before the shift is taken away.
LANES_INLINE vd explanes(const vd& x) {
  const double shift = 0x1.8p52;
  const vd shifted = x * 0x1.71547652b82fep+5 + shift;
  vd k = shifted - shift;
  vd r = (x - k * (0x1.62e42feep-1 / 32)) - k * (0x1.a39ef35793c76p-33 / 32);
  vd r2 = r * r;
  vd p01 = r + r2 * 0.5;
  vd p23 = (1.0 / 6) + r * (1.0 / 24);
  vd p45 = (1.0 / 120) + r * (1.0 / 720);
  const double p6 = (1.0 / 5040);
  vd p = p01 + (r * r2) * (p23 + r2 * (p45 + r2 * p6));
  const vi ki = reinterpret_cast<vi>(shifted) - 0x4338000000000000;
  const vi j = ki & 31, m = ki >> 5;  // (ki - j) / 32, exactly
  const vd base = gather(kExp2, j);
  const vd scale = reinterpret_cast<vd>((m + 1023) << 52);
  vd v = base + base * p;
  return v * scale;
}

// hyperprob(N, K, n, x) of each lane, for lo < hi (so K and N - K are at
// least 1, and so is n).
LANES_INLINE vd problanes(const vi& N, const vi& K, const vi& n, const vi& x,
                          const double* table) {
  const vi nmn = N - n, nmk = N - K, nmx = n - x;
  const vd dN = todouble(N), dn = todouble(n), dm = todouble(nmn);
  const vd p = dn / dN, q = dm / dN;
  const vd dK = todouble(K), dL = todouble(nmk);
  vd num = dn * dm, den = dN;
  vi twopi = {};
  const vd e1 = binexplanes(x, K, dK * p, dK * q, &num, &den, &twopi, table);
  const vd e2 =
      binexplanes(nmx, nmk, dL * p, dL * q, &num, &den, &twopi, table);
  vd e = e1 + e2;
  e = e - ((stirlanes(N, table) - stirlanes(n, table)) - stirlanes(nmn, table));
  num = twopi == 0 ? num * kHyperTwoPi : num;
  den = twopi == 2 ? den * kHyperTwoPi : den;
  const vi inrange = (e > -700.0) & (e <= 709.78);
  vd out = explanes(inrange ? e : 0.0) * lanesqrt(num / den);
  if (anyof(~inrange)) {
    for (int l = 0; l < kL; l++)
      if (!inrange[l]) out[l] = hyperprob(N[l], K[l], n[l], x[l]);
  }
  return out;
}

// hypermode of hypergeom.cpp, floor((n + 1)(K + 1) / (N + 2)): a double
// quotient made exact by whole-number products (any exact way gives the
// same value; this one needs no conversion from 128 bits).
LANES_INLINE int64_t modeof(int64_t N, int64_t K, int64_t n) {
  const int64_t a = n + 1, b = K + 1, d = N + 2;
  const __int128 p = static_cast<__int128>(a) * b;
  int64_t m = static_cast<int64_t>(
      static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(d));
  while (m > 0 && static_cast<__int128>(m) * d > p) m--;
  while (static_cast<__int128>(m + 1) * d <= p) m++;
  return m;
}

LANES_INLINE vd lanefloor(const vd& x) {
#if defined(__AVX__)
  return reinterpret_cast<vd>(_mm256_round_pd(
      reinterpret_cast<__m256d>(x), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
#else
  vd r;
  for (int l = 0; l < kL; l++) r[l] = __builtin_floor(x[l]);
  return r;
#endif
}

// modeof in every lane. The double quotient q = (n + 1)(K + 1) / (N + 2)
// is off from the exact one by at most 2^-52 of itself (two roundings), so
// where q less and plus 2^-50 of itself have the same floor, that is the
// exact floor; elsewhere (the exact quotient at or next to a whole number)
// modeof decides.
LANES_INLINE vi modelanes(const vi& N, const vi& K, const vi& n) {
  const vd q = (todouble(n) + 1.0) * (todouble(K) + 1.0) / (todouble(N) + 2.0);
  const vd slack = q * 0x1p-50;
  const vd f = lanefloor(q);
  vi m = reinterpret_cast<vi>(f + kMagic) - 0x4338000000000000;
  const vi sure = lanefloor(q - slack) == lanefloor(q + slack);
  if (anyof(~sure)) {
    for (int l = 0; l < kL; l++)
      if (!sure[l]) m[l] = modeof(N[l], K[l], n[l]);
  }
  return m;
}

// x = hyperdraw(N, K, n, u) in every lane.
// table[k] of each lane, for whole numbers.
LANES_INLINE vi gatherint(const int64_t* table, const vi& k) {
#if defined(__AVX2__)
  return reinterpret_cast<vi>(
      _mm256_i64gather_epi64(reinterpret_cast<const long long*>(table),
                             reinterpret_cast<__m256i>(k), 8));
#else
  vi r;
  for (int l = 0; l < kL; l++) r[l] = table[k[l]];
  return r;
#endif
}

}  // namespace

#endif  // MCSPECTRA_STATS_TABLES_PATEFIELDLANES_VECTORS_H_
