// The whole program behind main(): the options and the spectra type from
// the command line, the run (the prompt's dialogue or batch mode), and the
// ending of a failure (at the prompt the alert and the message; in batch
// mode a line on standard error, and the JSON object when asked for).
#ifndef MCSPECTRA_RUN_ENTRY_H_
#define MCSPECTRA_RUN_ENTRY_H_

#include <cstdint>

// Returns the exit status: 0, the failure's code, or 64 for a usage error.
int mcspectra(int argc, const char* const* argv);

// 1 for "PositionAndType", 2 for "Position" (any letter case), else 0.
int16_t spectratype(const char* word);

#endif  // MCSPECTRA_RUN_ENTRY_H_
