// The Monte Carlo loop: NUMSIMS random tables with the observed totals,
// each counted when its chi-square reaches the observed one. The observed
// phase (observed() of stats/chisq.h) comes first; the p value (pvalue())
// after.
#ifndef MCSPECTRA_STATS_MONTECARLO_H_
#define MCSPECTRA_STATS_MONTECARLO_H_

#include <cstdint>

#include "stats/chisq.h"
#include "stats/table.h"

// Called at the start of pass m (1 to NUMSIMS), before its table is drawn.
typedef void (*mcpass)(void* ctx, uint32_t m);

// Runs the passes; onpass may be null. Returns 0, or the code of the first
// table's failure (3 to 8), in which case no table was counted.
int16_t montecarlo(Table* t, Chisq* x, rcwork* w, uint32_t NUMSIMS,
                   mcpass onpass, void* ctx);

// The state that lives for a whole process (the generator, the labels and
// their prepared flag) as a fresh process has it: for tests, benchmarks
// and the fuzz target, which run many comparisons in one process.
void mcreset();

#endif  // MCSPECTRA_STATS_MONTECARLO_H_
