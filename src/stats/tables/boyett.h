// Random tables with the observed row and column totals, by Boyett's
// algorithm (AS 144): the ntotal mutants are labelled 1..ntotal column by
// column, the labels are shuffled, and the rows take them in order, each
// label adding one to the cell of its column. Each shuffle starts from the
// arrangement the previous one left.
//
// The first call prepares the labels and tests the totals; later calls
// only draw. A pass draws exactly ntotal uniform numbers.
#ifndef MCSPECTRA_STATS_TABLES_BOYETT_H_
#define MCSPECTRA_STATS_TABLES_BOYETT_H_

#include <cstdint>

#include "stats/tables/table.h"

// The labels, kept for the whole process.
extern a1 a_1;

// 1 once the labels are prepared; the preparation happens once a process.
extern int16_t rc_counter;

// Draws one random table into t->itab from the totals in t->irow and
// t->icol. Returns 0, or on the first call 3 to 8 when the totals are not
// usable (no rows, fewer than two columns, a row or column total below 1,
// more than 1000 mutants or counts beyond the program's integers).
int16_t rcont(Table* t, rcwork* w);

// The preparation of rcont's first table for labels of the caller's own:
// copies the totals into t->rc_nrowt, rc_ncolt and rc_nsubt, tests them
// (0, or 3 to 8 as rcont), and numbers the labels 1 to ntotal. For runs
// that draw with rcdraw() apart from the process's labels, each as a fresh
// process would (stats/compare/runner.h).
int16_t rcprepare(a1* labels, Table* t);

// One table drawn from the labels given, in their arrangement, with the
// drawing rcont uses (chosen at its first table) and the generator of the
// calling thread: for workers that keep labels, a table and scratch of
// their own (stats/montecarlo/mcparallel.h). The totals must have passed
// rcont's first table.
void rcdraw(a1* labels, Table* t, rcwork* w);

// The same pass's shuffle alone: the labels and the generator as rcdraw
// leaves them, no table drawn.
void rcshuffle(a1* labels, rcwork* w);

// The table drawing comes in three copies with the same results: one for
// any x86-64, one for processors with SSE4.1 and one for processors with
// AVX2 and FMA, the fastest the processor has chosen at the first table.
// This sets the choice (tests, benchmarks); false when this processor
// lacks it.
enum Drawing { kDrawPlain, kDrawSSE41, kDrawFMA };
bool usedrawing(Drawing d);

// Chooses the fastest drawing unless one is chosen: before threads that
// call rcdraw() start, so that none of them chooses.
void rcchoose();
Drawing bestdrawing();

// Whether this processor has SSE4.1, and FMA with AVX2.
bool has_sse41();
bool has_fma();

#endif  // MCSPECTRA_STATS_TABLES_BOYETT_H_
