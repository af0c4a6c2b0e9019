// One comparison run from the data file to the result screen: the frame
// that owns the run's storage and calls the phases in their order. Returns
// 0 after the result screen, or the code of the first failure (the caller
// shows its message). Called once a process.
#ifndef MCSPECTRA_RUN_MONTAB_H_
#define MCSPECTRA_RUN_MONTAB_H_

#include <cstdint>

int16_t montab(int16_t nSpectraType);

struct Run;

// The seeding phase: the generator seeded from the tick clock, and the
// seed shown.
void seedrun(Run* r);

// The whole program behind main(): the spectra type from the first
// argument, the run, and the alert and message of a failure. Returns the
// exit status.
int mcspectra(int argc, const char* const* argv);

// 1 for "PositionAndType", 2 for "Position" (any letter case), else 0.
int16_t spectratype(const char* word);

#endif  // MCSPECTRA_RUN_MONTAB_H_
