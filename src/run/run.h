// The working storage of one comparison run. montab owns one of these for
// the whole run; every phase works on it through a pointer. Names are the
// ones the phases share; widths are the program's own: int16_t for its int,
// uint16_t for its unsigned, int32_t for its long.
#ifndef MCSPECTRA_RUN_RUN_H_
#define MCSPECTRA_RUN_RUN_H_

#include <cstdint>

#include "input/datafile.h"

constexpr int kMaxMutants = 1000;  // labels the table generator can hold

struct Run {
  int16_t nSpectraType;  // 1 position and type, 2 position, else none

  textin dataIn;  // the data file, open from the first reading to the second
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
  int16_t loMem;      // 1 when a vector could not be allocated

  // Set when a count or total is beyond the program's integers (a count
  // outside 32 bits, a total outside 16 bits); the first table then fails.
  bool toobig;

  uint16_t NUMSIMS;  // iterations asked for
  uint16_t m;        // current iteration

  int32_t iseed, time1, time2;  // clock readings

  double sum;          // grand total
  double x2;           // chi-square of the observed table
  double x2min;        // smallest random chi-square that counts as >= x2
  double x2m;          // chi-square of the current random table
  double axpval;       // random tables counted
  double axrat;        // the p value
  double lowerConfid;  // its 95% limits
  double upperConfid;

  // The terms of a random table's statistic, made once the first table is
  // drawn: for each cell (column by column) and each value k it can take
  // (0 to its row total), the extended term (ye - 1) * k, split exactly
  // into a double and the small remainder. With at most 1000 mutants in
  // rows of at least 1, a column needs at most 2000 entries.
  bool x2ready;
  int32_t x2at[2 * kMaxMutants];   // first entry of each cell
  int32_t x2pos[2 * kMaxMutants];  // the cell's place in itab's block
  double x2hi[4 * kMaxMutants];
  double x2lo[4 * kMaxMutants];

  int32_t rc_nnvect[kMaxMutants];   // scratch copy of the labels
  double rc_lag[97 + kMaxMutants];  // the generator's lags during a pass
};

#endif  // MCSPECTRA_RUN_RUN_H_
