// The phases of a comparison run, in their order, shared by the prompt's
// dialogue (run/prompt.h) and by batch mode (run/batch.h): the first
// reading of the data file with the storage, the seeding, the second
// reading with the observed statistic, and the exact p value. The Monte
// Carlo itself is stats/montecarlo/montecarlo.h, called by each frame with its own
// progress lines. Each returns 0 or the code of the failure.
#ifndef MCSPECTRA_RUN_PHASES_H_
#define MCSPECTRA_RUN_PHASES_H_

#include <cstdint>

struct Run;
struct runopts;

// The run's storage, cleared, for a run of that spectra type: one a
// process (it lives outside the stack, its tables being large).
Run* freshrun(int16_t nSpectraType);

// First reading of the file (its characters and count of integers), then
// the run's storage for that many rows.
int16_t readtable(Run* r, const char* file);

// The generator seeded from the tick clock (or the seed of -s), and the
// seed shown (not with JSON, whose object holds it).
void seedrun(Run* r, const runopts* o = nullptr);

// The same for a run without the classic storage; returns the seed.
int32_t seedgenerator(const runopts* o);

// Second reading into the observed table, then its totals, expected counts
// and statistic.
int16_t observetable(Run* r);

// The exact p value of the observed table, after the Monte Carlo, within
// the time of --exact-seconds; a progress line on standard error when that
// is a terminal.
int16_t exactphase(Run* r, const runopts* o);

#endif  // MCSPECTRA_RUN_PHASES_H_
