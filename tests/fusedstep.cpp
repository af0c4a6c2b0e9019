/*
 * Runs one correction step per call, taking and returning plain doubles.
 */
#include "fusedstep.h"

#include "stats/rng/ranlag.h"

#if defined(__FMA__)
// Set by this unit's compile flags, not the caller's.
bool fusedbuilt() { return true; }
#else
bool fusedbuilt() { return false; }
#endif

double fusedfirst(double cd, double cm) {
  return rd(amlagfirst_(rr(cd), rr(cm)));
}

double fusedstep(double c, double cd, double cm) {
  return rd(cstep(rr(c), rr(cd), rr(cm)));
}
