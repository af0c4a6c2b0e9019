// The clock's arithmetic: ticks of 18.2 a second since midnight, the
// clock the result shows the iterations' time by.
#ifndef MCSPECTRA_CORE_TICKS_H_
#define MCSPECTRA_CORE_TICKS_H_

#include <cstdint>

// Ticks from tick time1 to tick time2, which the screen shows in seconds
// and minutes: a run that crosses midnight gets the day's ticks added
// back.
int32_t elapsedticks(int32_t time1, int32_t time2);

// Those ticks in seconds, as the screen shows them before rounding.
double elapsedseconds(int32_t time1, int32_t time2);

#endif  // MCSPECTRA_CORE_TICKS_H_
