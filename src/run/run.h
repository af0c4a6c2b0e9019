// The working storage of one comparison run, composed of the parts each
// layer works on: the data file stream (src/input), the table with its
// totals, the statistic and the table generator's scratch (src/stats).
// montab owns one of these for the whole run and hands each phase the
// parts it needs. Widths are the program's own: int16_t for its int,
// uint16_t for its unsigned, int32_t for its long.
#ifndef MCSPECTRA_RUN_RUN_H_
#define MCSPECTRA_RUN_RUN_H_

#include <cstdint>

#include "input/datafile.h"
#include "stats/exact/exact.h"
#include "stats/montecarlo/chisq.h"
#include "stats/tables/table.h"

struct Run {
  int16_t nSpectraType;  // 1 position and type, 2 position, else none

  textin dataIn;  // the data file, open from the first reading to the second
  Table t;        // rows, cols, the matrices itab, y, e and the totals
  int16_t loMem;  // 1 when a vector could not be allocated

  // Iterations asked for, and the current one. The prompt's count has 16
  // bits; the batch count (-n) takes all 32.
  uint32_t NUMSIMS;
  uint32_t m;

  int32_t iseed, time1, time2;  // clock readings

  Chisq x;           // x2, x2m, axpval, axrat and the limits
  bool exactdone;    // --exact: the exact p value was computed
  exactresult ex;    // it, or its bounds
  double exactsecs;  // the time it took
  rcwork rc;         // the table generator's scratch
};

#endif  // MCSPECTRA_RUN_RUN_H_
