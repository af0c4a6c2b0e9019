// The Monte Carlo loop: NUMSIMS random tables with the observed totals,
// each counted when its statistic (statof(x), stats/montecarlo/statistic.h:
// Pearson's X^2 unless x->stat says otherwise) reaches the observed one.
// The observed phase (the statistic's observed(), for Pearson's that of
// stats/montecarlo/chisq.h) comes first; the p value (pvalue()) after.
#ifndef MCSPECTRA_STATS_MONTECARLO_MONTECARLO_H_
#define MCSPECTRA_STATS_MONTECARLO_MONTECARLO_H_

#include <cstdint>

#include "stats/montecarlo/chisq.h"
#include "stats/tables/table.h"

// Called at the start of pass m (1 to NUMSIMS), before its table is drawn.
typedef void (*mcpass)(void* ctx, uint32_t m);

// Sees each random table once it is counted, for what is gathered from the
// tables beside the count (the categories' largest residuals, the report's
// histogram): its cells in t->itab and its statistic in x2m, the fast sum
// or the program's own (within the fast sum's bound of each other). worker
// names the scratch the table was drawn in (0 on one core), so that each
// worker gathers apart and the gatherings are added at the end.
struct mcwatch {
  void (*table)(void* ctx, int worker, const Table* t, double x2m);
  void* ctx;
};

// Runs the passes; onpass and watch may be null. Returns 0, or the code of
// the first table's failure (3 to 8), in which case no table was counted.
int16_t montecarlo(Table* t, Chisq* x, rcwork* w, uint32_t NUMSIMS,
                   mcpass onpass, void* ctx, const mcwatch* watch = nullptr);

// The state that lives for a whole process (the generator, the labels and
// their prepared flag) as a fresh process has it: for tests, benchmarks
// and the fuzz target, which run many comparisons in one process.
void mcreset();

#endif  // MCSPECTRA_STATS_MONTECARLO_MONTECARLO_H_
