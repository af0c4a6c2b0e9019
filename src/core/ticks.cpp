/*
 * Measures the span between two readings of a clock that restarts at midnight, in ticks or
 * seconds.
 */
#include "core/ticks.h"

#include "platform/platform.h"  // kTicksPerDay

int32_t elapsedticks(int32_t time1, int32_t time2) {
  int32_t ticks = time2 - time1;
  if (ticks < 0) ticks += kTicksPerDay;
  return ticks;
}

double elapsedseconds(int32_t time1, int32_t time2) {
  return static_cast<long double>(elapsedticks(time1, time2)) / 18.2;
}
