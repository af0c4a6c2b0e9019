#include "stats/ranlag.h"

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

bool amformopen_(int32_t* U, int32_t n, int32_t* a, int32_t* b) {
  if (raset1_.drawn + n > kFormDraws) return false;
  // The first draw's correction term by amrand_'s double steps: the seeded
  // c lies off the form's grid, and every later one on it.
  double c = raset1_.c - raset1_.cd;
  if (c < 0.0) c += raset1_.cm;
  *a = static_cast<int32_t>(c * 0x1p24);
  *b = static_cast<int32_t>(static_cast<int64_t>(c * 0x1p54) -
                            (static_cast<int64_t>(*a) << 30));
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
