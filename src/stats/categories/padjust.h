// p values adjusted for testing many categories at once, as R's p.adjust
// makes them: each adjusted value at least its own p value, monotone in
// the p values' order, at most 1.
//
// Holm's step-down adjustment controls the family-wise error rate (the
// chance of calling any category different when none is) under any
// dependence: with p's sorted ascending, p~(k) = max over l <= k of
// min(1, (n - l + 1) p(l)). Benjamini and Hochberg's step-up adjustment
// controls the false discovery rate (the expected share of false calls
// among the calls) for independent or positively dependent tests: p~(k) =
// min over l >= k of min(1, n / l p(l)).
//
// Inputs are p values in [0, 1]; equal p values get equal adjusted ones.
// The products are in long double, rounded once to double.
#ifndef MCSPECTRA_STATS_CATEGORIES_PADJUST_H_
#define MCSPECTRA_STATS_CATEGORIES_PADJUST_H_

#include <cstdint>

// Holm's adjustment of p[0..n-1] into out (which may be p itself).
void padjustholm(const double* p, int32_t n, double* out);

// Benjamini and Hochberg's adjustment of p[0..n-1] into out (which may be
// p itself).
void padjustbh(const double* p, int32_t n, double* out);

#endif  // MCSPECTRA_STATS_CATEGORIES_PADJUST_H_
