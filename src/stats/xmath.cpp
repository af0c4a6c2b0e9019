#include "stats/xmath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// ln 2 in two parts: the first has its last 32 bits zero, so that k times
// it is exact for every exponent k a double can have.
constexpr double kLn2Hi = 0x1.62e42feep-1;
constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;

}  // namespace

// y = 2^e m with m in [sqrt(1/2), sqrt(2)), f = m - 1 (exact), and
// ln(1 + f) = 2 atanh(s) with s = f / (2 + f): f - f^2/2 + s (f^2/2 + R),
// R = sum over k >= 1 of 2 s^(2k) / (2k + 1). |s| < 0.1716, so s^2 < 0.0295
// and the terms to s^22 leave out less than 1e-19 of the result.
double xlog(double y) {
  int e;
  double m = std::frexp(y, &e);  // [1/2, 1)
  if (m < 0x1.6a09e667f3bcdp-1) {
    m = m * 2;
    e = e - 1;
  }
  double f = m - 1;
  double s = f / (2 + f);
  double z = s * s;
  double r = 2.0 / 23;
  for (int k = 10; k >= 1; k--) r = 2.0 / (2 * k + 1) + z * r;
  r = z * r;
  double hfsq = 0.5 * f * f;
  double dk = e;
  return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
}

// 2^(j/32) for j = 0 to 31, computed once to 60 digits with Python's
// decimal module and rounded to double.
const double kExp2[32] = {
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

// x = (32 m + j) ln(2) / 32 + r with |r| <= ln(2) / 64, e^x = 2^m 2^(j/32)
// e^r, e^r - 1 by its Taylor series to r^7 (what is left out is below
// 5e-21 of e^r), summed in Estrin's order (pairs of terms, then pairs of
// pairs) so that its steps need not wait for one another; 2^m applied
// exactly. 32 m + j is 32 x / ln 2 rounded to the nearest whole number by
// adding and taking away 1.5 2^52 (round to nearest, as IEEE 754 has it).
double xexp(double x) {
  if (!(x > -745.2)) return x != x ? x : 0.0;
  if (x > 709.78) return HUGE_VAL;
  const double shift = 0x1.8p52;
  double k = (x * 0x1.71547652b82fep+5 + shift) - shift;  // 32 x / ln 2
  double r = (x - k * (kLn2Hi / 32)) - k * (kLn2Lo / 32);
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
