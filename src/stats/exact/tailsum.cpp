/*
 * Sums weighted tail lookups portably, and picks between that loop and the AVX-512 one at run
 * time.
 */
#include "stats/exact/tailsum.h"

#include <algorithm>

#include "core/cpu.h"

double tailsum_plain(const double* p, const int64_t* X, size_t n, int64_t Z,
                     int32_t sh, const double* at, int64_t span) {
  double v[16] = {0};
  for (size_t j = 0; j < n; j++) {
    // With Z = 10, sh = 2, span = 40, an X[j] of 31 reads at[5], and 7 reads at[0].
    const int64_t z = std::min(std::max(X[j] - Z, int64_t{0}), span);
    v[j % 16] += p[j] * at[static_cast<uint64_t>(z) >> sh];
  }
  return tailsum_lanes(v);
}

bool has_tailsum_avx512() { return kTailsumAVX512Built && cpuhas(kCpuAVX512F); }

tailsumfn besttailsum() {
  return has_tailsum_avx512() ? tailsum_avx512 : tailsum_plain;
}
