#include "stats/tables/hypergeom.h"

#include <cmath>

#include "stats/rng/ranlag.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/xmath.h"

namespace {

// stirlerr(k) for k = 1 to 31, computed once to 60 digits with Python's
// decimal module (ln k! as a sum of logarithms, pi by Machin's formula)
// and rounded to double.
const double kStirlerr[32] = {
    0.0,
    0x1.4c071bcda0a5bp-4,
    0x1.52a9b923ea649p-5,
    0x1.c579a268d80b3p-6,
    0x1.54a2662fd78a9p-6,
    0x1.10b4e513fcbedp-6,
    0x1.c6b167bebdf36p-7,
    0x1.85d4d612e4a86p-7,
    0x1.552805e7b3076p-7,
    0x1.2f4871b12ab64p-7,
    0x1.10f9d4c0743a7p-7,
    0x1.f0593088014f8p-8,
    0x1.c7018733aa9c6p-8,
    0x1.a40514700f36cp-8,
    0x1.86076c002d4a7p-8,
    0x1.6c08f6f194a10p-8,
    0x1.5549f7dd113bcp-8,
    0x1.4137c74da35f2p-8,
    0x1.2f604ff627d77p-8,
    0x1.1f697dd857d8ep-8,
    0x1.110b3ed261fb3p-8,
    0x1.040b3999e0e2ap-8,
    0x1.f0735f77a883ap-9,
    0x1.dade5f5c049d4p-9,
    0x1.c715b494f1b23p-9,
    0x1.b4e224e78a104p-9,
    0x1.a414f4a0d8468p-9,
    0x1.948654042bccap-9,
    0x1.861422f5d68c0p-9,
    0x1.78a0f61376d1dp-9,
    0x1.6c134df6e3d33p-9,
    0x1.6054f550b26c0p-9,
};

double stirlerrseries(int64_t k) {
  double r = 1.0 / static_cast<double>(k);
  double r2 = r * r;
  if (k >= 300) return r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260)));
  return r * (1.0 / 12 -
              r2 * (1.0 / 360 -
                    r2 * (1.0 / 1260 - r2 * (1.0 / 1680 - r2 * (1.0 / 1188)))));
}

// stirlerr(k) for k below kStirlerrTable, made when the program starts:
// the same values as the series gives, without its division.
struct stirlerrs {
  double v[kStirlerrTable];
  stirlerrs() {
    for (int64_t k = 0; k < kStirlerrTable; k++)
      v[k] = k < 32 ? kStirlerr[k] : stirlerrseries(k);
  }
};
const stirlerrs kStirlerrs;

inline double sterr(int64_t k) {
  return k < kStirlerrTable ? kStirlerrs.v[k] : stirlerrseries(k);
}

// 1 / (2 j + 1) for the deviance's series.
const double kOdd[] = {1.0,      1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,
                       1.0 / 11, 1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19,
                       1.0 / 21, 1.0 / 23, 1.0 / 25, 1.0 / 27, 1.0 / 29,
                       1.0 / 31, 1.0 / 33, 1.0 / 35, 1.0 / 37, 1.0 / 39};

// bd0 for |x - mu| < (x + mu) / 64, with diff = x - mu and sum = x + mu.
inline double bd0near(double x, double diff, double sum) {
  double v = diff / sum, v2 = v * v;
  double t = v2 * (1.0 / 11);
  t = v2 * (1.0 / 9 + t);
  t = v2 * (1.0 / 7 + t);
  t = v2 * (1.0 / 5 + t);
  t = 1.0 / 3 + t;
  return diff * v + 2 * x * v * v2 * t;
}

// bd0 as above, the near case inline.
inline double dev(double x, double mu) {
  double diff = x - mu, sum = x + mu;
  if (x != 0 && std::fabs(diff) < sum * (1.0 / 64))
    return bd0near(x, diff, sum);
  return bd0(x, mu);
}

// ln b(k; M, p) less its square-root factor, with mean Mp = mp and Mq =
// mq: the exponent of Loader's form. Multiplies the square root's ratio M
// / (k (M - k)) into *num / *den and counts the factors of 2 pi it divides
// by.
inline double binexp(int64_t k, int64_t M, double mp, double mq, double* num,
                     double* den, int* twopi) {
  if (M == 0) return 0;
  if (k == 0) return -dev(static_cast<double>(M), mq) - mp;  // M ln q
  if (k == M) return -dev(static_cast<double>(M), mp) - mq;  // M ln p
  double dk = static_cast<double>(k), dr = static_cast<double>(M - k);
  *num = *num * static_cast<double>(M);
  *den = *den * (dk * dr);
  *twopi += 1;
  return (sterr(M) - sterr(k) - sterr(M - k)) - dev(dk, mp) - dev(dr, mq);
}

}  // namespace

const double* stirlerrtable() { return kStirlerrs.v; }

// For k >= 32 the asymptotic series to its fifth term (what is left out
// is below 5e-20), for k >= 300 to its third (below 3e-21).
double stirlerr(int64_t k) { return k <= 0 ? 0.0 : sterr(k); }

// Near mu, with v = (x - mu) / (x + mu): x ln(x / mu) = 2 x atanh(v) =
// 2 x (v + v^3 / 3 + ...), and 2 x v - (x - mu) = (x - mu) v, so bd0 =
// (x - mu) v + 2 x (v^3 / 3 + v^5 / 5 + ...). Within 1/64 of each other
// (|v| < 1/64, as at the mode of any but the smallest counts) the terms to
// v^11 (what is left out is below 1e-21 of the sum); within 1/10, summed
// until a term no longer changes the sum (each term below 1/100 of the
// last, so 19 terms are always enough); else by the logarithm.
double bd0(double x, double mu) {
  if (x == 0) return mu;
  double diff = x - mu, sum = x + mu;
  if (std::fabs(diff) < sum * (1.0 / 64)) return bd0near(x, diff, sum);
  if (std::fabs(diff) < 0.1 * sum) {
    double v = diff / sum;
    double s = diff * v;
    double ej = 2 * x * v;
    double v2 = v * v;
    for (int j = 1; j < 20; j++) {
      ej = ej * v2;
      double s1 = s + ej * kOdd[j];
      if (s1 == s) return s1;
      s = s1;
    }
    return s;
  }
  return x * xlog(x / mu) + mu - x;
}

int64_t hyperlow(int64_t N, int64_t K, int64_t n) {
  int64_t lo = n - (N - K);
  return lo > 0 ? lo : 0;
}

int64_t hyperhigh(int64_t, int64_t K, int64_t n) { return n < K ? n : K; }

// A double quotient, then made exact by whole-number products (a 64-bit
// division takes several times as long, on the path of every draw).
int64_t hypermode(int64_t N, int64_t K, int64_t n) {
  __int128 p = static_cast<__int128>(n + 1) * (K + 1), d = N + 2;
  int64_t m =
      static_cast<int64_t>(static_cast<double>(p) / static_cast<double>(d));
  while (m > 0 && static_cast<__int128>(m) * d > p) m--;
  while (static_cast<__int128>(m + 1) * d <= p) m++;
  return m;
}

double hyperprob(int64_t N, int64_t K, int64_t n, int64_t x) {
  int64_t lo = hyperlow(N, K, n), hi = hyperhigh(N, K, n);
  if (x < lo || x > hi) return 0;
  if (lo == hi) return 1;
  // The four means K p, K q, (N - K) p, (N - K) q.
  const double dN = static_cast<double>(N), dn = static_cast<double>(n),
               dm = static_cast<double>(N - n);
  const double p = dn / dN, q = dm / dN;
  const double dK = static_cast<double>(K), dL = static_cast<double>(N - K);
  double num = dn * dm, den = dN;  // the root's ratio
  int twopi = 0;
  // In this order: the root's ratio takes the first factor first.
  const double e1 = binexp(x, K, dK * p, dK * q, &num, &den, &twopi);
  const double e2 = binexp(n - x, N - K, dL * p, dL * q, &num, &den, &twopi);
  double e = e1 + e2;
  // b(n; N, n / N): both deviances are 0; 0 < n < N here (lo < hi).
  e = e - ((sterr(N) - sterr(n)) - sterr(N - n));
  if (twopi == 0) num = num * kHyperTwoPi;
  if (twopi == 2) den = den * kHyperTwoPi;
  return xexp(e) * std::sqrt(num / den);
}

// Round by round: each round takes the next value above and the next
// below, the one above first. The two sides step side by side as the two
// lanes of a vector (the same operations as two doubles, lane by lane):
// their probabilities' factors (K - x, n - x, x + 1, N - K - n + x + 1
// above; x, N - K - n + x, K - x + 1, n - x + 1 below) are whole numbers
// kept in doubles, the first two falling by 1 a step and the last two
// rising by 1 on both sides. A side's ratio is 0 at its end, so past it
// its probability is 0 and it adds nothing; the walk stops when both are 0
// (also once they fall below the least double).
typedef double lanes __attribute__((vector_size(16)));

int64_t hyperdraw(int64_t N, int64_t K, int64_t n, double u) {
  const int64_t lo = hyperlow(N, K, n), hi = hyperhigh(N, K, n);
  if (lo >= hi) return lo;
  int64_t m = hypermode(N, K, n);
  if (m < lo) m = lo;
  if (m > hi) m = hi;
  double pm = hyperprob(N, K, n, m);
  if (u < pm) return m;
  u = u - pm;
  const double dm = static_cast<double>(m);
  const double d = static_cast<double>(N - K - n);
  lanes a = {static_cast<double>(K) - dm, dm};
  lanes b = {static_cast<double>(n) - dm, d + dm};
  lanes c = {dm + 1, static_cast<double>(K) - dm + 1};
  lanes e = {d + dm + 1, static_cast<double>(n) - dm + 1};
  lanes p = {pm, pm};
  const lanes one = {1.0, 1.0};
  for (int64_t round = 1;; round++) {
    if (round % kHyperAnchor == 0) {
      p[0] = hyperprob(N, K, n, m + round);
      p[1] = hyperprob(N, K, n, m - round);
    } else {
      // One division a round for both sides: each side's numerator times
      // the other side's denominator, over the two denominators' product
      // (at most 2^200: no overflow).
      const lanes num = a * b, den = c * e;
      const double inv = 1.0 / (den[0] * den[1]);
      p[0] = p[0] * ((num[0] * den[1]) * inv);
      p[1] = p[1] * ((num[1] * den[0]) * inv);
    }
    double both = p[0] + p[1];
    if (u < both) return u < p[0] ? m + round : m - round;
    if (!(both > 0)) return m;  // the roundings left the sum short of u
    u = u - both;
    a = a - one;
    b = b - one;
    c = c + one;
    e = e + one;
  }
}

double hyperuniform() {
  double a, b;
  amrand_(&a);
  amrand_(&b);
  int64_t ka = static_cast<int64_t>(a * 0x1p24);
  int64_t kb = static_cast<int64_t>(b * 0x1p24);
  return static_cast<double>((ka << 24) | kb) * 0x1p-48;
}

// The generator's numbers in blocks, by stats/rng/ranlag.h's steps (the same
// numbers as amrand_'s, without its branches), each times 2^63: the first
// 24 bits of u are those of u 2^63 times 2^-39.
void hyperuniforms(double* out, int64_t count) {
  constexpr int32_t kBlock = 1024;  // uniforms a block
  double lag[97 + 2 * kBlock];
  const ranreg cd = rr(raset1_.cd * kPassScale),
               cm = rr(raset1_.cm * kPassScale), one = rr(kPassScale);
  for (int64_t done = 0; done < count;) {
    int32_t n =
        count - done < kBlock ? static_cast<int32_t>(count - done) : kBlock;
    ranreg c = amlagfirst_(cd, cm), cused = c;
    amlagopen_(lag);
    for (int32_t k = 0; k < n; k++) {
      double a = amlagnext_(lag, 2 * k, &c, &cused, cd, cm, one);
      double b = amlagnext_(lag, 2 * k + 1, &c, &cused, cd, cm, one);
      int64_t ka = static_cast<int64_t>(a * 0x1p-39);
      int64_t kb = static_cast<int64_t>(b * 0x1p-39);
      out[done + k] = static_cast<double>((ka << 24) | kb) * 0x1p-48;
    }
    amlagclose_(lag, 2 * n, rd(cused));
    done += n;
  }
}
