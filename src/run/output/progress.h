// Batch mode's progress lines on standard error, shown only when standard
// error is a terminal: one line updated in place about every quarter of a
// second and erased at the end, for the Monte Carlo's iterations, for the
// exact p value's time, for the categories' exact tests and for the making
// of the report. The line is cut to the terminal's width (asked at each
// update, so a resized window counts), and a terminal that takes no escape
// sequences has it erased by blanks. A signal that ends the run (Ctrl-C)
// erases it as well (Platform::errinplace), so that the shell's prompt
// starts on a clean line. (The prompt's own progress, a line every 25
// passes on the screen, is the dialogue's: run/prompt.cpp.)
#ifndef MCSPECTRA_RUN_OUTPUT_PROGRESS_H_
#define MCSPECTRA_RUN_OUTPUT_PROGRESS_H_

#include <cstdint>

// The Monte Carlo's line: onbatchpass() is the pass callback the drivers
// (mcparallel(), widemcjobs()) are given, with this as its context.
struct batchprogress {
  uint32_t all;   // iterations asked for
  int32_t start;  // tick of the first pass
  int32_t last;   // tick of the last update
  bool shown;
};
void onbatchpass(void* ctx, uint32_t m);

// The exact p value's clock, in monotonic seconds, with its line:
// exactnow() is the clock passed to exactp(), exactbounds() its progress.
struct exactclockctx {
  double start;  // monotonic seconds at the start
  double last;   // and at the last update
  double limit;
  bool show, shown;
  double lower, upper;  // the bounds found so far
};
double exactnow(void* ctx);
void exactbounds(void* ctx, double seconds, double lower, double upper);

// The report's line while its page is made: onreportwork() is told the
// share of the page done (htmlreport.cpp), and shows it once a quarter of
// a second has passed since the start or the last update.
struct reportprogress {
  double start;  // monotonic seconds at the start
  double last;   // and at the last update
  bool shown;
};
void onreportwork(void* ctx, double done);

// The categories' exact tests: the line once they have taken a second,
// updated about every quarter of a second as tests end. oncatdone() is
// called by one thread, with the count of tests done.
struct catprogress {
  double start, last;  // monotonic seconds at the start, at the last update
  int32_t all;         // tests to make
  bool show, shown;
};
void oncatdone(catprogress* p, int32_t done);

// Erases a line that was shown.
void endprogress(bool shown);

#endif  // MCSPECTRA_RUN_OUTPUT_PROGRESS_H_
