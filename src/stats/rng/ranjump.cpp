#include "stats/rng/ranjump.h"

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

// h, of degree up to 192, modulo x^97 + x^64 - 1 into out: x^k = x^(k -
// 97) (1 - x^64), from the top down.
void reduce(uint32_t* h, uint32_t* out) {
  for (int k = 2 * kLags - 2; k >= kLags; k--) {
    h[k - kLags] += h[k];
    h[k - 33] -= h[k];
  }
  for (int i = 0; i < kLags; i++) out[i] = h[i];
}

// p = p^2 modulo the same: each product of two coefficients once, twice.
void squaremod(uint32_t* p) {
  uint32_t h[2 * kLags - 1] = {};
  for (int i = 0; i < kLags; i++) {
    const uint32_t pi = p[i];
    if (pi == 0) continue;
    h[2 * i] += pi * pi;
    const uint32_t twice = 2 * pi;
    for (int j = i + 1; j < kLags; j++) h[i + j] += twice * p[j];
  }
  reduce(h, p);
}

// p = p * x modulo the same.
void mulx(uint32_t* p) {
  const uint32_t top = p[kLags - 1];
  for (int i = kLags - 1; i > 0; i--) p[i] = p[i - 1];
  p[0] = top;
  p[64] -= top;
}

// g = x^n modulo the same.
void powerof(uint32_t* g, int64_t n) {
  for (int i = 0; i < kLags; i++) g[i] = 0;
  g[0] = 1;  // x^0
  int bit = 62;
  while (bit > 0 && ((n >> bit) & 1) == 0) bit--;
  for (; bit >= 0; bit--) {
    squaremod(g);
    if ((n >> bit) & 1) mulx(g);
  }
}

// U[0..97) in draw order, oldest first, becomes the table n draws on, g
// being x^n modulo the same.
void lagjump(uint32_t* U, const uint32_t* g) {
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

// *a and *b, c of draw k, become c of draw n (n >= k >= 1).
void walk(int64_t k, int64_t n, int32_t* a, int32_t* b) {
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

// c after `to` draws since seeding, from c after `from` (from <= to).
double cfrom(int64_t from, double c, int64_t to) {
  if (to == from) return c;
  int32_t a = kAFirst, b = 0;
  if (from >= 1)
    split(c, &a, &b);
  else
    from = 1;
  walk(from, to, &a, &b);
  return formc(a, b);
}

}  // namespace

void format(int64_t n, int32_t* a, int32_t* b) {
  *a = kAFirst;
  *b = 0;
  walk(1, n, a, b);
}

double amcorrection(int64_t n) {
  if (n <= 0) return kCSeeded;
  int32_t a, b;
  format(n, &a, &b);
  return formc(a, b);
}

void amleap(ranleap* j, int64_t n) {
  j->n = n > 0 ? n : 0;
  powerof(j->g, j->n);
}

void amjump(raset1* g, int64_t n) {
  ranleap j;
  amleap(&j, n);
  amjumpby(g, &j);
}

void amjumpby(raset1* g, const ranleap* j) {
  const int64_t n = j->n;
  if (n <= 0) return;
  // The table in draw order, as amformopen_ lays it out.
  uint32_t U[kLags];
  const int32_t top = g->i97 - 1;
  for (int32_t t = 0; t <= top; t++)
    U[t] = static_cast<uint32_t>(g->u[top - t] * 0x1p24);
  for (int32_t t = top + 1; t < kLags; t++)
    U[t] = static_cast<uint32_t>(g->u[top - t + kLags] * 0x1p24);
  lagjump(U, j->g);
  // And back, as amformclose_ writes it: the t-th oldest at i97 - t.
  g->i97 = static_cast<int32_t>((g->i97 - 1 + kLags - n % kLags) % kLags + 1);
  g->j97 = (g->i97 - 1 + kLags - 64) % kLags + 1;
  const int32_t now = g->i97 - 1;
  for (int32_t t = 0; t <= now; t++) g->u[now - t] = U[t] * 0x1p-24;
  for (int32_t t = now + 1; t < kLags; t++)
    g->u[now - t + kLags] = U[t] * 0x1p-24;
  g->c = cfrom(g->drawn, g->c, g->drawn + n);
  g->drawn += n;
}
