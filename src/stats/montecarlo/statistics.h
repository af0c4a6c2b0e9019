// The statistics beside Pearson's X^2 that may order the random tables
// (--statistic), each a record of stats/montecarlo/statistic.h. Any of them
// gives a valid Monte Carlo p value under fixed margins: the random tables
// are the same, only what counts as "at least as extreme" changes.
//
// - G, the likelihood-ratio statistic: 2 sum over cells of O ln(O / E),
//   a cell of O = 0 adding 0. Classic tables: each cell's term, 2 k
//   ln(k / e) in long double, added to a double sum cell by cell (column
//   by column), rounded after each; the fast path looks the terms up, laid
//   out once (the same long doubles, so the same bits). Tables of any
//   size: each cell's 2 k (ln k - ln E) summed row by row in long double,
//   rounded at the end, ln E laid out by widebuild(); the fast path looks
//   ln k up for counts below 4096 (again the same long doubles).
// - The cosine distance 1 - a.b / (|a| |b|) between the count vectors of
//   the two spectra; for more than two, the mean of the distances of
//   every pair of spectra. The sums a.b, |a|^2, |b|^2 are whole numbers,
//   exact in int64 (a column's sum of squares is at most the square of its
//   total, below 2^62), so any order of adding gives the same value; the
//   distance is then taken in long double and rounded to double.
//
// Both count a random table whose value is at least x2min, the observed
// value less 1e-9 of its size, as Pearson's does.
#ifndef MCSPECTRA_STATS_MONTECARLO_STATISTICS_H_
#define MCSPECTRA_STATS_MONTECARLO_STATISTICS_H_

#include <cstdint>

#include "stats/montecarlo/statistic.h"

extern const mcstatistic kLikelihood;  // G
extern const mcstatistic kCosine;      // the cosine distance

// The statistic --statistic names: "chisq" (kPearson), "g" or "cosine";
// null for any other name.
const mcstatistic* statisticnamed(const char* name);

// The name --statistic takes for s ("chisq" for Pearson's and for null).
const char* statistickey(const mcstatistic* s);

// The cosine distance of two count vectors from their sums a.b, |a|^2
// and |b|^2 (whole numbers, held exactly); 0 when either is all zeros.
double cosinedistance(long double dot, long double aa, long double bb);

#endif  // MCSPECTRA_STATS_MONTECARLO_STATISTICS_H_
