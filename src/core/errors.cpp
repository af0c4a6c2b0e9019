/*
 * Holds the failure texts in a table indexed by code and sounds the two-tone alert through the
 * platform layer.
 */
#include "core/errors.h"

#include "platform/platform.h"

// The order must follow the E_ constants. The two literals in parentheses join into one entry,
// that of E_BADCHAR (11), which leaves E_ODD (12) the last.
const char* const ptrError[13] = {
    "Junk",
    "Not enough memory to complete operation!!",
    "A row has all zeros, not allowed.",
    "A row has a value of less than 1, not allowed.",
    "A column has a value of less than 1, not allowed.",
    "A row has a value of less than 1 (nrowt[i]), not allowed.",
    "A column has a value of less than 1 (ncolt[0]), not allowed.",
    "A column has a value of less than 1 (ncolt[j]), not allowed.",
    "Too many samples in spectra.",
    "Input data file not found.",
    "Premature end of file encountered, check for extra tabs in file.",
    ("Wrong characters in input data file (check for A-Z, periods, commas, "
     "etc.)."),
    "Odd number of integers in input file.  Not good.",
};

void alert() {
  plat()->tone(110, 500);
  plat()->delay(50);
  plat()->tone(30, 700);
}
