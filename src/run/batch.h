// Batch mode (-n): one comparison run without a question, from the data
// file to the result on standard output in the format asked for. It calls
// the same phases as the prompt's dialogue (run/phases.h), with its own
// progress line on standard error (run/progress.h), and fills the result
// record (run/result.h) that the output formats print. Returns 0 or the
// code of the first failure (the caller reports it).
#ifndef MCSPECTRA_RUN_BATCH_H_
#define MCSPECTRA_RUN_BATCH_H_

#include <cstdint>

struct runopts;

int16_t batchrun(int16_t nSpectraType, const runopts* o);

#endif  // MCSPECTRA_RUN_BATCH_H_
