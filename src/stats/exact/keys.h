// The exact p value's integer arithmetic, shared by its files (not part of
// stats/exact/exact.h's contract): the types of its sums and keys, the units of
// the keys, the key range of the dense block, and the tie threshold.
//
// A table's key is S = sum a_i^2 / r_i (a_i the first-column count of row
// i, r_i its total) in integer units of 1/D. Rows whose totals divide D
// have exact keys; each of the E others is rounded down by less than one
// unit. Everything here is integer arithmetic on 64 and 128 bits, which
// cannot wrap for at most 1000 mutants and D below 2^61 / n1; nothing is
// rounded but what the comments say.
#ifndef MCSPECTRA_STATS_EXACT_KEYS_H_
#define MCSPECTRA_STATS_EXACT_KEYS_H_

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace exactimpl {

typedef long double ext;  // probabilities, summed from positive terms
typedef __int128 wide;    // products of keys and totals
typedef unsigned __int128 uwide;

// A count of the first column that no table reaches, in the key bounds.
constexpr int64_t kNone = INT64_MIN;

// The threshold's tolerance, 1e-9 of the observed statistic, as a fraction.
constexpr int64_t kTolDen = 1000000000;

// lcm(a, b), or 0 when it exceeds cap.
inline int64_t lcmcap(int64_t a, int64_t b, int64_t cap) {
  wide v = static_cast<wide>(a / std::gcd(a, b)) * b;
  return v > cap ? 0 : static_cast<int64_t>(v);
}

// The least key of count t in a block of total rb, in units of 1/L:
// sum a_i^2 / r_i is at least t^2 / rb.
inline int64_t blockleast(int64_t t, int64_t L, int64_t rb) {
  return rb == 0 ? 0 : static_cast<int64_t>(static_cast<wide>(L) * t * t / rb);
}

// Dense cells of a block of total rb for first-column counts 0..tmax,
// with keys from blockleast to L*t for count t (the key a^2/r of a row
// never exceeds a), and one more above them that stays 0.
inline int64_t blockcells(int64_t tmax, int64_t L, int64_t rb) {
  int64_t cells = 0;
  for (int64_t t = 0; t <= tmax; t++) cells += L * t - blockleast(t, L, rb) + 2;
  return cells;
}

// D, the key units per unit of S: the least common multiple of the
// block's unit L and as many of the other totals rowtot[order[k]] (k from
// next on) as keep it at most dmax, smallest first, then doubled as far
// as it fits so that the rounded keys are fine. A multiple of L.
int64_t keyunits(int64_t L, const int32_t* rowtot,
                 const std::vector<int32_t>& order, size_t next, int64_t dmax);

// The tie threshold for N mutants, n1 in the first column, D key units, E
// rounded rows and the observed key uobs (as rounded down): the rule
// X^2 >= X^2_obs - 1e-9 X^2_obs is S >= S_obs - 1e-9 (S_obs - n1^2 / N),
// in key units K >= ((1e9 - 1) N K_obs + D n1^2) / (1e9 N). A table whose
// key reaches *tc counts for certain, one whose key stays below *tn does
// not; with E == 0 they are equal, so a table equal to the observed one
// always counts. A rounded observed key lies in [uobs, uobs + E), which
// widens the band between them.
void tiethreshold(int32_t N, int32_t n1, int64_t D, int32_t E, wide uobs,
                  int64_t* tc, int64_t* tn);

}  // namespace exactimpl

#endif  // MCSPECTRA_STATS_EXACT_KEYS_H_
