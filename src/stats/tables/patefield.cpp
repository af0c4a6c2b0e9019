/*
 * Fills a table from its margins row by row, with colrem carrying what each column still has to
 * place from one row to the next. Each hyperdraw call takes the next uniform of u. The last column
 * and last row come from subtraction, so they take none.
 */
#include "stats/tables/patefield.h"

#include "stats/tables/hypergeom.h"

uint64_t patefielduniforms(int32_t rows, int32_t cols) {
  if (rows < 1 || cols < 1) return 0;
  return static_cast<uint64_t>(rows - 1) * static_cast<uint64_t>(cols - 1);
}

uint64_t patefielddraws(int32_t rows, int32_t cols) {
  return patefielduniforms(rows, cols) * kHyperUniforms;
}

void patefield(const int64_t* rowtot, int32_t rows, const int64_t* coltot,
               int32_t cols, const double* u, int64_t* colrem, int32_t* cells) {
  int64_t left = 0;  // mutants not yet placed
  for (int32_t j = 0; j < cols; j++) {
    colrem[j] = coltot[j];
    left += coltot[j];
  }
  for (int32_t i = 0; i + 1 < rows; i++) {
    int32_t* row = cells + static_cast<int64_t>(i) * cols;
    int64_t n = rowtot[i];  // the row's count not yet placed
    int64_t pool = left;    // the remaining mutants of columns j and on
    for (int32_t j = 0; j + 1 < cols; j++) {
      int64_t K = colrem[j];
      int64_t x = hyperdraw(pool, K, n, *u++);
      row[j] = static_cast<int32_t>(x);
      colrem[j] = K - x;
      n -= x;
      // The whole K goes, not K - x: with 3 and 5 left in two columns, pool falls from 8 to 5
      // whatever x was.
      pool -= K;
    }
    row[cols - 1] = static_cast<int32_t>(n);
    colrem[cols - 1] -= n;
    left -= rowtot[i];
  }
  int32_t* last = cells + static_cast<int64_t>(rows - 1) * cols;
  for (int32_t j = 0; j < cols; j++) last[j] = static_cast<int32_t>(colrem[j]);
}
