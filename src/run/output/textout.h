// Batch mode's result as text on standard output: the lines of the
// result screen (run/promptscreen.h) without what belongs to a screen (the
// clear, the key, the advice to write the p value down, trailing blanks),
// the time as the clock can tell it, and a line of advice when the count
// alone cannot settle the question.
#ifndef MCSPECTRA_RUN_OUTPUT_TEXTOUT_H_
#define MCSPECTRA_RUN_OUTPUT_TEXTOUT_H_

#include <cstdint>

struct result;

void textresult(const result& res);

// The disclaimer and the spectra type's banner (1 position and type, 2
// position, else none) that open a result: as the prompt's screen shows
// them (screen: with the blanks two of its lines end in) or as batch
// mode's text.
void textbanners(int16_t spectratype, bool screen);

// The lines that follow the probability, on the screen and in the text:
// its 95% limits (when it is neither 0 nor 1) and the exact p value.
void textlimits(const result& res);

#endif  // MCSPECTRA_RUN_OUTPUT_TEXTOUT_H_
