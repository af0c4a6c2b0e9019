/*
 * Fixes the integer scale D of the keys, then places the tie cut-offs tc and tn on it.
 */
#include "stats/exact/keys.h"

namespace exactimpl {

int64_t keyunits(int64_t L, const int32_t* rowtot,
                 const std::vector<int32_t>& order, size_t next, int64_t dmax) {
  int64_t D = L;
  for (size_t k = next; k < order.size(); k++) {
    int64_t d2 = lcmcap(D, rowtot[order[k]], dmax);
    // A total that would lift D past dmax is skipped, and later smaller multiples may still join.
    if (d2 != 0) D = d2;
  }
  while (D <= dmax / 2) D *= 2;
  return D;
}

void tiethreshold(int32_t N, int32_t n1, int64_t D, int32_t E, wide uobs,
                  int64_t* tc, int64_t* tn) {
  const wide den = static_cast<wide>(kTolDen) * N;
  auto thr = [&](wide k) {
    return static_cast<wide>(kTolDen - 1) * N * k +
           static_cast<wide>(D) * n1 * n1;
  };
  auto ceildiv = [&](wide a) {
    return static_cast<int64_t>((a + den - 1) / den);
  };
  // A true key exceeds its rounded one by less than E, so a rounded key of at most floor(thr) - E
  // is certainly below the threshold.
  if (E == 0) {
    *tc = *tn = ceildiv(thr(uobs));
  } else {
    *tc = ceildiv(thr(uobs + E));
    *tn = static_cast<int64_t>(thr(uobs) / den) - E + 1;
  }
}

}  // namespace exactimpl
