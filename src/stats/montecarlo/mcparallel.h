// The classic Monte Carlo loop on worker threads, with the count of tables
// (and every table) bit for bit what montecarlo() of
// stats/montecarlo/montecarlo.h gives on one core, for every count of
// workers: its passes (each a shuffle of the labels, ntotal numbers) run
// on the block scheduler of stats/montecarlo/scheduler.h.
//
// The generator, the labels and their prepared flag end as one core would
// leave them, and so do the statistic's count, x2m (the last table's), the
// count of tables its own sum decided and the last table's cells.
#ifndef MCSPECTRA_STATS_MONTECARLO_MCPARALLEL_H_
#define MCSPECTRA_STATS_MONTECARLO_MCPARALLEL_H_

#include <cstdint>

#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/montecarlo.h"
#include "stats/tables/table.h"

// The fewest passes a worker is given: runs too short for two workers of
// this many passes (and one worker) take the serial loop.
constexpr uint32_t kMcMinBlock = 256;

// montecarlo() on `workers` threads (1 or less: the serial loop itself).
// The first table is drawn on the calling thread (it prepares the labels
// and may fail, as in montecarlo). onpass is called on the calling thread
// for every m from 1 to NUMSIMS in order, as the work gets done (m - 1 is
// then about the share of the work done, in passes). watch->table is
// called for every table, with worker from 0 to workers - 1 (the first
// table: 0); calls of one worker come one after another (its tables in
// order of their passes, but not every worker's passes one run), calls of
// different workers at the same time. The tables are counted by
// statof(x) (stats/montecarlo/statistic.h). minblock: kMcMinBlock, or
// fewer for tests. Where threads or their scratch cannot be had, the
// serial loop runs.
int16_t mcparallel(Table* t, Chisq* x, rcwork* w, uint32_t NUMSIMS, int workers,
                   mcpass onpass, void* ctx, const mcwatch* watch = nullptr,
                   uint32_t minblock = kMcMinBlock);

#endif  // MCSPECTRA_STATS_MONTECARLO_MCPARALLEL_H_
