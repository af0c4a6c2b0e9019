#include "stats/rcont.h"

#include <cstring>

#include "run/errors.h"
#include "stats/chisq.h"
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

// Steps 1 to 9: the first pass copies and tests the totals and numbers
// the labels. Returns 0 or the failure code.
static int16_t prepare(Run* r) {
  int32_t* nvect = a_1.nvect;
  int16_t* rc_nrowt = r->rc_nrowt;
  int16_t* rc_ncolt = r->rc_ncolt;
  int16_t* rc_nsubt = r->rc_nsubt;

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
  return E_OK;
}

// Steps 10 to 13: one table. When sum is given, the statistic of the table
// still in itab is summed into it alongside the draws, a cell every few
// draws, so that its chain of additions runs in the shadow of the
// generator's; the table is only replaced at the end.
static void draw(Run* r, double* sum) {
  int32_t* nvect = a_1.nvect;
  int32_t* rc_nnvect = r->rc_nnvect;
  const int32_t ntotal = a_1.ntotal;
  std::memcpy(rc_nnvect, nvect, sizeof(int32_t) * ntotal);

  const int32_t ncells = sum != nullptr ? x2cells(r) : 0;
  const int32_t every = ncells > 0 ? (ntotal + ncells - 1) / ncells : 1;
  int32_t cell = 0, gap = every;
  double x2m = 0;

  // Shuffle: each step takes one of the labels not yet taken, by the next
  // uniform number (the draws of amrand_, made in one batch).
  double* lag = r->rc_lag;
  ranreg c = rr(raset1_.c);
  const ranreg cd = rr(raset1_.cd), cm = rr(raset1_.cm), one = rr(1.0);
  amlagopen_(lag);
  int32_t rc_ntemp = ntotal;
  for (int32_t i = 0; i < ntotal; i++) {
    double rc_uvno = amlagnext_(lag, i, &c, cd, cm, one);
    int32_t rc_noct = labelindex(rc_ntemp, rc_uvno);
    nvect[i] = rc_nnvect[rc_noct - 1];
    rc_nnvect[rc_noct - 1] = rc_nnvect[rc_ntemp - 1];
    rc_ntemp = rc_ntemp - 1;
    if (--gap == 0) {
      gap = every;
      if (cell < ncells) x2m = x2m + x2term(r, cell++);
    }
  }
  amlagclose_(lag, ntotal, rd(c));
  while (cell < ncells) x2m = x2m + x2term(r, cell++);
  if (sum != nullptr) *sum = x2m;

  // Fill: the rows take the shuffled labels in order, rc_nrowt[i] each.
  // With two columns a label belongs to the first when it is at most
  // rc_nsubt[0] and to the second otherwise, so a row's first cell is the
  // count of such labels and its second cell the rest.
  const int32_t first = r->rc_nsubt[0];
  int32_t rc_ii = 0;
  for (int32_t i = 0; i < rc_nrow; i++) {
    int32_t rc_limit = r->rc_nrowt[i];
    int32_t in0 = 0;
    for (int32_t k = 0; k < rc_limit; k++) in0 += nvect[rc_ii + k] <= first;
    rc_ii = rc_ii + rc_limit;
    r->itab[i][0] = static_cast<int16_t>(in0);
    r->itab[i][1] = static_cast<int16_t>(rc_limit - in0);
  }
}

int16_t rcont(Run* r) {
  if (rc_counter != 1) {
    int16_t code = prepare(r);
    if (code != E_OK) return code;
  }
  draw(r, nullptr);
  return E_OK;
}

int16_t countrcont(Run* r) {
  if (rc_counter != 1 || x2cells(r) == 0) {
    countpass(r);
    return rcont(r);
  }
  double x2m;
  draw(r, &x2m);
  x2count(r, x2m);
  return E_OK;
}
