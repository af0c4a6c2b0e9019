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
extern int32_t rc_nrow, rc_ncol;  // copies of rows and cols, from then on

// The shuffle's pick: the integer part of the exact ntemp * uvno, plus one,
// for ntemp in 1..1000 and uvno in [0, 1). The product has at most 10 + 53
// significant bits, so the extended product holds it exactly where a double
// product could round up to the next whole number.
//
// The same in integer arithmetic: uvno * 2^63 is a whole number whenever
// uvno >= 2^-10 (its last bit weighs at least 2^-62), and below that the
// product is under 1 either way. So the integer part of ntemp * uvno is
// the high word of (uvno * 2^63) * (2 * ntemp), a 64 x 64-bit product.
//
// A pass holds its numbers times 2^63 (amlagopen_), so its pick takes the
// scaled number and gives the index from 0.
static inline uint64_t pickindex(int32_t ntemp, double scaled) {
  uint64_t whole = static_cast<uint64_t>(static_cast<int64_t>(scaled));
  unsigned __int128 p =
      static_cast<unsigned __int128>(whole) * static_cast<uint64_t>(2 * ntemp);
  return static_cast<uint64_t>(p >> 64);
}
static inline int32_t labelindex(int32_t ntemp, double uvno) {
  return static_cast<int32_t>(pickindex(ntemp, uvno * 0x1p63)) + 1;
}

// Draws one random table into r->itab from the totals in r->irow and
// r->icol. Returns 0, or on the first call 3 to 8 when the totals are not
// usable (no rows, fewer than two columns, a row or column total below 1,
// more than 1000 mutants or counts beyond the program's integers).
int16_t rcont(Run* r);

// countpass() of the table in r->itab, then rcont(): the same results, in
// less time, as the previous table's statistic is summed while the next
// table is drawn. The Monte Carlo loop calls it for every pass but the
// first, and countpass() once after the last.
int16_t countrcont(Run* r);

// The table drawing comes in three copies with the same results: one for
// any x86-64, one for processors with SSE4.1 and one for processors with
// FMA, the fastest the processor has chosen at the first table. This sets
// the choice (tests, benchmarks); false when this processor lacks it.
enum Drawing { kDrawPlain, kDrawSSE41, kDrawFMA };
bool usedrawing(Drawing d);
Drawing bestdrawing();

// Whether this processor has SSE4.1, and FMA with AVX.
bool has_sse41();
bool has_fma();

#endif  // MCSPECTRA_STATS_RCONT_H_
