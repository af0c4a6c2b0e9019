// The classic path's storage for the table of one comparison of two
// columns (stats/compare/runner.h), as the run frame lays it out for a
// fresh process, and kept by a thread from one comparison to the next
// (the Chisq and the scratch are large).
#ifndef MCSPECTRA_STATS_COMPARE_CLASSICROOM_H_
#define MCSPECTRA_STATS_COMPARE_CLASSICROOM_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "stats/montecarlo/chisq.h"
#include "stats/tables/table.h"

struct classicroom {
  std::vector<int16_t> cells;
  std::vector<int16_t*> itab;
  std::vector<double> ycells, ecells;
  std::vector<double*> y, e;
  std::vector<int16_t> iwork, icol, irow, nrowt, ncolt, nsubt;
  std::vector<double> n, rowsum;
  Table t;
  std::unique_ptr<Chisq> x{new Chisq()};
  std::unique_ptr<rcwork> w{new rcwork()};
  std::unique_ptr<a1> labels{new a1()};
};

// The room cleared for a table of `rows` rows (at most the classic
// tables'), as allocstorage() of the run frame leaves a fresh one.
void clearroom(classicroom* r, int32_t rows);

// The room cleared and loaded with a two-column table (cells row-major,
// rows x 2), its totals, expected counts and observed statistic made: by
// statistic, or Pearson's X^2 when it is null.
void loadroom(classicroom* r, const int64_t* cells, int32_t rows,
              const mcstatistic* statistic);

#endif  // MCSPECTRA_STATS_COMPARE_CLASSICROOM_H_
