// What batch mode gathers from each random table beside the count, only
// when asked: the max-T counts of the categories (--categories, the
// report) and the histogram of the tables' statistics (the report). One
// set of accumulators a worker, added up when the tables are done, so the
// result does not depend on how the tables were shared out.
#ifndef MCSPECTRA_RUN_GATHER_H_
#define MCSPECTRA_RUN_GATHER_H_

#include <cstdint>
#include <vector>

#include "stats/categories/maxt.h"
#include "stats/montecarlo/histogram.h"
#include "stats/montecarlo/montecarlo.h"

struct gather {
  bool maxt, hist;
  std::vector<maxtacc> acc;  // one a worker
  std::vector<histogram> h;  // one a worker
  mcwatch watch;             // for the classic loop
};

// Prepares g for `workers` workers and the observed rows x cols table
// (row-major counts) with statistic x2.
void gatherprep(gather* g, bool maxt, bool hist, const int64_t* counts,
                int32_t rows, int32_t cols, double x2, int workers);

// Whether anything is gathered.
static inline bool gathering(const gather* g) { return g->maxt || g->hist; }

// The wide tables' observer, for the worker that drew the table.
void gatherwide(void* ctx, int worker, const int32_t* cells, double x2);

// Adds every worker's counts into the first's.
void gatherdone(gather* g);

#endif  // MCSPECTRA_RUN_GATHER_H_
