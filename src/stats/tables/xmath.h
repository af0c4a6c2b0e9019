// The natural logarithm and the exponential in plain double arithmetic
// (additions, multiplications, divisions, frexp and ldexp, each rounded
// as IEEE 754 has it), so that they give the same bits on every platform
// and with every C library: the hypergeometric sampler's probabilities
// decide which table is drawn, and a run must draw the same tables from
// the same seed wherever it runs. Both are within a few units in the last
// place of the true values; neither is correctly rounded.
#ifndef MCSPECTRA_STATS_TABLES_XMATH_H_
#define MCSPECTRA_STATS_TABLES_XMATH_H_

#include <cmath>
#include <cstdint>
#include <cstring>

// ln y for a finite y > 0.
double xlog(double y);

// 2^(j/32) for j = 0 to 31, computed once to 60 digits with Python's
// decimal module and rounded to double.
inline constexpr double kExp2[32] = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0,
    0x1.11301d0125b51p+0, 0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0,
    0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0, 0x1.306fe0a31b715p+0,
    0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0,
    0x1.6247eb03a5585p+0, 0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0,
    0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0, 0x1.8ace5422aa0dbp+0,
    0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0,
    0x1.cb720dcef9069p+0, 0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0,
    0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0,
};

// e^x: 0 below -745.2, infinity above 709.78. Inline, as it is on the
// path of every hypergeometric draw.
//
// x = (32 m + j) ln(2) / 32 + r with |r| <= ln(2) / 64, e^x = 2^m 2^(j/32)
// e^r, e^r - 1 by its Taylor series to r^7 (what is left out is below
// 5e-21 of e^r), summed in Estrin's order (pairs of terms, then pairs of
// pairs) so that its steps need not wait for one another; 2^m applied
// exactly. 32 m + j is 32 x / ln 2 rounded to the nearest whole number by
// adding and taking away 1.5 2^52 (round to nearest, as IEEE 754 has it).
inline double xexp(double x) {
  if (!(x > -745.2)) return x != x ? x : 0.0;
  if (x > 709.78) return HUGE_VAL;
  const double shift = 0x1.8p52;
  double k = (x * 0x1.71547652b82fep+5 + shift) - shift;  // 32 x / ln 2
  double r =
      (x - k * (0x1.62e42feep-1 / 32)) - k * (0x1.a39ef35793c76p-33 / 32);
  double r2 = r * r;
  double p01 = r + r2 * 0.5;
  double p23 = (1.0 / 6) + r * (1.0 / 24);
  double p45 = (1.0 / 120) + r * (1.0 / 720);
  double p6 = (1.0 / 5040);
  double p = p01 + (r * r2) * (p23 + r2 * (p45 + r2 * p6));
  int32_t ki = static_cast<int32_t>(k);
  int32_t j = ki & 31, m = (ki - j) / 32;
  double v = kExp2[j] + kExp2[j] * p;
  if (m > -1022 && m < 1024) {
    uint64_t bits = static_cast<uint64_t>(1023 + m) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return v * scale;  // exact
  }
  return std::ldexp(v, m);
}

#endif  // MCSPECTRA_STATS_TABLES_XMATH_H_
