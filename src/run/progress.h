// Batch mode's progress lines on standard error, shown only when standard
// error is a terminal: one line updated in place about every quarter of a
// second and erased at the end, for the Monte Carlo's iterations and for
// the exact p value's time. (The prompt's own progress, a line every 25
// passes on the screen, is the dialogue's: run/montab.cpp.)
#ifndef MCSPECTRA_RUN_PROGRESS_H_
#define MCSPECTRA_RUN_PROGRESS_H_

#include <cstdint>

// The Monte Carlo's line: passed to montecarlo() with onbatchpass.
struct batchprogress {
  uint32_t all;   // iterations asked for
  int32_t start;  // tick of the first pass
  int32_t last;   // tick of the last update
  bool shown;
};
void onbatchpass(void* ctx, uint32_t m);

// The exact p value's clock, from the monotonic ticks, with its line:
// exactnow() is the clock passed to exactp(), exactbounds() its progress.
struct exactclockctx {
  int32_t start;  // tick of the start
  int32_t last;   // tick of the last update
  double limit;
  bool show, shown;
  double lower, upper;  // the bounds found so far
};
double exactnow(void* ctx);
void exactbounds(void* ctx, double seconds, double lower, double upper);

// Erases a line that was shown.
void endprogress(bool shown);

#endif  // MCSPECTRA_RUN_PROGRESS_H_
