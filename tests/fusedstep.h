// The FMA drawing's steps of the correction term, compiled for FMA in a
// unit of their own (fusedstep.cpp) so that the test calling them is built
// for any x86-64. All values are times 2^63, as a pass holds them.
#ifndef MCSPECTRA_TESTS_FUSEDSTEP_H_
#define MCSPECTRA_TESTS_FUSEDSTEP_H_

// False in a build where the compiler does not know FMA.
bool fusedbuilt();
// A pass's first correction term, from raset1_.c (amlagfirst_).
double fusedfirst(double cd, double cm);
// The next correction term after c (cstep).
double fusedstep(double c, double cd, double cm);

#endif  // MCSPECTRA_TESTS_FUSEDSTEP_H_
