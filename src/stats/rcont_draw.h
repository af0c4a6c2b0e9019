// The drawing of one table (the shuffle of the labels and the fill of the
// rows), kept in a header because it is compiled three times: for any
// x86-64 (rcont.cpp), for processors with SSE4.1 (rcont_sse41.cpp), whose
// blend shortens the generator's chain, and for processors with FMA
// (rcont_fma.cpp), whose fused step shortens it further. All give the same
// tables; the table generator picks one at run time. Everything here is
// static, so no copy can stand in for another, and takes all it works on
// as arguments.
#ifndef MCSPECTRA_STATS_RCONT_DRAW_H_
#define MCSPECTRA_STATS_RCONT_DRAW_H_

#include <cstring>

#include "stats/chisq.h"
#include "stats/pick.h"
#include "stats/ranlag.h"
#include "stats/table.h"

// One table from the labels into t->itab, for rows whose totals are
// rc_nrowt and a first column of rc_nsubt[0] labels. With ncells > 0 the
// statistic of the table still in itab (its x2cells() cells) is summed
// into *sum alongside the draws, a cell every few draws, so that its chain
// of additions runs in the shadow of the generator's; the table is only
// replaced at the end.
typedef void (*drawfn)(a1* labels, Table* t, rcwork* w, const Chisq* x,
                       int32_t ncells, double* sum);

// The SSE4.1 and FMA copies, and whether they were built for their
// instructions (not where the compiler does not know them).
void draw_sse41(a1* labels, Table* t, rcwork* w, const Chisq* x,
                int32_t ncells, double* sum);
void draw_fma(a1* labels, Table* t, rcwork* w, const Chisq* x, int32_t ncells,
              double* sum);
extern const bool kDrawSSE41Built, kDrawFMABuilt;

static void drawpass(a1* labels, Table* t, rcwork* w, const Chisq* x,
                     int32_t ncells, double* sum) {
  int32_t* nvect = labels->nvect;
  int32_t* rc_nnvect = w->rc_nnvect;
  const int32_t ntotal = labels->ntotal;
  std::memcpy(rc_nnvect, nvect, sizeof(int32_t) * ntotal);

  // Shuffle: each step takes one of the labels not yet taken, by the next
  // uniform number (the draws of amrand_, made in one batch).
  double* lag = w->rc_lag;
  const ranreg cd = rr(raset1_.cd * kPassScale),
               cm = rr(raset1_.cm * kPassScale), one = rr(kPassScale);
  ranreg c = amlagfirst_(cd, cm), cused = c;
  amlagopen_(lag);
  int32_t rc_ntemp = ntotal;
  int32_t i = 0;
  auto shufflestep = [&] {
    double rc_uvno = amlagnext_(lag, i, &c, &cused, cd, cm, one);  // * 2^63
    uint64_t at = pickindex(rc_ntemp, rc_uvno);  // rc_noct - 1
    nvect[i] = rc_nnvect[at];
    rc_nnvect[at] = rc_nnvect[rc_ntemp - 1];
    rc_ntemp = rc_ntemp - 1;
    i = i + 1;
  };

  // With a statistic to sum, one cell of it after every few steps.
  int32_t cell = 0;
  double x2m = 0;
  const x2terms* terms = ncells > 0 ? &x->terms : nullptr;
  const int16_t* cells = t->itab[0];  // the previous table, until the fill
  if (ncells > 0) {
    const int32_t every = (ntotal + ncells - 1) / ncells;
    for (; cell < ncells && i + every <= ntotal; cell++) {
      for (int32_t k = 0; k < every; k++) shufflestep();
      x2m = x2m + x2termof(terms, cells, cell);
    }
  }
  while (i < ntotal) shufflestep();
  amlagclose_(lag, ntotal, rd(cused));
  for (; cell < ncells; cell++) x2m = x2m + x2termof(terms, cells, cell);
  if (sum != nullptr) *sum = x2m;

  // Fill: the rows take the shuffled labels in order, rc_nrowt[i] each.
  // With two columns a label belongs to the first when it is at most
  // rc_nsubt[0] and to the second otherwise, so a row's first cell is the
  // count of such labels and its second cell the rest.
  // The table's fields are read once: a store into itab could otherwise be
  // taken to change rows, and every row would read it again.
  const int32_t first = t->rc_nsubt[0];
  const int32_t rc_nrow = t->rows;
  const int16_t* rc_nrowt = t->rc_nrowt;
  int16_t** itab = t->itab;
  int32_t rc_ii = 0;
  for (i = 0; i < rc_nrow; i++) {
    int32_t rc_limit = rc_nrowt[i];
    int32_t in0 = 0;
    for (int32_t k = 0; k < rc_limit; k++) in0 += nvect[rc_ii + k] <= first;
    rc_ii = rc_ii + rc_limit;
    itab[i][0] = static_cast<int16_t>(in0);
    itab[i][1] = static_cast<int16_t>(rc_limit - in0);
  }
}

#endif  // MCSPECTRA_STATS_RCONT_DRAW_H_
