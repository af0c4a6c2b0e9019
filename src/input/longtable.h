// A long ("tidy") table, the layout R and pandas users keep: one line a
// pair of a sample and a category, with its count. Its text is read as a
// labelled table's (input/tabletext.h); its first line is a header naming
// the three columns, `sample`, `category` and `count` (names matched
// without regard to case), or the columns --long S,C,N names (a header
// name, matched without regard to case, or a column number from 1). Other
// columns are ignored.
//
// It is turned into the wide table a labelled table gives (input/labelled.h):
// a spectrum a sample and a category a line, both in the order of their
// first line; a pair not given is 0. A pair given twice is a fault naming
// both lines; a count is a whole number from 0 to 2^31 - 1, and so is each
// sample's total. --columns picks samples by name or number (from 1, in
// the order of their first line). Categories without mutants in the
// samples chosen are left out and listed.
#ifndef MCSPECTRA_INPUT_LONGTABLE_H_
#define MCSPECTRA_INPUT_LONGTABLE_H_

#include <string>

#include "core/status.h"
#include "input/labelled.h"

// Reads the long table held in bytes; names is the --long value ("S,C,N")
// or null, columns the --columns value or null. Faults as parselabelled's:
// kStatusData with the line and field, kStatusUsage for names or columns
// that do not fit the file. With emptysamples a sample may hold no mutants
// (for --groups, whose sample sheet judges its group).
bool parselong(const std::string& bytes, const char* names, const char* columns,
               labelled* out, status* err, bool emptysamples = false);

#endif  // MCSPECTRA_INPUT_LONGTABLE_H_
