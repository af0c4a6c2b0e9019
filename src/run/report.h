// The prompt's result screen: clears the screen, shows the p value with
// its limits, the number of iterations and the time they took, waits for a
// key, then releases the run's storage. Returns 0, the code of a
// successful run. (Batch mode prints its result through run/result.h.)
// A note on how the data file was read (its lines not holding one pair
// each), when not empty, stands before the probability.
#ifndef MCSPECTRA_RUN_REPORT_H_
#define MCSPECTRA_RUN_REPORT_H_

#include <cstdint>
#include <string>

struct Run;

int16_t report(Run* r, const std::string& shape = std::string());

// Ticks from tick time1 to tick time2, which the screen shows in seconds
// and minutes: a run that crosses midnight gets the day's ticks added
// back.
int32_t elapsedticks(int32_t time1, int32_t time2);

// Those ticks in seconds, as the screen shows them before rounding.
double elapsedseconds(int32_t time1, int32_t time2);

#endif  // MCSPECTRA_RUN_REPORT_H_
