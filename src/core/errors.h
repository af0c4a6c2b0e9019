// The message of each failure code and the alert that precedes a message.
// montab returns a code; main alone turns it into words.
#ifndef MCSPECTRA_CORE_ERRORS_H_
#define MCSPECTRA_CORE_ERRORS_H_

#include "core/errcodes.h"

// Message of each code, indexed by the code; entry 0 is never shown.
extern const char* const ptrError[13];

// Two tones on the speaker: 110 Hz for 500 ms, a 50 ms pause, 30 Hz for
// 700 ms.
void alert();

#endif  // MCSPECTRA_CORE_ERRORS_H_
