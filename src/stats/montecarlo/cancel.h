// A run's stop asked from outside: a package over the engine (src/engine)
// whose user pressed Ctrl-C asks it from another thread, and the Monte
// Carlo loops look at it between tables (the serial loops at every table,
// the block scheduler's workers at every call of their engine, some 64
// tables), so that a long run ends within a fraction of a second. What such a
// run leaves (its count, the generator) is to be thrown away. The program
// itself never asks: Ctrl-C ends its process.
#ifndef MCSPECTRA_STATS_MONTECARLO_CANCEL_H_
#define MCSPECTRA_STATS_MONTECARLO_CANCEL_H_

// Asks the loops running now, and those started later, to stop, from any
// thread, until clearcancel().
void askcancel();
void clearcancel();

// Whether a stop was asked: cheap enough for every table.
bool cancelasked();

#endif  // MCSPECTRA_STATS_MONTECARLO_CANCEL_H_
