// Many Monte Carlo tests decided at once under Benjamini-Hochberg at level
// alpha, each drawing tables only while its decision is open: the MMCTest
// algorithm of Gandy and Hahn (2014, Scand. J. Stat. 41:1083), with the
// single test's schedule of batches (stats/sequential/sequential.h).
//
// The decision sought is the one BH would make on the exact p values
// p_1..p_m: reject (the spectra differ) the k tests of the smallest p,
// k the largest with p_(k) <= k alpha / m. Each test i keeps an interval
// [lo_i, hi_i] for p_i: after its k-th batch, the exact (Clopper-Pearson)
// interval of its count at confidence 1 - d_k, where
//   d_k = (E / m) (s(n_k) - s(n_{k-1})),  s(n) = n / (n + 1000),
// n_k the tables after the k-th batch, intersected with its interval
// before (an intersection of intervals that all hold holds too). The d_k
// of a test sum to less than E / m, so with chance at least 1 - E every
// interval of every test holds at every check, whichever tests are drawn
// when. BH is monotone: smaller p values reject no fewer tests. So while
// every interval holds, BH on the upper limits rejects only tests that BH
// on the exact p values rejects, and BH on the lower limits rejects all
// those. A test rejected on the upper limits is decided "differ"; one not
// rejected on the lower limits "do not differ"; the others are open and
// draw their next batch, round after round (in the order of the tests),
// until none is open or the open ones have drawn the most tables. The
// chance that any decided test differs from BH on the exact p values is
// thus at most E, uniformly in the p values.
//
// The rounds depend only on the counts, so with draws that are the same
// for every count of workers the run is too. A caller wiring this to
// several comparisons gives each its own generator (seeded from the run's
// seed and the comparison's place, or jumped apart), carried from one of
// its batches to the next, so that a comparison's tables do not depend on
// which others are still open; draw may run a batch on worker threads
// (mcparallel(), widemcjobs() with its carry), one test at a time.
#ifndef MCSPECTRA_STATS_SEQUENTIAL_MANYTESTS_H_
#define MCSPECTRA_STATS_SEQUENTIAL_MANYTESTS_H_

#include <cstdint>
#include <vector>

#include "stats/sequential/sequential.h"

// Draws `tables` more tables for test `test` (0 to m - 1) and sets *count
// to that test's count, among all its tables so far, of those that reached
// its observed statistic; returns 0, or a failure's code (not 0), which
// ends the run.
typedef int (*manydraw)(void* ctx, int32_t test, uint64_t tables,
                        uint64_t* count);

struct manyplan {
  double alpha;    // BH's level, strictly between 0 and 1
  double risk;     // E, strictly between 0 and 1
  uint64_t most;   // the most tables a test may draw (at least 1)
  uint64_t batch;  // the schedule's first batches: kSeqBatch, fewer in tests
};

struct manytest {
  seqdecision decision;  // kSeqBelow (BH rejects), kSeqAbove, kSeqUndecided
  uint64_t tables;       // drawn
  uint64_t count;        // of them, those that reached the statistic
  double lo, hi;         // the interval for its p value as it ended
};

// The run for `tests` tests into *out (one a test). Returns 0 or draw's
// failure (out then holds where each test stood before that round).
int manyrun(const manyplan* plan, int32_t tests, manydraw draw, void* ctx,
            std::vector<manytest>* out);

// The same run with each round's draws given at once, so that they may be
// made on worker threads: tests[0..n-1] (ascending) are the tests still
// open, tables[k] how many more tables test tests[k] draws; the callback
// sets counts[k] as manydraw sets *count, and returns 0 or a failure's
// code. A test's batches, and so its tables, do not depend on the order
// or the threads the round's draws are made on.
typedef int (*manyround)(void* ctx, const int32_t* tests,
                         const uint64_t* tables, int32_t n, uint64_t* counts);
int manyrounds(const manyplan* plan, int32_t tests, manyround draw, void* ctx,
               std::vector<manytest>* out);

// Which of the m values BH at level alpha rejects, into reject (0 or 1
// each): the k smallest, k the largest with v_(k) <= k alpha / m.
void bhreject(const std::vector<double>& v, double alpha,
              std::vector<char>* reject);

#endif  // MCSPECTRA_STATS_SEQUENTIAL_MANYTESTS_H_
