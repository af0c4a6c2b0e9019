#include "stats/rng/ranlag.h"

// The next draw subtracts u[j97] from u[i97], and j97 is i97 - 64 modulo
// 97; the draws after it take the positions below, so the t-th oldest
// entry sits at position i97 - t, counted round from 97 below 1.
void amlagopen_(double* lag) {
  const double* u = raset1_.u;  // position p at u[p - 1]
  int32_t top = raset1_.i97 - 1;
  for (int32_t t = 0; t <= top; t++) lag[t] = u[top - t] * kPassScale;
  for (int32_t t = top + 1; t < 97; t++) lag[t] = u[top - t + 97] * kPassScale;
}

void amlagclose_(const double* lag, int32_t n, double cscaled) {
  const double unscale = 1 / kPassScale;
  raset1_.i97 = (raset1_.i97 - 1 + 97 - n % 97) % 97 + 1;
  raset1_.j97 = (raset1_.i97 - 1 + 97 - 64) % 97 + 1;
  double* u = raset1_.u;
  int32_t top = raset1_.i97 - 1;
  for (int32_t t = 0; t <= top; t++) u[top - t] = lag[n + t] * unscale;
  for (int32_t t = top + 1; t < 97; t++) u[top - t + 97] = lag[n + t] * unscale;
  raset1_.c = cscaled * unscale;
  raset1_.drawn += n;
}

namespace {

// With A's step written as adding s' = modulus - step, A of draw k is y_k
// mod the modulus for y_k = a0 + k s'. Whether A lies in [p, p + L) is
// then g(k) - floor((y_k - p - L) / modulus) with g(k) = floor((y_k - p) /
// modulus). For an arc whose length is j s' - t modulus that second term
// is g(k - j) + t, so over draws 1 to n - 1 the g's cancel but for j at
// each end: the visits are 2 j quotients, whatever n is.
constexpr int64_t kFormUp = kFormModulus - kFormStep;  // s'

// g(k) + g(k - 1) + ... + g(k - j + 1), for any k: one quotient, then
// its remainder stepped down by s' at a time.
int64_t floorsum(int64_t a0, int64_t k, int64_t p, int j) {
  const int64_t v = a0 + k * kFormUp - p;
  int64_t q =
      v >= 0 ? v / kFormModulus : -((kFormModulus - 1 - v) / kFormModulus);
  int64_t r = v - q * kFormModulus, sum = q;
  for (int i = 1; i < j; i++) {
    r -= kFormUp;
    if (r < 0) {
      r += kFormModulus;
      q--;
    }
    sum += q;
  }
  return sum;
}

int64_t arcvisits(int32_t a0, int32_t n, int64_t p, int j, int64_t t) {
  return floorsum(a0, n - 1, p, j) - floorsum(a0, 0, p, j) - t * (n - 1);
}

}  // namespace

int32_t formblast(int32_t a0, int32_t b0, int32_t n) {
  // B grows by 1, and by 1 more on [8388608, 9545713) and 1 less on
  // [9545713, 9857179): the growth beyond 1 is twice the visits of the
  // first arc (13 s' - 7 modulus long) less those of both together (2 s'
  // - modulus long).
  static_assert(9545713 - 8388608 == 13 * kFormUp - 7 * int64_t{kFormModulus},
                "the first arc is 13 steps");
  static_assert(9857179 - 8388608 == 2 * kFormUp - int64_t{kFormModulus},
                "both arcs are 2 steps");
  const int64_t extra =
      2 * arcvisits(a0, n, 8388608, 13, 7) - arcvisits(a0, n, 8388608, 2, 1);
  return static_cast<int32_t>(b0 + (n - 1) + extra);
}

bool amformopen_(int32_t* U, int32_t n, int32_t* a, int32_t* b) {
  if (raset1_.drawn + n > kFormReach) return false;
  // The first draw's correction term by amrand_'s double steps: the seeded
  // c lies off the form's grid, and every later one on it.
  double c = raset1_.c - raset1_.cd;
  if (c < 0.0) c += raset1_.cm;
  int32_t a0 = static_cast<int32_t>(c * 0x1p24);
  int32_t b0 = static_cast<int32_t>(static_cast<int64_t>(c * 0x1p54) -
                                    (static_cast<int64_t>(a0) << 30));
  // B grows by at most 2 a draw: only a pass near the top of B's range
  // needs its last B counted.
  if (b0 > kFormBTop - 2 * (n - 1) && formblast(a0, b0, n) > kFormBTop)
    return false;
  *a = a0;
  *b = b0;
  if (U == nullptr) return true;
  const double* u = raset1_.u;  // in draw order, as amlagopen_ lays it out
  int32_t top = raset1_.i97 - 1;
  for (int32_t t = 0; t <= top; t++)
    U[t] = static_cast<int32_t>(u[top - t] * 0x1p24);
  for (int32_t t = top + 1; t < 97; t++)
    U[t] = static_cast<int32_t>(u[top - t + 97] * 0x1p24);
  return true;
}

void amformclose_(const int32_t* U, int32_t n, int32_t a, int32_t b) {
  raset1_.i97 = (raset1_.i97 - 1 + 97 - n % 97) % 97 + 1;
  raset1_.j97 = (raset1_.i97 - 1 + 97 - 64) % 97 + 1;
  double* u = raset1_.u;
  int32_t top = raset1_.i97 - 1;
  // u[top - t] = U[n + t], round from 97 below 0; written in u's order.
  const int32_t* from = U + n + top;
  const int32_t low = static_cast<int32_t>(kLagMask);
  for (int32_t j = 0; j <= top; j++) u[j] = (from[-j] & low) * 0x1p-24;
  for (int32_t j = top + 1; j < 97; j++) u[j] = (from[97 - j] & low) * 0x1p-24;
  raset1_.c = formc(a, b);
  raset1_.drawn += n;
}
