// What each category (row) of a table of counts contributes to the
// difference between its columns: the expected counts under the null
// hypothesis (equal spectra), the row's share of Pearson's chi-square, and
// the adjusted standardized residual of each cell (Haberman's):
//
//   r = (o - e) / sqrt(e (1 - R/N) (1 - C/N)),  e = R C / N,
//
// o the cell's count, R its row total, C its column total, N the grand
// total. Under the null hypothesis each r is close to a standard normal
// deviate; its sign says whether the cell holds more (+) or fewer (-)
// mutants than expected.
//
// The residual is computed as (o N - R C) / sqrt(R C (N - R) (N - C) / N):
// the numerator exactly in 128-bit integers, the rest in extended
// precision (long double), rounded once to double. It is a function of the
// four integers alone, so equal cells of equal tables give bit-identical
// residuals (the max-T count of stats/categories/maxt.h relies on it). A cell
// whose variance is 0 (an empty row or column, or a row or column holding every
// mutant) has o = e and residual 0. Totals up to 2^62 are accepted.
#ifndef MCSPECTRA_STATS_CATEGORIES_CATEGORIES_H_
#define MCSPECTRA_STATS_CATEGORIES_CATEGORIES_H_

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// The adjusted standardized residual of a cell of count o in a row of
// total R and a column of total C of a table of N mutants (0 <= o <= R, C
// <= N).
double catresidual(int64_t o, int64_t R, int64_t C, int64_t N);

// The row and column totals and the grand total of the rows x cols table
// `cells` (row-major).
void catmargins(const int64_t* cells, int32_t rows, int32_t cols,
                std::vector<int64_t>* rowsum, std::vector<int64_t>* colsum,
                int64_t* total);

// The per-category figures of one table, row-major where per cell.
struct catstat {
  int32_t rows, cols;
  std::vector<int64_t> rowsum, colsum;
  int64_t total;
  std::vector<double> expected;      // R C / N, per cell
  std::vector<double> contribution;  // sum over the row of (o - e)^2 / e
  std::vector<double> residual;      // catresidual() per cell
};

// The figures of the rows x cols table `cells` (row-major counts >= 0,
// rows >= 1, cols >= 1). Cells of expected count 0 add nothing to the
// contribution.
void catstats(const int64_t* cells, int32_t rows, int32_t cols, catstat* out);

// One category's figures (--categories), the one record every output
// (the text, TSV and JSON writers, the report) reads: counts, expected
// counts and residuals per spectrum, in the spectra's order. The max-T
// values are NaN when no random table was drawn.
struct catrow {
  std::string label;
  std::vector<int64_t> counts;
  std::vector<double> expected;
  double contribution = 0;
  std::vector<double> residual;  // adjusted standardized, per spectrum
  double pexact = NAN, pholm = NAN, pbh = NAN;  // exact test, adjusted
  // Why the exact test was not made (its p values NaN): 0 it was, 1 over
  // its time budget, 2 over its memory budget (stats/categories/fisher.h).
  int32_t exactwhy = 0;
  // That reason in a word, as every format writes it: "" (made), "time"
  // or "memory".
  const char* why() const {
    return exactwhy == 1 ? "time" : exactwhy == 2 ? "memory" : "";
  }
  double pmaxt = NAN, pmaxtlo = NAN, pmaxthi = NAN;  // max-T, its limits
  // With samples as the units (--groups): the category's share of each
  // group's mutants, and its max-T p value over the reassignments of the
  // samples (stats/groups/groups.h; NaN when none was counted or drawn).
  std::vector<double> share;
  double pgroupmaxt = NAN;
};

#endif  // MCSPECTRA_STATS_CATEGORIES_CATEGORIES_H_
