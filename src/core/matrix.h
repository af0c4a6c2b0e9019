// Two-dimensional tables of the run: row by col matrices of the program's
// ints (16-bit) or doubles, indexed a[i][j].
//
// A matrix is two zero-filled blocks: the elements, row after row, and a
// vector of row pointers into them; the handle is the row-pointer vector and
// its first entry is the start of the elements. When either block cannot be
// had (a matrix with no rows or no columns included) the routine prints its
// message and ends the process with exit status 1.
#ifndef MCSPECTRA_CORE_MATRIX_H_
#define MCSPECTRA_CORE_MATRIX_H_

#include <cstdint>

int16_t** idim2int(int16_t row, int16_t col);
double** idim2double(int16_t row, int16_t col);

// From this call on (on = true), a matrix that cannot be had throws
// std::bad_alloc instead of ending the process: batch mode reports it as
// the lack of memory it is, with its own ending (and the JSON object).
void idim2throw(bool on);

// Release the element block pa[0], then the row-pointer vector pa.
void ifree2int(int16_t** pa);
void ifree2double(double** pa);

#endif  // MCSPECTRA_CORE_MATRIX_H_
