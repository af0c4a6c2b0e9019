// Batch mode's result as text on standard output: the lines of the
// result screen (run/report.h), without the clear and without the key.
#ifndef MCSPECTRA_RUN_TEXTOUT_H_
#define MCSPECTRA_RUN_TEXTOUT_H_

struct result;

void textresult(const result& res);

#endif  // MCSPECTRA_RUN_TEXTOUT_H_
