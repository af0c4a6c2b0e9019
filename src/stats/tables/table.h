// The plain data the Monte Carlo works on: the observed table with its
// totals and expected counts, the random table of the current pass and the
// totals the table generator keeps, the labels it shuffles, and a pass's
// scratch. Widths are the program's own: int16_t for its int, uint16_t for
// its unsigned, int32_t for its long.
//
// The vectors and matrices are not owned here: the run frame allocates
// them once the rows are counted and releases them after the result.
#ifndef MCSPECTRA_STATS_TABLES_TABLE_H_
#define MCSPECTRA_STATS_TABLES_TABLE_H_

#include <cstdint>

constexpr int kMaxMutants = 1000;  // labels the table generator can hold

struct Table {
  uint16_t rows;  // table rows, from the count of integers
  int16_t cols;   // always 2: one column per spectrum

  int16_t** itab;  // one random table, rows x cols
  double** y;      // observed counts
  double** e;      // expected counts

  int16_t* iwork;     // cols zeros: the starting values of rc_nsubt
  int16_t* icol;      // column totals as ints
  int16_t* irow;      // row totals as ints
  int16_t* rc_nrowt;  // row totals of the table generator
  int16_t* rc_ncolt;  // column totals of the table generator
  int16_t* rc_nsubt;  // cumulative column totals
  double* n;          // column totals
  double* rowsum;     // row totals
  double sum;         // grand total

  // Set when a count or total is beyond the program's integers (a count
  // outside 32 bits, a total outside 16 bits); the first table then fails.
  bool toobig;
};

// The labels of the mutants, 1 to ntotal, in their current arrangement.
struct a1 {
  int32_t nvect[kMaxMutants];
  int32_t ntotal;  // number of mutants
};

// What a pass of the table generator works in: a scratch copy of the
// labels, and the generator's lag table laid out in draw order (as doubles
// for the double steps, as integers for the closed form), with the pass's
// picks. (The batched draws may run up to 7 past the pass's end: their
// room is here, and they are never used.)
struct rcwork {
  int32_t rc_nnvect[kMaxMutants];
  double rc_lag[97 + kMaxMutants];
  int32_t rc_ulag[97 + kMaxMutants + 8];
  int32_t rc_at[kMaxMutants + 8];  // each step's pick, rc_noct - 1
  int32_t rc_in[kMaxMutants];      // first-column labels among those taken
  long rc_redone;  // draws made again in double for their pick (for tests)
  // The next pass's draws, made during this pass's shuffle: its lag
  // entries and picks (in rc_ulag2 and rc_at2, or in rc_ulag and rc_at as
  // rc_aheadside says), the correction term of its last draw, and the
  // generator's state they start from (rc_aheadn 0: none made).
  int32_t rc_ulag2[97 + kMaxMutants + 8];
  int32_t rc_at2[kMaxMutants + 8];
  int32_t rc_aheadn, rc_aheadside, rc_aheada, rc_aheadb;
  int64_t rc_aheadseed, rc_aheaddrawn;
};

#endif  // MCSPECTRA_STATS_TABLES_TABLE_H_
