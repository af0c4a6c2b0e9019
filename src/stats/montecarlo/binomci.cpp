#include "stats/montecarlo/binomci.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

const long double kPi = 3.141592653589793238462643383279502884L;

// log(n!) - log(sqrt(2 pi n) (n / e)^n): the error of Stirling's formula,
// for n >= 1. Below 10 from the factorial itself (exact in long double);
// from 10 on by the asymptotic series, whose eleventh term is below 1e-20
// there.
long double stirlerr(uint64_t n) {
  long double x = static_cast<long double>(n);
  if (n < 10) {
    long double fact = 1;
    for (uint64_t i = 2; i <= n; i++) fact *= static_cast<long double>(i);
    return std::log(fact) - (x + 0.5L) * std::log(x) + x -
           0.5L * std::log(2 * kPi);
  }
  // B(2j) / (2j (2j - 1)) for j = 1 to 10.
  static const long double kCoef[] = {
      1.0L / 12,         -1.0L / 360,        1.0L / 1260, -1.0L / 1680,
      1.0L / 1188,       -691.0L / 360360,   1.0L / 156,  -3617.0L / 122400,
      43867.0L / 244188, -174611.0L / 125400};
  long double inv2 = 1 / (x * x), sum = 0;
  for (int j = 9; j >= 0; j--) sum = sum * inv2 + kCoef[j];
  return sum / x;
}

// x log(x / m) + m - x, the deviance of a count x from its mean m (both
// above 0), given d = x - m as the caller could best form it: near m from
// its series, never from the plain form's cancelling terms.
long double bd0(long double x, long double m, long double d) {
  if (std::fabs(d) < 0.1L * (x + m)) {
    long double v = d / (x + m), v2 = v * v;
    long double s = d * v, ej = 2 * x * v;
    for (int j = 1; j < 1000; j++) {
      ej *= v2;
      long double next = s + ej / (2 * j + 1);
      if (next == s) break;
      s = next;
    }
    return s;
  }
  return x * std::log1p(d / m) - d;
}

// The chance of exactly k successes in n trials of probability p, with
// q = 1 - p given apart. Only the smaller of p and q need be exact: the
// other (1 minus it, rounded) enters in relative terms alone, so a root
// near 0 or near 1 keeps its precision. The gap between k and the mean,
// on which the term hangs most, is formed from the smaller one.
long double binomterm(uint64_t k, uint64_t n, long double p, long double q) {
  long double nn = static_cast<long double>(n);
  if (k == 0) return std::exp(nn * (p < q ? std::log1p(-p) : std::log(q)));
  if (k == n) return std::exp(nn * (q < p ? std::log1p(-q) : std::log(p)));
  long double kk = static_cast<long double>(k);
  long double rest = static_cast<long double>(n - k);
  long double np = nn * p, nq = nn * q;
  long double gap = p <= q ? kk - np : nq - rest;  // k - n p
  long double lc = stirlerr(n) - stirlerr(k) - stirlerr(n - k) -
                   bd0(kk, np, gap) - bd0(rest, nq, -gap);
  return std::exp(lc) * std::sqrt(nn / (2 * kPi * kk * rest));
}

// I_x(a, b) by its continued fraction (modified Lentz), for x below
// (a + 1) / (a + b + 2), where it converges fast; y = 1 - x. The factor in
// front, x^a (1 - x)^b / (a B(a, b)), is (1 - x) times the chance of a
// successes in a + b - 1 trials. For whole b the fraction ends by itself
// once its partial numerator m (b - m) x reaches 0.
long double betafraction(uint64_t a, uint64_t b, long double x, long double y) {
  const long double tiny = std::numeric_limits<long double>::min() * 16;
  long double fa = static_cast<long double>(a);
  long double fb = static_cast<long double>(b);
  long double front = y * binomterm(a, a + b - 1, x, y);
  if (front == 0) return 0;
  long double c = 1, d = 1 - (fa + fb) * x / (fa + 1);
  if (std::fabs(d) < tiny) d = tiny;
  d = 1 / d;
  long double h = d;
  for (uint64_t m = 1; m < (uint64_t{1} << 40); m++) {
    long double fm = static_cast<long double>(m);
    long double m2 = 2 * fm;
    if (m >= b) break;  // every later numerator is 0
    long double num = fm * (fb - fm) * x / ((fa + m2 - 1) * (fa + m2));
    d = 1 + num * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + num / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    h *= d * c;
    num = -(fa + fm) * (fa + fb + fm) * x / ((fa + m2) * (fa + m2 + 1));
    d = 1 + num * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + num / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    long double step = d * c;
    h *= step;
    if (std::fabs(step - 1) <= LDBL_EPSILON) break;
  }
  return front * h;
}

// 1 - I_x(a, b), the chance of fewer than a successes in a + b - 1
// trials, summed term by term down from a - 1, for x above the mean
// a / (a + b - 1) but small: there the fraction in 1 - x would take x
// only to the absolute precision of a number near 1. The terms fall all
// the way down, so the sum stops once they no longer count.
long double lowertail(uint64_t a, uint64_t b, long double x, long double y) {
  uint64_t n = a + b - 1;
  long double term = binomterm(a - 1, n, x, y), sum = term;
  long double ratio = y / x;
  for (uint64_t j = a - 1; j > 0 && term > sum * (LDBL_EPSILON / 16); j--) {
    term *= static_cast<long double>(j) / static_cast<long double>(n - j + 1) *
            ratio;
    sum += term;
  }
  return sum;
}

// The derivative of I_x(a, b) in x: x^(a-1) (1-x)^(b-1) / B(a, b), which
// is a / x times the chance of a successes in a + b - 1 trials.
long double betadensity(uint64_t a, uint64_t b, long double x, long double y) {
  if (x <= 0 || y <= 0) return 0;
  return static_cast<long double>(a) * binomterm(a, a + b - 1, x, y) / x;
}

// The confidence level as the decimal it was written as: the shortest
// decimal that gives the same double, read in long double. 0.95 is
// 0.9499999999999999556 as a double, whose complement is 9e-16 away from
// 0.05 in relative terms, enough to move a limit by several units in the
// last place.
long double asdecimal(double v) {
  char text[40];
  for (int digits = 1; digits <= 17; digits++) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return std::strtold(text, nullptr);
}

// The x in (0, 1) at which I_x(a, b) (upper false) or its complement
// (upper true) equals target, a value below 1/2: Newton steps on the
// logarithm of that tail, each kept inside the bracket known to hold the
// root, which is halved instead (at its geometric mean while it spans more
// than a factor of two) whenever a step would leave it.
long double betaroot(uint64_t a, uint64_t b, long double target, bool upper) {
  long double lo = 0, hi = 1;  // the root lies between
  // I rises with x, its complement falls; sign makes h below rise in both.
  long double sign = upper ? -1 : 1;
  long double logt = std::log(target);
  long double x = static_cast<long double>(a) /
                  (static_cast<long double>(a) + static_cast<long double>(b));
  for (int it = 0; it < 2000; it++) {
    long double comp;
    long double i = betainc(a, b, x, &comp);
    long double tail = upper ? comp : i;
    long double h = sign * (std::log(tail) - logt);
    if (tail == 0) h = -sign * std::numeric_limits<long double>::infinity();
    if (h == 0) return x;
    if (h < 0) {
      lo = x;
    } else {
      hi = x;
    }
    if (hi - lo <= 2 * LDBL_EPSILON * hi) break;
    // Newton on log(tail): d log(tail) / dx = +-density / tail.
    long double dens = betadensity(a, b, x, 1 - x);
    long double next = std::numeric_limits<long double>::quiet_NaN();
    if (dens > 0 && tail > 0) next = x - h / (dens / tail);
    bool inside = next > lo && next < hi;
    if (!inside) {
      if (lo > 0 && hi > 2 * lo) {
        next = std::sqrt(lo) * std::sqrt(hi);
      } else if (lo == 0) {
        next = hi / 16;
      } else {
        next = lo + (hi - lo) / 2;
      }
    }
    if (next == x) break;
    x = next;
    if (x <= lo || x >= hi) break;  // the bracket is as narrow as can be
  }
  return x;
}

}  // namespace

long double betainc(uint64_t a, uint64_t b, long double x,
                    long double* complement) {
  if (x <= 0) {
    *complement = 1;
    return 0;
  }
  if (x >= 1) {
    *complement = 0;
    return 1;
  }
  long double y = 1 - x;
  long double fa = static_cast<long double>(a);
  long double fb = static_cast<long double>(b);
  if (x * (fa + fb + 2) < fa + 1) {
    long double i = betafraction(a, b, x, y);
    *complement = 1 - i;
    return i;
  }
  long double c = x < 0.125L ? lowertail(a, b, x, y) : betafraction(b, a, y, x);
  *complement = c;
  return 1 - c;
}

void clopperpearson(uint64_t k, uint64_t n, double level, double* lo,
                    double* hi) {
  if (k > n || !(level > 0 && level < 1)) {
    *lo = *hi = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  long double half = (1 - asdecimal(level)) / 2;
  // k or more successes: I_p(k, n - k + 1); k or fewer: the complement
  // of I_p(k + 1, n - k).
  *lo = k == 0 ? 0.0 : static_cast<double>(betaroot(k, n - k + 1, half, false));
  *hi = k == n ? 1.0 : static_cast<double>(betaroot(k + 1, n - k, half, true));
}
