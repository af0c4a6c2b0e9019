// The error codes of a run, their messages, and the alert that precedes a
// message. montab returns a code; main alone turns it into words.
#ifndef MCSPECTRA_RUN_ERRORS_H_
#define MCSPECTRA_RUN_ERRORS_H_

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

// Message of each code, indexed by the code; entry 0 is never shown.
extern const char* const ptrError[13];

// Two tones on the speaker: 110 Hz for 500 ms, a 50 ms pause, 30 Hz for
// 700 ms.
void alert();

#endif  // MCSPECTRA_RUN_ERRORS_H_
