// One comparison run from the data file to the result screen: the frame
// that owns the run's storage and calls the phases in their order. Returns
// 0 after the result screen, or the code of the first failure (the caller
// shows its message). Called once a process.
#ifndef MCSPECTRA_RUN_MONTAB_H_
#define MCSPECTRA_RUN_MONTAB_H_

#include <cstdint>

struct runopts;

// With opts null the run is the one the program makes with no option: the
// data file in the current folder, the prompt, the clock's seed.
int16_t montab(int16_t nSpectraType, const runopts* opts = nullptr);

struct Run;

// The seeding phase: the generator seeded from the tick clock (or the seed
// of -s), and the seed shown (not with JSON, whose object holds it).
void seedrun(Run* r, const runopts* o = nullptr);

// The whole program behind main(): the options and the spectra type from
// the command line, the run, and the report of a failure (at the prompt the
// alert and the message; in batch mode a line on standard error). Returns
// the exit status: 0, the failure's code, or 64 for a usage error.
int mcspectra(int argc, const char* const* argv);

// 1 for "PositionAndType", 2 for "Position" (any letter case), else 0.
int16_t spectratype(const char* word);

#endif  // MCSPECTRA_RUN_MONTAB_H_
