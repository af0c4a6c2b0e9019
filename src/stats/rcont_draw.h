// The drawing of one table (steps 10 to 13 of the table generator), kept
// in a header because it is compiled twice: for any x86-64 (rcont.cpp) and
// for processors with SSE4.1 (rcont_sse41.cpp), whose blend shortens the
// generator's chain. Both give the same tables; the table generator picks
// one at run time. Everything here is static, so neither copy can stand in
// for the other.
#ifndef MCSPECTRA_STATS_RCONT_DRAW_H_
#define MCSPECTRA_STATS_RCONT_DRAW_H_

#include <cstring>

#include "run/run.h"
#include "stats/chisq.h"
#include "stats/ranmar.h"
#include "stats/rcont.h"

// The SSE4.1 copy.
void draw_sse41(Run* r, int32_t ncells, double* sum);

// Steps 10 to 13: one table. With ncells > 0 the statistic of the table
// still in itab (its x2cells() cells) is summed into *sum alongside the
// draws, a cell every few draws, so that its chain of additions runs in the
// shadow of the generator's; the table is only replaced at the end.
static void drawpass(Run* r, int32_t ncells, double* sum) {
  int32_t* nvect = a_1.nvect;
  int32_t* rc_nnvect = r->rc_nnvect;
  const int32_t ntotal = a_1.ntotal;
  std::memcpy(rc_nnvect, nvect, sizeof(int32_t) * ntotal);

  // Shuffle: each step takes one of the labels not yet taken, by the next
  // uniform number (the draws of amrand_, made in one batch).
  double* lag = r->rc_lag;
  ranreg c = rr(raset1_.c);
  const ranreg cd = rr(raset1_.cd), cm = rr(raset1_.cm), one = rr(1.0);
  amlagopen_(lag);
  int32_t rc_ntemp = ntotal;
  int32_t i = 0;
  auto shufflestep = [&] {
    double rc_uvno = amlagnext_(lag, i, &c, cd, cm, one);
    int32_t rc_noct = labelindex(rc_ntemp, rc_uvno);
    nvect[i] = rc_nnvect[rc_noct - 1];
    rc_nnvect[rc_noct - 1] = rc_nnvect[rc_ntemp - 1];
    rc_ntemp = rc_ntemp - 1;
    i = i + 1;
  };

  // With a statistic to sum, one cell of it after every few steps.
  int32_t cell = 0;
  double x2m = 0;
  if (ncells > 0) {
    const int32_t every = (ntotal + ncells - 1) / ncells;
    for (; cell < ncells && i + every <= ntotal; cell++) {
      for (int32_t k = 0; k < every; k++) shufflestep();
      x2m = x2m + x2term(r, cell);
    }
  }
  while (i < ntotal) shufflestep();
  amlagclose_(lag, ntotal, rd(c));
  for (; cell < ncells; cell++) x2m = x2m + x2term(r, cell);
  if (sum != nullptr) *sum = x2m;

  // Fill: the rows take the shuffled labels in order, rc_nrowt[i] each.
  // With two columns a label belongs to the first when it is at most
  // rc_nsubt[0] and to the second otherwise, so a row's first cell is the
  // count of such labels and its second cell the rest.
  const int32_t first = r->rc_nsubt[0];
  int32_t rc_ii = 0;
  for (i = 0; i < rc_nrow; i++) {
    int32_t rc_limit = r->rc_nrowt[i];
    int32_t in0 = 0;
    for (int32_t k = 0; k < rc_limit; k++) in0 += nvect[rc_ii + k] <= first;
    rc_ii = rc_ii + rc_limit;
    r->itab[i][0] = static_cast<int16_t>(in0);
    r->itab[i][1] = static_cast<int16_t>(rc_limit - in0);
  }
}

#endif  // MCSPECTRA_STATS_RCONT_DRAW_H_
