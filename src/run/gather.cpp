/*
 * Feeds random tables to the accumulators of the worker that drew them and adds these up at the
 * end. gatherprep must run first, since both observers index acc and h by worker number, without a
 * lock. gatherdone leaves the sums in element 0 and belongs after the last table.
 */
#include "run/gather.h"

#include "stats/tables/table.h"

namespace {

// The classic loop's tables: the first cells of each row, row after row
// from itab[0], as the 16-bit max-T form reads them.
void gatherclassic(void* ctx, int worker, const Table* t, double x2m) {
  gather* g = static_cast<gather*>(ctx);
  if (g->maxt) maxtadd16(&g->acc[worker], t->itab[0]);
  if (g->hist) histadd(&g->h[worker], x2m);
}

}  // namespace

void gatherprep(gather* g, bool maxt, bool hist, const int64_t* counts,
                int32_t rows, int32_t cols, double x2, int workers) {
  g->maxt = maxt;
  g->hist = hist;
  if (workers < 1) workers = 1;
  if (maxt) {
    maxtacc first;
    maxtprep(&first, counts, rows, cols, 0);
    g->acc.assign(static_cast<size_t>(workers), first);
  }
  if (hist) {
    histogram first;
    // A 96 x 2 table gives 95 * 1 = 95; a single row or column would give 0, raised to 1 below.
    double df = static_cast<double>(rows - 1) * (cols - 1);
    histinit(&first, x2, df < 1 ? 1 : df);
    g->h.assign(static_cast<size_t>(workers), first);
  }
  g->watch.table = gatherclassic;
  g->watch.ctx = g;
}

void gatherwide(void* ctx, int worker, const int32_t* cells, double x2) {
  gather* g = static_cast<gather*>(ctx);
  if (g->maxt) maxtadd32(&g->acc[worker], cells);
  if (g->hist) histadd(&g->h[worker], x2);
}

void gatherdone(gather* g) {
  // Starting at 1, both loops do nothing on a vector left empty because its figure was not asked
  // for.
  for (size_t w = 1; w < g->acc.size(); w++) maxtmerge(&g->acc[0], &g->acc[w]);
  for (size_t w = 1; w < g->h.size(); w++) histmerge(&g->h[0], g->h[w]);
}
