// The innermost sum of the exact p value's depth-first walk
// (stats/exact/walk.h): for branches j = 0..n-1, the branch's weight p[j]
// times the block's tail for the least key that reaches its threshold,
//
//   at[min(max(X[j] - Z, 0), span) >> sh],
//
// where X[j] packs the branch's threshold (see stats/exact/walk.h), and Z,
// sh, at and span place one count of the last row and one count of the
// block.
// Term j is added to lane j mod 16 of sixteen sums in double, and the
// lanes are added in one fixed order, so that the plain rendering and the
// one built for AVX-512 give the same bits; the walk uses the fastest the
// processor has.
#ifndef MCSPECTRA_STATS_EXACT_TAILSUM_H_
#define MCSPECTRA_STATS_EXACT_TAILSUM_H_

#include <cstddef>
#include <cstdint>

typedef double (*tailsumfn)(const double* p, const int64_t* X, size_t n,
                            int64_t Z, int32_t sh, const double* at,
                            int64_t span);

double tailsum_plain(const double* p, const int64_t* X, size_t n, int64_t Z,
                     int32_t sh, const double* at, int64_t span);
double tailsum_avx512(const double* p, const int64_t* X, size_t n, int64_t Z,
                      int32_t sh, const double* at, int64_t span);

// The sixteen lanes added: pairs eight apart, then four apart, then two
// and one. (Static, so that each rendering keeps its own copy.)
static inline double tailsum_lanes(const double* v) {
  double a[8], b[4];
  for (int i = 0; i < 8; i++) a[i] = v[i] + v[i + 8];
  for (int i = 0; i < 4; i++) b[i] = a[i] + a[i + 4];
  return (b[0] + b[2]) + (b[1] + b[3]);
}

// Whether the AVX-512 rendering was built for its instructions (not where
// the compiler does not know them), and whether it was and this processor
// has them.
extern const bool kTailsumAVX512Built;
bool has_tailsum_avx512();

// tailsum_avx512 where it runs, else tailsum_plain.
tailsumfn besttailsum();

#endif  // MCSPECTRA_STATS_EXACT_TAILSUM_H_
