// Random tables with given row and column totals by Patefield's algorithm
// (Applied Statistics AS 159): row by row, each cell but the row's last is
// drawn from its distribution given the cells drawn before it, which is
// hypergeometric: row i's remaining count n taken from the remaining
// mutants of columns j and on (N of them), of which column j's remaining K.
// A row's last cell takes what is left of its total, and the last row what
// is left of each column. The table then has the distribution of the
// shuffle's (every arrangement of the mutants equally likely), its
// multiple hypergeometric law.
//
// Each cell drawn takes one uniform of stats/tables/hypergeom.h, so a table
// takes exactly (rows - 1)(cols - 1) of them, kHyperUniforms of the generator's
// numbers each, whatever its counts: table k of a run starts at number k
// times that, and can be reached by jumping the generator ahead.
// stats/tables/patefieldlanes.h draws several tables at once, the same tables.
#ifndef MCSPECTRA_STATS_TABLES_PATEFIELD_H_
#define MCSPECTRA_STATS_TABLES_PATEFIELD_H_

#include <cstdint>

// The generator's numbers one table takes.
uint64_t patefielddraws(int32_t rows, int32_t cols);

// One table into cells (rows x cols, row-major) for row totals rowtot and
// column totals coltot (rows >= 1, cols >= 1, both summing to the same
// total, below 2^50; each column's at most 2^31 - 1, so that every cell
// fits), from the (rows - 1)(cols - 1) uniforms u (hyperuniforms(), cell
// by cell in row-major order); colrem is scratch of cols entries.
void patefield(const int64_t* rowtot, int32_t rows, const int64_t* coltot,
               int32_t cols, const double* u, int64_t* colrem, int32_t* cells);

// The uniforms a table takes.
uint64_t patefielduniforms(int32_t rows, int32_t cols);

#endif  // MCSPECTRA_STATS_TABLES_PATEFIELD_H_
