// The natural logarithm and the exponential in plain double arithmetic
// (additions, multiplications, divisions, frexp and ldexp, each rounded
// as IEEE 754 has it), so that they give the same bits on every platform
// and with every C library: the hypergeometric sampler's probabilities
// decide which table is drawn, and a run must draw the same tables from
// the same seed wherever it runs. Both are within a few units in the last
// place of the true values; neither is correctly rounded.
#ifndef MCSPECTRA_STATS_XMATH_H_
#define MCSPECTRA_STATS_XMATH_H_

// ln y for a finite y > 0.
double xlog(double y);

// e^x: 0 below -745.2, infinity above 709.78.
double xexp(double x);

#endif  // MCSPECTRA_STATS_XMATH_H_
