// The Monte Carlo of tables of any size (stats/montecarlo/wide.h) on
// worker threads, with the count, every table and the generator's final
// state bit for bit what widemc() gives on one core, for every count of
// workers: its tables run on the block scheduler of
// stats/montecarlo/scheduler.h, Patefield's as passes that need nothing
// from one another, the shuffle's as passes of an arrangement (the
// mutants' columns), composed and chained. The shuffle's arrangements take
// memory (total numbers a block and three a worker), and the workers and
// blocks are cut to hold them within kWideJobsMemory.
#ifndef MCSPECTRA_STATS_MONTECARLO_WIDEJOBS_H_
#define MCSPECTRA_STATS_MONTECARLO_WIDEJOBS_H_

#include <cstdint>
#include <vector>

#include "stats/montecarlo/wide.h"

// Called for every random table with the index of the worker that drew it
// (0 to workers - 1), its cells and its statistic.
typedef void (*wideobserve2)(void* ctx, int worker, const int32_t* cells,
                             double x2);

// The most bytes the shuffle's arrangements of a run may take.
constexpr int64_t kWideJobsMemory = int64_t{512} << 20;

// widemc() on `workers` threads (1 or less: widemc's loop itself, on this
// thread, as worker 0): iterations random tables from the generator as
// the caller seeded it; returns how many counted, and leaves the
// generator as one core would. table (may be null) is called for every
// table: the calls of one worker one after another, its tables in order
// (not always one run of them), calls of different workers at the same
// time. pass (may be null) is called on the calling thread for every m
// from 1 to iterations in order, as the work gets done (m - 1 is then
// about the share of the tables made; on one core, before table m).
// minblock: the fewest tables a block (0: enough that a block's work
// outweighs the jump to its start by far, from the table's size; tests
// give fewer); runs too short for two blocks take one core. Where threads
// or their memory cannot be had, one core does the work. carry: as
// widemc's, the shuffle's arrangement from one run to the next.
uint64_t widemcjobs(const widetable* t, uint64_t iterations, int workers,
                    wideobserve2 table, widepass pass, void* ctx,
                    uint64_t minblock = 0,
                    std::vector<int32_t>* carry = nullptr);

#endif  // MCSPECTRA_STATS_MONTECARLO_WIDEJOBS_H_
