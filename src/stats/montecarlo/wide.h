// The Monte Carlo test of an r x c table of any size: random tables with
// the observed row and column totals, each counted when its statistic
// (t->stat, stats/montecarlo/statistic.h: Pearson's X^2 unless set)
// reaches the observed one. The classic path
// (stats/montecarlo/montecarlo.h) serves tables of two columns and at most 1000
// mutants in the program's 16-bit widths; this one serves every table,
// with counts up to 2^31 - 1 in each column.
//
// Widths: cells and column totals int32 (a column total beyond 2^31 - 1
// is refused), row totals and the grand total int64, expected counts and
// the statistic's sum in long double.
//
// The statistic: the observed table and every random one go through the
// same function (Pearson's: widex2() of stats/montecarlo/chisq.h, with E
// = r c / N and 1 / E made once for the table by widebuild()), so equal
// tables give equal bits; as in the classic path a random statistic
// counts when it is at least x2min = x2 - 1e-9 |x2| (tables whose
// statistic equals the observed one in exact arithmetic but differs by
// rounding then count too).
//
// The tables are drawn by one of two samplers from the program's
// generator, seeded by the caller (amrset_ of stats/rng/ranmar.h):
// - the shuffle (stats/tables/wideshuffle.h): one number per mutant per table;
// for
//   two columns and at most 1000 mutants the tables of the classic path;
// - Patefield's conditional draws (stats/tables/patefield.h): 2 (rows - 1)(cols
// -
//   1) numbers per table whatever the counts, each cell costing about 1.6
//   of its standard deviations in steps (stats/tables/hypergeom.h); drawn
//   patefieldlanestables() tables at a time where the processor has AVX2
//   (stats/tables/patefieldlanes.h), the same tables.
// widechoose() takes the shuffle by a fixed rule of the table's shape. Either
// way a table takes a fixed count of numbers (widedrawsper()), and with
// Patefield's the tables need nothing from one another, so table k of a run can
// be drawn from the generator jumped ahead k widedrawsper() numbers; the
// shuffle's tables carry the arrangement from one to the next.
// stats/montecarlo/widejobs.h runs the loop on worker threads with the same
// tables and count.
#ifndef MCSPECTRA_STATS_MONTECARLO_WIDE_H_
#define MCSPECTRA_STATS_MONTECARLO_WIDE_H_

#include <cstdint>
#include <vector>

#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/statistic.h"
#include "stats/tables/patefieldlanes.h"

enum widesampler : int32_t { kWideShuffle = 1, kWidePatefield = 2 };

// widebuild()'s results.
enum widecode : int32_t {
  kWideOK = 0,
  kWideNoRows,        // rows < 1
  kWideNoColumns,     // cols < 2
  kWideBadCount,      // a count below 0 or above 2^31 - 1
  kWideEmptyRow,      // a row total of 0
  kWideEmptyColumn,   // a column total of 0
  kWideColumnTooBig,  // a column total above 2^31 - 1
};

struct widetable {
  int32_t rows = 0, cols = 0;
  int64_t total = 0;                     // mutants
  std::vector<int32_t> counts;           // observed, rows x cols, row-major
  std::vector<int64_t> rowtot;           // rows
  std::vector<int64_t> coltot;           // cols
  std::vector<long double> expected;     // E of each cell, row-major
  std::vector<long double> inverse;      // 1 / E of each cell
  std::vector<long double> logexpected;  // ln E of each cell (for G)
  double x2 = 0;                         // the observed statistic
  double x2min = 0;                      // the least random one that counts
  widesampler sampler = kWidePatefield;  // widechoose()'s, or set by tests
  const mcstatistic* stat = &kPearson;   // what counts
};

// Builds the table from rows x cols counts (row-major): totals, expected
// counts, their inverses and logarithms, the observed value of t->stat and the
// sampler. Returns a widecode; the
// table is usable only after kWideOK.
int32_t widebuild(widetable* t, const int64_t* counts, int32_t rows,
                  int32_t cols);

// The sampler for a table of this shape: the shuffle for up to 2^24
// mutants when total <= 20 (rows - 1)(cols - 1) + 32, else Patefield's.
// The rule is fixed, so that a table keeps its sampler and a seed its
// random tables (where the samplers cross in time: bench/README.md).
widesampler widechoose(int32_t rows, int32_t cols, int64_t total);

// Whether a random table of statistic x2 counts.
static inline bool widecounts(const widetable* t, double x2) {
  return x2 >= t->x2min;
}

// The generator's numbers one table takes.
uint64_t widedrawsper(const widetable* t);

// What drawing works in: the random tables last drawn, and the sampler's
// scratch (the shuffle's arrangement lives here from table to table).
struct widestate {
  std::vector<int32_t> cells;   // the table widedraw() drew, row-major
  std::vector<int32_t> group;   // the tables widedrawsome() drew, in turn
  std::vector<int32_t> labels;  // the shuffle's arrangement
  std::vector<int32_t> scratch;
  std::vector<int64_t> colrem;
  std::vector<double> uniforms;  // Patefield's, the tables' drawn at once
  std::vector<double> x2;        // the statistics of those tables
  int32_t lanes = 1;             // tables widedrawsome() draws at once
  patefieldlanework lanework;    // theirs
};

// Prepares s for t: the shuffle's first arrangement (mutants column by
// column), as at the start of a run.
void widestart(const widetable* t, widestate* s);

// Draws one random table into s->cells with t's sampler.
void widedraw(const widetable* t, widestate* s);

// Draws the next random tables of the run, as many calls of widedraw()
// would, but at most `most` (at least 1): one after another, rows x cols
// cells each, from *cells on; returns how many. Patefield's are drawn
// patefieldlanestables() at a time (stats/tables/patefieldlanes.h) where
// patefieldlanesfast(), that many are asked for and their cells take at
// most kWideLanesCells; else one, as the shuffle's.
constexpr int64_t kWideLanesCells = int64_t{1} << 20;
int32_t widedrawsome(const widetable* t, widestate* s, uint64_t most,
                     const int32_t** cells);

// Called for pass m (1 to iterations) before its table is counted (the
// loop draws several tables at once, so they may be drawn already), and
// after each table is counted with its cells and statistic.
typedef void (*widepass)(void* ctx, uint64_t m);
typedef void (*wideobserve)(void* ctx, const int32_t* cells, double x2);

// The Monte Carlo: iterations random tables from the generator as the
// caller seeded it, starting from widestart(); returns how many counted.
// pass and table may be null. carry, when not null, is the shuffle's
// arrangement to start from instead (empty: widestart's), and is left
// holding the one after the last table, so that runs one after another
// draw the tables of one run of them all (Patefield's need no carry).
uint64_t widemc(const widetable* t, uint64_t iterations, wideobserve table,
                widepass pass, void* ctx,
                std::vector<int32_t>* carry = nullptr);

#endif  // MCSPECTRA_STATS_MONTECARLO_WIDE_H_
