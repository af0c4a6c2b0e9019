// Batch mode (-n): one comparison run without a question, from the file
// to the result on standard output in the format asked for. The file is a
// classic data file, run through the same phases as the prompt's dialogue
// (run/phases.h), or a labelled table (input/labelled.h): two spectra of
// at most 1000 mutants take the classic phases too, with the same random
// tables, others the wide tables' Monte Carlo. Its progress line is on
// standard error (run/output/progress.h); the result record
// (run/output/result.h) is printed by the output formats.
#ifndef MCSPECTRA_RUN_BATCH_H_
#define MCSPECTRA_RUN_BATCH_H_

#include <cstdint>
#include <string>

#include "core/status.h"

struct runopts;

// Returns 0, or the code of the first classic failure (the caller reports
// it), or a failure of batch mode's own with *fail set to it (its exit
// status, its message and its place in the file).
int batchrun(int16_t nSpectraType, const runopts* o, status* fail);

#endif  // MCSPECTRA_RUN_BATCH_H_
