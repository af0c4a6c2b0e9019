/*
 * Turns a table of counts into its margins, then into each cell's expected count and residual and
 * each row's share of chi-square. catstats() takes the margins first, since every later figure is
 * made from them, and catresidual() needs only four integers, so it also serves callers that keep
 * margins of their own.
 */
#include "stats/categories/categories.h"

#include <cmath>

typedef long double ext;

double catresidual(int64_t o, int64_t R, int64_t C, int64_t N) {
  // Each product can reach 2^124 for totals of 2^62, past 64 bits but within 128.
  __int128 num = static_cast<__int128>(o) * N - static_cast<__int128>(R) * C;
  ext var = static_cast<ext>(R) * C * static_cast<ext>(N - R) *
            static_cast<ext>(N - C) / N;
  // Written as a negation so that the NaN of 0 / 0, when N is 0, also gives 0.
  if (!(var > 0)) return 0;
  return static_cast<double>(static_cast<ext>(num) / std::sqrt(var));
}

void catmargins(const int64_t* cells, int32_t rows, int32_t cols,
                std::vector<int64_t>* rowsum, std::vector<int64_t>* colsum,
                int64_t* total) {
  rowsum->assign(rows, 0);
  colsum->assign(cols, 0);
  *total = 0;
  for (int32_t i = 0; i < rows; i++) {
    for (int32_t j = 0; j < cols; j++) {
      int64_t o = cells[static_cast<int64_t>(i) * cols + j];
      (*rowsum)[i] += o;
      (*colsum)[j] += o;
      *total += o;
    }
  }
}

void catstats(const int64_t* cells, int32_t rows, int32_t cols, catstat* out) {
  out->rows = rows;
  out->cols = cols;
  catmargins(cells, rows, cols, &out->rowsum, &out->colsum, &out->total);
  const int64_t N = out->total;
  size_t ncells = static_cast<size_t>(rows) * cols;
  out->expected.assign(ncells, 0);
  out->residual.assign(ncells, 0);
  out->contribution.assign(rows, 0);
  for (int32_t i = 0; i < rows; i++) {
    ext sum = 0;
    for (int32_t j = 0; j < cols; j++) {
      size_t q = static_cast<size_t>(i) * cols + j;
      int64_t o = cells[q], R = out->rowsum[i], C = out->colsum[j];
      ext rc = static_cast<ext>(R) * C;
      if (N > 0) out->expected[q] = static_cast<double>(rc / N);
      out->residual[q] = catresidual(o, R, C, N);
      // A positive R C implies N > 0, so the division below is defined.
      if (rc > 0) {
        // (o - e)^2 / e = (o N - R C)^2 / (N R C), the difference exact.
        ext d = static_cast<ext>(static_cast<__int128>(o) * N -
                                 static_cast<__int128>(R) * C);
        // With o = 3, R = 4, C = 5, N = 10: d = 10 and 100 / (20 * 10) = 0.5, as (3 - 2)^2 / 2.
        sum += d * d / (rc * N);
      }
    }
    out->contribution[i] = static_cast<double>(sum);
  }
}
