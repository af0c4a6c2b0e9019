// Random tables with the observed row and column totals, by Boyett's
// algorithm (AS 144): the ntotal mutants are labelled 1..ntotal column by
// column, the labels are shuffled, and the rows take them in order, each
// label adding one to the cell of its column. Each shuffle starts from the
// arrangement the previous one left.
//
// The first call prepares the labels and tests the totals; later calls
// only draw. A pass draws exactly ntotal uniform numbers.
#ifndef MCSPECTRA_STATS_RCONT_H_
#define MCSPECTRA_STATS_RCONT_H_

#include <cstdint>

#include "run/run.h"

// The labels, kept for the whole process.
struct a1 {
  int32_t nvect[kMaxMutants];  // current arrangement of the labels
  int32_t ntotal;              // number of mutants
};
extern a1 a_1;

// 1 once the labels are prepared; the preparation happens once a process.
extern int16_t rc_counter;

// The shuffle's pick: the integer part of the exact ntemp * uvno, plus one,
// for ntemp in 1..1000 and uvno in [0, 1). The product has at most 10 + 53
// significant bits, so the extended product holds it exactly where a double
// product could round up to the next whole number.
inline int32_t labelindex(int32_t ntemp, double uvno) {
  return static_cast<int32_t>(static_cast<long double>(ntemp) * uvno + 1.0L);
}

// Draws one random table into r->itab from the totals in r->irow and
// r->icol. Returns 0, or on the first call 3 to 8 when the totals are not
// usable (no rows, fewer than two columns, a row or column total below 1,
// more than 1000 mutants or counts beyond the program's integers).
int16_t rcont(Run* r);

#endif  // MCSPECTRA_STATS_RCONT_H_
