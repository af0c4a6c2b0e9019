// The rounding of the exact p value's arithmetic, bounded (internal to
// stats/exact*), so that its bounds are certain.
//
// Every weight the counts compute is a nonnegative sum of products of
// nonnegative numbers: factors, the block's cells and tails, weights of
// nodes and branches. Each operation on such numbers (+, *, / and the
// rounding of an extended value to double) returns the exact result times
// (1 + d) with |d| <= u, u = 2^-64 in extended precision and 2^-53 in
// double, as long as nothing falls below the normal range: and nothing
// does, since every value is 0 or at least the probability of one table,
// 1 / C(N, n1) >= 1 / C(1000, 500) > 1e-300, times a tail or a factor no
// smaller (the one exception, in the weights left out as too light, is
// accounted for where it occurs). So if each term of a sum passes through
// at most Ke roundings in extended precision and Kd in double, on its way
// from exact integers to the sum, the computed sum is the exact one times
// a factor within [1 - g, 1 + g] for g = S / (1 - S), S = Ke u + Kd u'.
// The counts here are such bounds, made from the sizes of the work (how
// many rows, how many terms at most in a sum), never from the values.
#ifndef MCSPECTRA_STATS_EXACT_ROUNDING_H_
#define MCSPECTRA_STATS_EXACT_ROUNDING_H_

#include <cstdint>
#include <limits>

#include "stats/exact/keys.h"

namespace exactimpl {

static_assert(std::numeric_limits<ext>::digits >= 64,
              "the bounds count roundings of a 64-bit extended significand");
static_assert(std::numeric_limits<ext>::max_exponent10 >= 3400,
              "the factors' products reach 1e3400");

constexpr ext kUnitExt = std::numeric_limits<ext>::epsilon() / 2;  // 2^-64
constexpr ext kUnitDouble = std::numeric_limits<double>::epsilon() / 2;

// At most e roundings in extended precision and d in double along the
// way of any one term.
struct roundings {
  double e = 0, d = 0;
  roundings& operator+=(const roundings& o) {
    e += o.e;
    d += o.d;
    return *this;
  }
  // The larger of each count: a bound for terms of either way.
  static roundings most(const roundings& a, const roundings& b) {
    roundings r;
    r.e = a.e > b.e ? a.e : b.e;
    r.d = a.d > b.d ? a.d : b.d;
    return r;
  }
  // g: the computed value is the exact one times [1 - g, 1 + g].
  ext relative() const {
    const ext s =
        static_cast<ext>(e) * kUnitExt + static_cast<ext>(d) * kUnitDouble;
    return s / (1 - s);
  }
};

// A sum of nonnegative terms in extended precision whose rounding is
// bounded: terms are added into a run that joins the total every kRunTerms
// terms, so a term passes through at most kRunTerms + runs + 1 additions
// (not one for every term after it, as in a plain sum of 10^10 terms).
struct possum {
  static constexpr uint32_t kRunTerms = 4096;
  ext total = 0, run = 0;
  uint32_t n = 0;
  uint64_t runs = 0;
  void add(ext x) {
    run += x;
    if (++n == kRunTerms) {
      total += run;
      run = 0;
      n = 0;
      runs++;
    }
  }
  ext value() const { return total + run; }
  double depth() const { return static_cast<double>(kRunTerms + runs + 1); }
};

// The additions a term of a two-level sum of n terms in runs of k passes
// through, at most (the run's, the runs', and the last one).
inline double twolevel(double n, double k) { return k + n / k + 1; }

// Certain bounds from a computed value x whose exact counterpart X lies in
// [x / (1 + g), x / (1 - g)], rounded outward in extended precision: the
// difference and the quotient each round by at most a unit, which the
// margin of 8 units covers.
inline ext certainlow(ext x, ext g) { return x / (1 + g) * (1 - 8 * kUnitExt); }
inline ext certainhigh(ext x, ext g) {
  return x / (1 - g) * (1 + 8 * kUnitExt);
}

}  // namespace exactimpl

#endif  // MCSPECTRA_STATS_EXACT_ROUNDING_H_
