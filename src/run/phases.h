// The phases of a comparison run, in their order, shared by the prompt's
// dialogue (run/prompt.h) and by batch mode (run/batch.h): the first
// reading of the data file with the storage, the seeding, the second
// reading with the observed statistic, the p value and the exact p value
// after the passes, and the result record. The passes themselves are the
// Monte Carlo drivers' (stats/montecarlo/mcparallel.h), called by each
// frame with its own progress lines. Each returns 0 or the code of the
// failure.
#ifndef MCSPECTRA_RUN_PHASES_H_
#define MCSPECTRA_RUN_PHASES_H_

#include <cstdint>

struct Run;
struct result;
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

// Once the passes are done: the p value and its limits, and with --exact
// the exact p value. Returns 0 or the exact phase's failure code.
int16_t afterpasses(Run* r, const runopts* o);

// The result record of a classic run, as both frames show it (batch mode
// adds what it alone knows: the file, the spectra, the categories).
void classicresult(const Run* r, const runopts* o, result* res);

#endif  // MCSPECTRA_RUN_PHASES_H_
