// The prompt's result screen: clears the screen, shows the p value with
// its limits, the number of iterations and the time they took, waits for a
// key, then releases the run's storage. Returns 0, the code of a
// successful run. (Batch mode prints its result through run/output/result.h.)
// A note on how the data file was read (its lines not holding one pair
// each), when not empty, stands before the probability.
#ifndef MCSPECTRA_RUN_PROMPTSCREEN_H_
#define MCSPECTRA_RUN_PROMPTSCREEN_H_

#include <cstdint>
#include <string>

struct Run;

struct runopts;

// The screen shows the run's result record (run/phases.h's
// classicresult()).
int16_t report(Run* r, const runopts* o = nullptr,
               const std::string& shape = std::string());

// (The clock's arithmetic, elapsedticks() and elapsedseconds(), is
// core/ticks.h's.)

#endif  // MCSPECTRA_RUN_PROMPTSCREEN_H_
