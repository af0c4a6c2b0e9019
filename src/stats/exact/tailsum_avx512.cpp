// The walk's innermost sum built for AVX-512 (see tailsum.h): eight
// branches at a time, their tails gathered in one instruction, in two
// vectors of sums that are lanes 0-7 and 8-15.
#include "stats/exact/tailsum.h"

#if defined(__AVX512F__)
// GCC's own intrinsics start some vectors undefined on purpose, which it
// then warns of where they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

const bool kTailsumAVX512Built = true;

double tailsum_avx512(const double* p, const int64_t* X, size_t n, int64_t Z,
                      int32_t sh, const double* at, int64_t span) {
  const __m512i z = _mm512_set1_epi64(Z), zero = _mm512_setzero_si512(),
                top = _mm512_set1_epi64(span);
  const __m128i count = _mm_cvtsi32_si128(sh);
  auto index = [&](__m512i x) {
    const __m512i c =
        _mm512_min_epi64(_mm512_max_epi64(_mm512_sub_epi64(x, z), zero), top);
    return _mm512_srl_epi64(c, count);
  };
  __m512d lo = _mm512_setzero_pd(), hi = _mm512_setzero_pd();
  size_t j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m512d t0 =
        _mm512_i64gather_pd(index(_mm512_loadu_si512(X + j)), at, 8);
    const __m512d t1 =
        _mm512_i64gather_pd(index(_mm512_loadu_si512(X + j + 8)), at, 8);
    lo = _mm512_add_pd(lo, _mm512_mul_pd(_mm512_loadu_pd(p + j), t0));
    hi = _mm512_add_pd(hi, _mm512_mul_pd(_mm512_loadu_pd(p + j + 8), t1));
  }
  // The last 1 to 15, with lanes past n masked off: their loads are not
  // made, and they add +0 to sums that are +0 or more.
  for (int half = 0; j < n; half++, j += 8) {
    const size_t m = n - j < 8 ? n - j : 8;
    const __mmask8 k = static_cast<__mmask8>((1u << m) - 1);
    const __m512i x = _mm512_maskz_loadu_epi64(k, X + j);
    const __m512d t =
        _mm512_mask_i64gather_pd(_mm512_setzero_pd(), k, index(x), at, 8);
    const __m512d v = _mm512_mul_pd(_mm512_maskz_loadu_pd(k, p + j), t);
    if (half == 0)
      lo = _mm512_add_pd(lo, v);
    else
      hi = _mm512_add_pd(hi, v);
  }
  double v[16];
  _mm512_storeu_pd(v, lo);
  _mm512_storeu_pd(v + 8, hi);
  return tailsum_lanes(v);
}

#else

const bool kTailsumAVX512Built = false;  // a build where AVX-512 is not known

double tailsum_avx512(const double* p, const int64_t* X, size_t n, int64_t Z,
                      int32_t sh, const double* at, int64_t span) {
  return tailsum_plain(p, X, n, Z, sh, at, span);
}

#endif
