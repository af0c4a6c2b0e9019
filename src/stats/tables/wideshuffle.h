// Random tables with given row and column totals by Boyett's shuffle
// (AS 144) for any count of columns and up to 2^24 mutants: the mutants
// are numbered column by column, the numbers shuffled, and the rows take
// them in order, each adding one to the cell of its column. Each shuffle
// starts from the arrangement the last one left, and draws one of the
// generator's numbers per mutant: step i (from 0) of n mutants takes the
// number at place floor((n - i) u) of those not yet taken, and the last of
// those fills its place.
//
// A number's only use is its column, so the arrangement holds each
// mutant's column (0 to cols - 1) in place of its number: the same
// shuffle gives the same table. For two columns and at most 1000 mutants
// the picks are the table generator's (stats/tables/boyett.h) for the same
// numbers, so a run gives the same tables as the classic one from the same
// seed (the unit tests hold them to it).
//
// The generator gives 2^24 equally likely numbers at each draw, so a pick
// among n places is off from 1/n by at most n 2^-24 of itself: for the
// sizes this serves (see stats/montecarlo/wide.h) below 4e-4, as for the
// classic tables.
#ifndef MCSPECTRA_STATS_TABLES_WIDESHUFFLE_H_
#define MCSPECTRA_STATS_TABLES_WIDESHUFFLE_H_

#include <cstdint>

constexpr int64_t kShuffleMax = int64_t{1} << 24;  // mutants it takes

// floor(m u) exactly, for m < 2^32 and u in [0, 1).
uint32_t shufflepick(uint32_t m, double u);

// The first arrangement: coltot[j] mutants of column j, column by column.
void shufflestart(const int64_t* coltot, int32_t cols, int32_t* labels);

// One shuffle of the n labels (scratch: n entries). The labels may be
// anything: shuffled from 0 to n - 1 they give the shuffle's permutation
// (the arrangement after it holds at i what the one before held at the
// i-th entry), which is how the shuffles of a run compose across threads
// (stats/montecarlo/widejobs.h).
void shufflelabels(int32_t* labels, int32_t* scratch, int64_t n);

// The table of an arrangement of column labels into cells (rows x cols,
// row-major, rows taking rowtot[i] labels each, in order).
void shufflecells(const int32_t* labels, const int64_t* rowtot, int32_t rows,
                  int32_t cols, int32_t* cells);

// shufflelabels, then shufflecells.
void shuffletable(int32_t* labels, int32_t* scratch, int64_t n,
                  const int64_t* rowtot, int32_t rows, int32_t cols,
                  int32_t* cells);

#endif  // MCSPECTRA_STATS_TABLES_WIDESHUFFLE_H_
