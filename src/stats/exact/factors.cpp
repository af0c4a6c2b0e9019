// The hypergeometric factors by products of integers (stats/exact/factors.h).
//
// The factor of the least count a0 a row can hold is the product formula
//
//   C(r, a0) t (t - 1) ... (t - a0 + 1) (R - t) ... (R - t - r + a0 + 1)
//   / (R (R - 1) ... (R - r + 1)),
//
// C(r, a0) by its own recurrence from the nearer end (at most r
// roundings), the numerator's r products (r), the denominator's (r) and
// the quotient (1): at most 3r + 1. Each next count follows by the ratio
// f(a + 1) / f(a) = (r - a)(t - a) / ((a + 1)(R - r - t + a + 1)), whose
// integer products are exact: a quotient and a product, 2 roundings a
// step, 2r at most, so every factor is within 5r + 1 roundings.
#include "stats/exact/factors.h"

#include <algorithm>
#include <cmath>

namespace exactimpl {

ext hyper(int32_t r, int32_t a, int32_t R, int32_t t) {
  if (a < 0 || a > r || a > t || t - a > R - r) return 0;
  ext c = 1;  // C(r, a), from the nearer end
  const int32_t k = std::min(a, r - a);
  for (int32_t j = 0; j < k; j++) c = c * (r - j) / (j + 1);
  ext num = c;
  for (int32_t j = 0; j < a; j++) num *= static_cast<ext>(t - j);
  for (int32_t j = 0; j < r - a; j++) num *= static_cast<ext>(R - t - j);
  ext den = 1;
  for (int32_t j = 0; j < r; j++) den *= static_cast<ext>(R - j);
  return num / den;
}

void hyperrow(int32_t r, int32_t R, int32_t t, ext* f) {
  std::fill(f, f + r + 1, ext{0});
  const int32_t amin = std::max(0, t - (R - r)), amax = std::min(r, t);
  if (amin > amax) return;
  f[amin] = hyper(r, amin, R, t);
  for (int32_t a = amin; a < amax; a++) {
    const ext up = static_cast<ext>(static_cast<int64_t>(r - a) * (t - a));
    const ext down =
        static_cast<ext>(static_cast<int64_t>(a + 1) * (R - r - t + a + 1));
    f[a + 1] = f[a] * (up / down);
  }
}

void halfbinomials(int32_t n, int32_t tmax, ext* b) {
  ext v = std::ldexp(ext{1}, -n);  // exact: 2^-n
  for (int32_t t = 0; t <= tmax; t++) {
    b[t] = v;
    v = v * (n - t) / (t + 1);
  }
}

}  // namespace exactimpl
