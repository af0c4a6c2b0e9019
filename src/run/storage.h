// The run's working storage: three rows x cols matrices (itab, y, e), then
// eight zero-filled vectors, allocated once the rows are counted and
// released by the result screen, in the same order.
#ifndef MCSPECTRA_RUN_STORAGE_H_
#define MCSPECTRA_RUN_STORAGE_H_

#include <cstdint>

struct Run;

// A matrix that cannot be had ends the process (its own message); a vector
// only sets loMem, so all eight are attempted. Returns 1 when any vector
// failed, else 0.
int16_t allocstorage(Run* r);

void freestorage(Run* r);

#endif  // MCSPECTRA_RUN_STORAGE_H_
