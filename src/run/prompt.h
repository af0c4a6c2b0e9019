// The prompt's dialogue: one comparison run from the data file to the
// result screen, as the program has always run it. The frame owns the
// run's storage and calls the phases (run/phases.h) in their order, asking
// for the count of iterations and showing a line every 25 passes. Returns
// 0 after the result screen, or the code of the first failure (the caller
// shows its message). Called once a process.
#ifndef MCSPECTRA_RUN_PROMPT_H_
#define MCSPECTRA_RUN_PROMPT_H_

#include <cstdint>

struct runopts;

// With opts null the run is the one the program makes with no option: the
// data file in the current folder, the clock's seed. Otherwise the file,
// the seed and the exact p value of the options (no -n: the prompt asks).
int16_t montab(int16_t nSpectraType, const runopts* opts = nullptr);

#endif  // MCSPECTRA_RUN_PROMPT_H_
