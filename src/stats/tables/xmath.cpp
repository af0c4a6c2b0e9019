#include "stats/tables/xmath.h"

#include <cmath>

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
