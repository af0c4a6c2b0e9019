#include "stats/hypergeom.h"

#include <cmath>

#include "stats/ranmar.h"
#include "stats/xmath.h"

namespace {

// stirlerr(k) for k = 1 to 31, computed once to 60 digits with Python's
// decimal module (ln k! as a sum of logarithms, pi by Machin's formula)
// and rounded to double.
const double kStirlerr[32] = {
    0.0,
    0x1.4c071bcda0a5bp-4, 0x1.52a9b923ea649p-5, 0x1.c579a268d80b3p-6,
    0x1.54a2662fd78a9p-6, 0x1.10b4e513fcbedp-6, 0x1.c6b167bebdf36p-7,
    0x1.85d4d612e4a86p-7, 0x1.552805e7b3076p-7, 0x1.2f4871b12ab64p-7,
    0x1.10f9d4c0743a7p-7, 0x1.f0593088014f8p-8, 0x1.c7018733aa9c6p-8,
    0x1.a40514700f36cp-8, 0x1.86076c002d4a7p-8, 0x1.6c08f6f194a10p-8,
    0x1.5549f7dd113bcp-8, 0x1.4137c74da35f2p-8, 0x1.2f604ff627d77p-8,
    0x1.1f697dd857d8ep-8, 0x1.110b3ed261fb3p-8, 0x1.040b3999e0e2ap-8,
    0x1.f0735f77a883ap-9, 0x1.dade5f5c049d4p-9, 0x1.c715b494f1b23p-9,
    0x1.b4e224e78a104p-9, 0x1.a414f4a0d8468p-9, 0x1.948654042bccap-9,
    0x1.861422f5d68c0p-9, 0x1.78a0f61376d1dp-9, 0x1.6c134df6e3d33p-9,
    0x1.6054f550b26c0p-9,
};

constexpr double kTwoPi = 0x1.921fb54442d18p+2;

// Every this many steps a side of the walk takes its probability afresh.
constexpr int64_t kAnchor = 64;

// ln b(k; M, p) less its square-root factor, with mean Mp = mp and Mq =
// mq: the exponent of Loader's form. Adds the square root's ratio M / (k (M
// - k)) into *root and counts the factors of 2 pi it divides by.
double binexp(int64_t k, int64_t M, double mp, double mq, double* root,
              int* twopi) {
  if (M == 0) return 0;
  if (k == 0) return -bd0(static_cast<double>(M), mq) - mp;  // M ln q
  if (k == M) return -bd0(static_cast<double>(M), mp) - mq;  // M ln p
  double dk = static_cast<double>(k), dr = static_cast<double>(M - k);
  *root = *root * (static_cast<double>(M) / (dk * dr));
  *twopi += 1;
  return (stirlerr(M) - stirlerr(k) - stirlerr(M - k)) - bd0(dk, mp) -
         bd0(dr, mq);
}

// P(x + 1) / P(x) and P(x - 1) / P(x).
inline double ratioup(int64_t N, int64_t K, int64_t n, int64_t x) {
  double num = static_cast<double>(K - x) * static_cast<double>(n - x);
  double den = static_cast<double>(x + 1) *
               static_cast<double>(N - K - n + x + 1);
  return num / den;
}
inline double ratiodown(int64_t N, int64_t K, int64_t n, int64_t x) {
  double num = static_cast<double>(x) * static_cast<double>(N - K - n + x);
  double den = static_cast<double>(K - x + 1) * static_cast<double>(n - x + 1);
  return num / den;
}

}  // namespace

// For k >= 32 the asymptotic series to its fifth term (what is left out
// is below 5e-20), for k >= 300 to its third (below 3e-21).
double stirlerr(int64_t k) {
  if (k < 32) return k <= 0 ? 0.0 : kStirlerr[k];
  double r = 1.0 / static_cast<double>(k);
  double r2 = r * r;
  if (k >= 300) return r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260)));
  return r * (1.0 / 12 -
              r2 * (1.0 / 360 -
                    r2 * (1.0 / 1260 - r2 * (1.0 / 1680 - r2 * (1.0 / 1188)))));
}

// Near mu, with v = (x - mu) / (x + mu): x ln(x / mu) = 2 x atanh(v) =
// 2 x (v + v^3 / 3 + ...), and 2 x v - (x - mu) = (x - mu) v, so bd0 =
// (x - mu) v + 2 x (v^3 / 3 + v^5 / 5 + ...), summed until a term no
// longer changes the sum (|v| < 0.1: each term below 1/100 of the last).
double bd0(double x, double mu) {
  if (x == 0) return mu;
  double diff = x - mu;
  if (std::fabs(diff) < 0.1 * (x + mu)) {
    double v = diff / (x + mu);
    double s = diff * v;
    double ej = 2 * x * v;
    double v2 = v * v;
    for (int j = 1; j < 40; j++) {
      ej = ej * v2;
      double s1 = s + ej / (2 * j + 1);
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

int64_t hypermode(int64_t N, int64_t K, int64_t n) {
  __int128 p = static_cast<__int128>(n + 1) * (K + 1);
  return static_cast<int64_t>(p / (N + 2));
}

double hyperprob(int64_t N, int64_t K, int64_t n, int64_t x) {
  int64_t lo = hyperlow(N, K, n), hi = hyperhigh(N, K, n);
  if (x < lo || x > hi) return 0;
  if (lo == hi) return 1;
  // The four means, each rounded once from its exact product.
  const double dN = static_cast<double>(N), dK = static_cast<double>(K),
               dL = static_cast<double>(N - K), dn = static_cast<double>(n),
               dm = static_cast<double>(N - n);
  double kp = dK * dn / dN, kq = dK * dm / dN;
  double lp = dL * dn / dN, lq = dL * dm / dN;
  double root = 1;
  int twopi = 0;
  double e = binexp(x, K, kp, kq, &root, &twopi) +
             binexp(n - x, N - K, lp, lq, &root, &twopi);
  // b(n; N, n / N): both deviances are 0; 0 < n < N here (lo < hi).
  e = e - ((stirlerr(N) - stirlerr(n)) - stirlerr(N - n));
  root = root * (dn * dm / dN);
  if (twopi == 0) root = root * kTwoPi;
  if (twopi == 2) root = root / kTwoPi;
  return xexp(e) * std::sqrt(root);
}

int64_t hyperdraw(int64_t N, int64_t K, int64_t n, double u) {
  const int64_t lo = hyperlow(N, K, n), hi = hyperhigh(N, K, n);
  if (lo >= hi) return lo;
  int64_t m = hypermode(N, K, n);
  if (m < lo) m = lo;
  if (m > hi) m = hi;
  double pm = hyperprob(N, K, n, m);
  if (u < pm) return m;
  u = u - pm;
  // xu, xd: the last value visited above and below, with their
  // probabilities; a side is done at its end or once its probability is 0.
  int64_t xu = m, xd = m;
  double pu = pm, pd = pm;
  bool up = xu < hi, down = xd > lo;
  while (up || down) {
    if (up) {
      xu = xu + 1;
      pu = (xu - m) % kAnchor == 0 ? hyperprob(N, K, n, xu)
                                   : pu * ratioup(N, K, n, xu - 1);
      if (u < pu) return xu;
      u = u - pu;
      up = xu < hi && pu > 0;
    }
    if (down) {
      xd = xd - 1;
      pd = (m - xd) % kAnchor == 0 ? hyperprob(N, K, n, xd)
                                   : pd * ratiodown(N, K, n, xd + 1);
      if (u < pd) return xd;
      u = u - pd;
      down = xd > lo && pd > 0;
    }
  }
  // The roundings left the sum short of u (a chance below 1e-13).
  return m;
}

double hyperuniform() {
  double a, b;
  amrand_(&a);
  amrand_(&b);
  int64_t ka = static_cast<int64_t>(a * 0x1p24);
  int64_t kb = static_cast<int64_t>(b * 0x1p24);
  return static_cast<double>((ka << 24) | kb) * 0x1p-48;
}
