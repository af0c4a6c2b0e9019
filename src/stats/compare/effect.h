// The effect sizes of a comparison of two spectra, beside its p value:
// how alike the two are, whatever their sizes.
//
// - The cosine similarity of the two count vectors a and b over the
//   categories: sum a_i b_i / (|a| |b|), 1 for spectra of the same
//   shares, 0 for spectra with no category in common.
// - The total-variation distance of their shares: half the sum over the
//   categories of |a_i / A - b_i / B| (A, B the spectra's totals), 0 for
//   the same shares, 1 for none in common.
// Sums in long double over the categories in order, rounded once to
// double.
//
// Their 95% intervals (--effect-intervals) come in two kinds:
// - the null's: the 2.5% and 97.5% quantiles of the value over the run's
//   random tables (the values two spectra of these sizes and pooled
//   shares show by chance alone: an observed value outside says the
//   spectra differ, as the p value does);
// - the bootstrap's: the same quantiles over kBootTables pairs of spectra
//   drawn by multinomial resampling of each spectrum's own mutants (its
//   total, its shares), from the generator where the Monte Carlo left it.
// Quantiles as R's quantile() of type 7: the sorted values x_1 .. x_n,
// h = (n - 1) q, x_floor(h) + (h - floor(h)) (x_floor(h)+1 - x_floor(h)).
#ifndef MCSPECTRA_STATS_COMPARE_EFFECT_H_
#define MCSPECTRA_STATS_COMPARE_EFFECT_H_

#include <cmath>
#include <cstdint>
#include <vector>

// The bootstrap's resampled pairs of spectra a comparison takes.
constexpr int32_t kBootTables = 1000;

// The cosine and the total-variation distance of the spectra in the two
// columns of a table of `rows` rows (cells row-major: cells[2 i] the first
// spectrum's count of category i, cells[2 i + 1] the second's); totals
// above 0.
template <typename T>
void effectsizes(const T* cells, int32_t rows, double* cosine, double* tvd) {
  long double ab = 0, aa = 0, bb = 0, ta = 0, tb = 0;
  for (int32_t i = 0; i < rows; i++) {
    long double a = cells[2 * i], b = cells[2 * i + 1];
    ab += a * b;
    aa += a * a;
    bb += b * b;
    ta += a;
    tb += b;
  }
  long double d = 0;
  for (int32_t i = 0; i < rows; i++) {
    long double s = cells[2 * i] / ta - cells[2 * i + 1] / tb;
    d += s < 0 ? -s : s;
  }
  *cosine = static_cast<double>(ab / (sqrtl(aa) * sqrtl(bb)));
  *tvd = static_cast<double>(d / 2);
}

// The q-quantile (type 7) of v, which it sorts; 0 for no value.
double quantile7(std::vector<double>* v, double q);

// The bootstrap's intervals of a two-column table (as effectsizes()):
// kBootTables resampled pairs from the calling thread's generator, each
// spectrum drawn as its total of mutants, each mutant's category by a
// uniform number against the spectrum's cumulative counts. lo and hi get
// the cosine's interval in [0] and the distance's in [1].
void bootintervals(const int64_t* cells, int32_t rows, double lo[2],
                   double hi[2]);

#endif  // MCSPECTRA_STATS_COMPARE_EFFECT_H_
