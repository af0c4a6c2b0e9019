// --alpha with --compare: every comparison of a run decided at once under
// Benjamini-Hochberg at level alpha, each drawing tables only while its
// decision is open (manyrounds() of stats/sequential/manytests.h, Gandy
// and Hahn's MMCTest).
//
// A comparison's tables are those of its fixed-count run (runner.h): its
// generator is seeded from its own seed at its first batch and carried,
// with the labels' arrangement (the classic tables) or the shuffle's (the
// tables of any size), from each of its batches to its next, so that after
// T tables its count is that of mcspectra -n T -s SEED --columns A,B. The
// rounds depend only on the counts, and a round's comparisons are made on
// the team's workers, each whole on one, so the run is the same for every
// count of workers.
//
// Memory: what is carried, for each comparison still open: the generator
// (under 1 KiB) and an arrangement of its mutants (4 bytes each, up to
// 1000 for the classic tables; none for Patefield's draws). A decided
// comparison's arrangement is let go.
#ifndef MCSPECTRA_STATS_COMPARE_SEQCOMPARE_H_
#define MCSPECTRA_STATS_COMPARE_SEQCOMPARE_H_

#include <cstdint>
#include <vector>

#include "stats/compare/runner.h"
#include "stats/sequential/manytests.h"

class team;

// Sets w->cells, w->rows and w->seed to comparison k's (0 to n - 1);
// false when it cannot be made (a side without mutants).
typedef bool (*comparetableat)(void* ctx, int64_t k, comparework* w);

// Decides the n comparisons whose tables at() gives, by the plan (its most
// the -n of the run), with o's statistic, on the pool's workers when it is
// not null. out gets each comparison's decision, tables drawn and count.
// Returns 0, or not 0 when a comparison cannot be made (at() said so, or
// its table does not build): the caller then finds which by making the
// comparisons in turn.
int decidecomparisons(int64_t n, comparetableat at, void* ctx,
                      const compareopts& o, const manyplan& plan, team* pool,
                      std::vector<manytest>* out);

// w (its cells given) made as runcomparison() would with t.tables tables,
// from what the decision drew: its statistic, the effect sizes, the count
// and p of those tables with their limits. w->code is set when its table
// does not build.
void seqcomplete(comparework* w, const manytest& t, const compareopts& o);

#endif  // MCSPECTRA_STATS_COMPARE_SEQCOMPARE_H_
