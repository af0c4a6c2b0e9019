#include "stats/rcont.h"

#include <cstring>

#include "run/errors.h"
#include "stats/ranmar.h"

a1 a_1;
int16_t rc_counter = 0;

namespace {
int32_t rc_nrow;  // copies of rows and cols, set by the preparation
int32_t rc_ncol;
}  // namespace

// Cumulative totals are formed in 32 bits and kept in the program's ints;
// one past 16 bits can only mean far more than 1000 mutants, so it is held
// at the largest int, which the mutant limit then refuses.
static int16_t clamp16(int32_t v) {
  return v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN
                                                   : static_cast<int16_t>(v);
}

int16_t rcont(Run* r) {
  int32_t* nvect = a_1.nvect;
  int32_t* rc_nnvect = r->rc_nnvect;
  int16_t* rc_nrowt = r->rc_nrowt;
  int16_t* rc_ncolt = r->rc_ncolt;
  int16_t* rc_nsubt = r->rc_nsubt;

  if (rc_counter != 1) {
    rc_nrow = r->rows;
    rc_ncol = r->cols;
    for (int32_t i = 0; i < rc_nrow; i++) rc_nrowt[i] = r->irow[i];
    for (int32_t j = 0; j < rc_ncol; j++) {
      rc_ncolt[j] = r->icol[j];
      rc_nsubt[j] = r->iwork[j];
    }
    rc_counter = 1;
    if (rc_nrow <= 0) return E_NOROWS;
    if (rc_ncol <= 1) return E_NOCOLS;
    for (int32_t i = 0; i < rc_nrow; i++) {
      if (rc_nrowt[i] <= 0) return E_ROWTOTAL;
    }
    if (rc_ncolt[0] <= 0) return E_COL0TOTAL;
    rc_nsubt[0] = rc_ncolt[0];
    for (int32_t j = 1; j < rc_ncol; j++) {
      if (rc_ncolt[j] <= 0) return E_COLTOTAL;
      rc_nsubt[j] = clamp16(int32_t{rc_nsubt[j - 1]} + rc_ncolt[j]);
    }
    a_1.ntotal = rc_nsubt[rc_ncol - 1];
    if (a_1.ntotal > kMaxMutants || r->toobig) return E_TOOMANY;
    for (int32_t i = 0; i < a_1.ntotal; i++) nvect[i] = i + 1;
  }

  const int32_t ntotal = a_1.ntotal;
  std::memcpy(rc_nnvect, nvect, sizeof(int32_t) * ntotal);

  // Shuffle: each step takes one of the labels not yet taken.
  int32_t rc_ntemp = ntotal;
  for (int32_t i = 0; i < ntotal; i++) {
    double rc_uvno;
    amrand_(&rc_uvno);
    int32_t rc_noct = labelindex(rc_ntemp, rc_uvno);
    nvect[i] = rc_nnvect[rc_noct - 1];
    rc_nnvect[rc_noct - 1] = rc_nnvect[rc_ntemp - 1];
    rc_ntemp = rc_ntemp - 1;
  }

  std::memset(r->itab[0], 0, sizeof(int16_t) * rc_nrow * rc_ncol);

  // Fill: rows take the shuffled labels in order.
  int32_t rc_ii = 0;
  for (int32_t i = 0; i < rc_nrow; i++) {
    int32_t rc_limit = rc_nrowt[i];
    for (int32_t k = 0; k < rc_limit; k++) {
      int32_t j = 0;
      while (nvect[rc_ii] > rc_nsubt[j]) j++;
      rc_ii = rc_ii + 1;
      r->itab[i][j] = static_cast<int16_t>(r->itab[i][j] + 1);
    }
  }
  return E_OK;
}
