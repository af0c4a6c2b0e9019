// The failure codes of a comparison run. A phase that cannot go on returns
// one of these; the run frame passes it up unchanged and the entry point
// alone turns it into words (run/errors.h). The data file reader raises 2
// and 9 to 12, the table generator 3 to 8, the run's storage 1.
#ifndef MCSPECTRA_CORE_ERRCODES_H_
#define MCSPECTRA_CORE_ERRCODES_H_

#include <cstdint>

enum : int16_t {
  E_OK = 0,
  E_MEMORY = 1,     // a vector of the run storage could not be allocated
  E_ZEROROW = 2,    // a row of the data file is all zeros
  E_NOROWS = 3,     // the table has no rows
  E_NOCOLS = 4,     // the table has fewer than two columns
  E_ROWTOTAL = 5,   // a row total below 1
  E_COL0TOTAL = 6,  // the first column total below 1
  E_COLTOTAL = 7,   // a later column total below 1
  E_TOOMANY = 8,    // more mutants (or larger counts) than the program takes
  E_NOFILE = 9,     // the data file cannot be opened or read
  E_SHORT = 10,     // the data ran out while reading the table
  E_BADCHAR = 11,   // a character that has no place in the data file
  E_ODD = 12,       // an odd number of integers
};

#endif  // MCSPECTRA_CORE_ERRCODES_H_
