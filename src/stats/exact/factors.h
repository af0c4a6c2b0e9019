// The hypergeometric factors of the exact p value and of its grids
// (internal to stats/exact*), in extended precision from integers by
// products and quotients only, so that their rounding is bounded (see
// stats/exact/rounding.h): no logarithm or exponential, whose accuracy no
// standard promises.
#ifndef MCSPECTRA_STATS_EXACT_FACTORS_H_
#define MCSPECTRA_STATS_EXACT_FACTORS_H_

#include <cstdint>

#include "stats/exact/keys.h"

namespace exactimpl {

// f[a] = C(r, a) C(R - r, t - a) / C(R, t) for a = 0..r: the probability
// that a row of total r holds a of the t first-column mutants left among
// the R of it and the rows after it (0 where no table has it). Needs
// 0 <= r <= R and 0 <= t <= R. Each is within hyperroundings(r) roundings
// in extended precision of the exact fraction.
void hyperrow(int32_t r, int32_t R, int32_t t, ext* f);
inline double hyperroundings(int32_t r) { return 5.0 * r + 1; }

// C(r, a) C(R - r, t - a) / C(R, t) alone, within hyperroundings(r).
ext hyper(int32_t r, int32_t a, int32_t R, int32_t t);

// b[t] = C(n, t) / 2^n for t = 0..tmax, each within 2 n roundings.
void halfbinomials(int32_t n, int32_t tmax, ext* b);

}  // namespace exactimpl

#endif  // MCSPECTRA_STATS_EXACT_FACTORS_H_
