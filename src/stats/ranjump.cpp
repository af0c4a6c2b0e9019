#include "stats/ranjump.h"

namespace {

// amrset_'s decrement and modulus of c (the same doubles).
constexpr double kCd = 0x1.D32EC3FFFFFFFp-2;
constexpr double kCm = 16777213 * 0x1p-24;
// The seeded c, and A of c after the first draw (B is 0 there).
constexpr double kCSeeded = 0x1.61F1000000001p-6;
constexpr int32_t kAFirst = 9485328;

// The largest B the form steps from and to (kFormBTop): a step from 2^30
// - 1 reads A one higher (its B + 1 carries into A), and a step to 2^30 or
// more moves into the next range.
constexpr int32_t kBTop = kFormBTop;

// amrand_'s step of c.
double cstep(double c) {
  c -= kCd;
  if (c < 0.0) c += kCm;
  return c;
}

// A and B of a c on the form's grid (every c after the first draw).
void split(double c, int32_t* a, int32_t* b) {
  *a = static_cast<int32_t>(c * 0x1p24);
  *b = static_cast<int32_t>(static_cast<int64_t>(c * 0x1p54) -
                            (static_cast<int64_t>(*a) << 30));
}

// B after m steps of the form from a and b. m stays below the cap of
// formsteps, so that B and the count fit formblast's 32 bits.
int64_t bafter(int32_t a, int32_t b, int64_t m) {
  return formblast(a, b, static_cast<int32_t>(m + 1));
}

// The most steps of the form from a and b, at most limit, after which B
// is still at most kBTop (B never falls: the search halves the range).
int64_t formsteps(int32_t a, int32_t b, int64_t limit) {
  if (b > kBTop) return 0;
  // Over m steps B grows by at least 0.981 m - 2 (one step in 53.8 at
  // most grows by 0), so kBTop is passed before this many steps; B there
  // is at most about 1.14 * 2^30.
  const int64_t room = kBTop - b;
  const int64_t cap = room + room / 16 + 4096;
  int64_t lo = 0, hi = limit < cap ? limit : cap;  // bafter(lo) <= kBTop
  if (bafter(a, b, hi) <= kBTop) return hi;
  while (hi - lo > 1) {  // bafter(hi) > kBTop
    int64_t mid = lo + (hi - lo) / 2;
    if (bafter(a, b, mid) <= kBTop)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

// Coefficients modulo 2^32: only their low 24 bits count, and unsigned
// arithmetic wraps modulo 2^32, so the products need no reduction.
constexpr int kLags = 97;

// out = p * q modulo x^97 + x^64 - 1 (out may be p or q).
void mulmod(const uint32_t* p, const uint32_t* q, uint32_t* out) {
  uint32_t h[2 * kLags - 1] = {};
  for (int i = 0; i < kLags; i++) {
    const uint32_t pi = p[i];
    if (pi == 0) continue;
    for (int j = 0; j < kLags; j++) h[i + j] += pi * q[j];
  }
  // x^k = x^(k - 97) (1 - x^64), from the top down.
  for (int k = 2 * kLags - 2; k >= kLags; k--) {
    h[k - kLags] += h[k];
    h[k - 33] -= h[k];
  }
  for (int i = 0; i < kLags; i++) out[i] = h[i];
}

// p = p * x modulo the same.
void mulx(uint32_t* p) {
  const uint32_t top = p[kLags - 1];
  for (int i = kLags - 1; i > 0; i--) p[i] = p[i - 1];
  p[0] = top;
  p[64] -= top;
}

// U[0..97) in draw order, oldest first, becomes the table n draws on.
void lagjump(uint32_t* U, int64_t n) {
  uint32_t g[kLags] = {};
  g[0] = 1;  // x^0
  int bit = 62;
  while (bit > 0 && ((n >> bit) & 1) == 0) bit--;
  for (; bit >= 0; bit--) {
    mulmod(g, g, g);
    if ((n >> bit) & 1) mulx(g);
  }
  // U[t + n] = sum of g[i] U[t + i], with the table stepped 96 further.
  uint32_t ext[2 * kLags - 1];
  for (int t = 0; t < kLags; t++) ext[t] = U[t];
  for (int t = kLags; t < 2 * kLags - 1; t++)
    ext[t] = ext[t - kLags] - ext[t - 33];
  for (int t = 0; t < kLags; t++) {
    uint32_t s = 0;
    for (int i = 0; i < kLags; i++) s += g[i] * ext[t + i];
    U[t] = s & kLagMask;
  }
}

}  // namespace

void format(int64_t n, int32_t* a, int32_t* b) {
  int64_t k = 1;  // the draw whose c *a and *b hold
  *a = kAFirst;
  *b = 0;
  const int64_t formto = n < kFormReach ? n : kFormReach;
  while (k < formto) {
    int64_t m = formsteps(*a, *b, formto - k);
    if (m > 0) {
      *b = static_cast<int32_t>(bafter(*a, *b, m));
      *a = formaof(*a, m);
      k += m;
    } else {
      split(cstep(formc(*a, *b)), a, b);
      k++;
    }
  }
  if (k < n) {  // past the checked range: the double steps
    double c = formc(*a, *b);
    for (; k < n; k++) c = cstep(c);
    split(c, a, b);
  }
}

double amcorrection(int64_t n) {
  if (n <= 0) return kCSeeded;
  int32_t a, b;
  format(n, &a, &b);
  return formc(a, b);
}

void amjump(raset1* g, int64_t n) {
  if (n <= 0) return;
  // The table in draw order, as amformopen_ lays it out.
  uint32_t U[kLags];
  const int32_t top = g->i97 - 1;
  for (int32_t t = 0; t <= top; t++)
    U[t] = static_cast<uint32_t>(g->u[top - t] * 0x1p24);
  for (int32_t t = top + 1; t < kLags; t++)
    U[t] = static_cast<uint32_t>(g->u[top - t + kLags] * 0x1p24);
  lagjump(U, n);
  // And back, as amformclose_ writes it: the t-th oldest at i97 - t.
  g->i97 = static_cast<int32_t>((g->i97 - 1 + kLags - n % kLags) % kLags + 1);
  g->j97 = (g->i97 - 1 + kLags - 64) % kLags + 1;
  const int32_t now = g->i97 - 1;
  for (int32_t t = 0; t <= now; t++) g->u[now - t] = U[t] * 0x1p-24;
  for (int32_t t = now + 1; t < kLags; t++)
    g->u[now - t + kLags] = U[t] * 0x1p-24;
  g->drawn += n;
  g->c = amcorrection(g->drawn);
}
