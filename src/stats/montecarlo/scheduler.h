// The block scheduler of the Monte Carlo on worker threads: the passes of
// a run (one random table each) shared out among workers so that every
// table, the count and the generator's final state are bit for bit what
// one core makes, for every count of workers. Both engines run on it: the
// classic loop (stats/montecarlo/mcparallel.h) and the loop for tables of
// any size (stats/montecarlo/widejobs.h).
//
// The protocol. A pass takes a fixed count of the generator's numbers, so
// pass k starts k times that many draws on, where the generator can be
// jumped to (stats/rng/ranjump.h). The passes are cut into blocks. Where a
// pass's table needs nothing from the pass before (Patefield's), a block
// is drawn from its first pass's generator, in any order. Where the passes
// shuffle an arrangement (Boyett's shuffle), a pass's arrangement is the
// one before it rearranged by a permutation that depends on the pass's
// draws alone, so a block can be composed (its passes' shuffles of the
// labels 0 to n - 1, no table: its permutation), and the arrangement
// after it is the one before it taken through that permutation (it holds
// at i what the one before held at perm[i]). A block's first arrangement
// is known when the block before has been replayed (drawn and counted) or
// composed and its own first arrangement is known; the blocks are chained
// so in order as the work comes in.
//
// The plan. Composing costs a share `composeshare` of a replayed pass, and
// it is work one core would not do, so as little is composed as can be:
// one worker replays the first blocks (the head) straight from the first
// arrangement while the others compose the middle blocks; once the head
// is replayed the middle's starts follow, and every worker replays the
// middle blocks and the last one, which is never composed. The head is as
// long as what the others compose in the time it is replayed: at W
// workers and share a the run takes about (1 + a) / (W + a) of one core's
// time, where composing every block but the last took (1 + a) / W. The
// last block is one worker's share of the replays after the head (half a
// share on more than three workers, so that a core slowed by other work
// holds the run up less). The share is a guess, and the order in which a
// worker takes its next piece of work holds the run together whatever the
// cores do:
// - the last block, once its start is known;
// - the block after the one it has just replayed, when no one has taken
//   it (its arrangement and generator are that block's start), or the
//   first of the head whose start is known;
// - the next middle block to compose;
// - the first block whose start is known and that no one has taken;
// - the latest block of the head that no one has taken and whose
//   successor's start is not known, to compose (the middle's starts then
//   come sooner when the head's worker is slow);
// - else it waits for a start.
// A worker only takes blocks after the last one it replayed, so that its
// tables come in the order of their passes.
#ifndef MCSPECTRA_STATS_MONTECARLO_SCHEDULER_H_
#define MCSPECTRA_STATS_MONTECARLO_SCHEDULER_H_

#include <cstdint>

// What the scheduler runs: an engine's passes, in workers' scratch that
// the engine keeps, numbered 0 to the count of workers - 1. Each call
// works on the calling thread's generator (raset1_), which the scheduler
// sets to the pass's start before the first call of a block.
struct blockengine {
  void* ctx;
  // Length of the arrangement the passes shuffle (at most 2^31 - 1); 0
  // when the passes need nothing from one another.
  int64_t n;
  uint64_t per;         // the generator's numbers a pass takes
  double composeshare;  // a composed pass's time / a replayed one's
  int64_t tick;         // passes a call, about, for the progress count
  // The worker's arrangement, from which it replays, and the one it
  // composes in (n entries each; unused when n is 0).
  int32_t* (*labels)(void* ctx, int worker);
  int32_t* (*composing)(void* ctx, int worker);
  // The next `count` passes' shuffles of the composing arrangement.
  void (*shuffle)(void* ctx, int worker, int64_t count);
  // The next `count` passes drawn and counted from the worker's
  // arrangement, which they leave as it is after them.
  void (*replay)(void* ctx, int worker, int64_t count);
  // Called once, on the worker that replayed the run's last pass, right
  // after it: for what one core leaves behind. May be null.
  void (*last)(void* ctx, int worker);
};

// How many workers and blocks at most, and the fewest passes a block.
struct blocklimits {
  int workers;
  int64_t minblock;   // at least 1
  int64_t maxblocks;  // the arrangements' room: at most this many blocks
};

// Where a run's work stands, for the progress count: passes replayed and
// composed, and the total of both to make.
struct blockprogress {
  void (*tell)(void* ctx, int64_t done, int64_t total);  // may be null
  void* ctx;
};

// The workers a run of `passes` passes takes under these limits: 0 or 1
// when it is for one core.
int blockworkers(const blockengine* e, int64_t passes, const blocklimits* lim);

// Runs passes 0 to passes - 1 on blockworkers() threads from the calling
// thread's generator (left where one core would leave it: after the last
// pass) and, where n > 0, the arrangement `first` (n entries). progress
// is told on the calling thread, about every 50 ms. False, with nothing
// done and the generator as it was, when the workers are fewer than two
// or their threads or memory cannot be had: then one core must run.
bool runblocks(const blockengine* e, int64_t passes, const blocklimits* lim,
               const int32_t* first, const blockprogress* progress);

#endif  // MCSPECTRA_STATS_MONTECARLO_SCHEDULER_H_
