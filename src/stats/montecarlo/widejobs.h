// The Monte Carlo of tables of any size (stats/montecarlo/wide.h) on worker threads,
// with the count, every table and the generator's final state bit for bit
// what widemc() gives on one core, for every count of workers.
//
// A table takes a fixed count of the generator's numbers (widedrawsper()),
// so table k starts k times that many draws on, where the generator can be
// jumped to (stats/rng/ranjump.h). The tables are cut into blocks, several a
// worker, which the workers take in turn:
// - Patefield's tables need nothing from one another: a worker jumps to
//   its block's first table and draws and counts.
// - The shuffle's table k is the arrangement table k - 1 left, rearranged
//   by a permutation that depends on table k's draws alone. So the workers
//   first compose each block's permutation but the last's (draws and
//   shuffles of the numbers 0 to total - 1, no table, no statistic),
//   chained as they come in, in order, into the arrangement each block
//   starts from; then each block is drawn and counted from there. That is
//   twice the shuffling for all but the last block, so the shuffle gains
//   about half the workers; its arrangements take memory (total numbers a
//   block and two a worker), and the workers and blocks are cut to hold
//   them within kWideJobsMemory.
// The counts are whole numbers, summed in any order to the same total.
#ifndef MCSPECTRA_STATS_MONTECARLO_WIDEJOBS_H_
#define MCSPECTRA_STATS_MONTECARLO_WIDEJOBS_H_

#include <cstdint>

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
// or their memory cannot be had, one core does the work.
uint64_t widemcjobs(const widetable* t, uint64_t iterations, int workers,
                    wideobserve2 table, widepass pass, void* ctx,
                    uint64_t minblock = 0);

#endif  // MCSPECTRA_STATS_MONTECARLO_WIDEJOBS_H_
