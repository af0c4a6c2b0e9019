// The exact (Clopper-Pearson) confidence interval for a binomial
// proportion: k successes seen in n trials.
//
// The lower limit is the p at which k or more successes are as likely as
// half the interval's complement, alpha / 2; the upper limit the p at which
// k or fewer are. In the beta form, lo is the alpha/2 quantile of
// Beta(k, n - k + 1) and hi the 1 - alpha/2 quantile of Beta(k + 1, n - k);
// lo = 0 at k = 0 and hi = 1 at k = n. No normal approximation is made:
// the tails are summed by the incomplete beta's continued fraction in long
// double, with the binomial term in front of it formed by the saddle-point
// (deviance) expansion so that no factorial is formed, and each limit is
// found by Newton steps kept inside a shrinking bracket. The limits come
// out to within an ulp or so of double precision for any n a count of
// iterations can be (up to 2^32 - 1, and beyond).
#ifndef MCSPECTRA_STATS_MONTECARLO_BINOMCI_H_
#define MCSPECTRA_STATS_MONTECARLO_BINOMCI_H_

#include <cstdint>

// The interval at confidence `level` (0.95 for 95%) into *lo and *hi.
// n = 0 gives [0, 1]; k > n, or a level not strictly between 0 and 1,
// gives NaN for both.
void clopperpearson(uint64_t k, uint64_t n, double level, double* lo,
                    double* hi);

// The regularized incomplete beta function I_x(a, b) for whole a, b >= 1,
// 0 <= x <= 1, with its complement 1 - I_x(a, b) into *complement: the
// smaller of the two is computed directly (not as a difference), so both
// keep their relative precision where they matter. For whole a and b,
// I_x(a, b) is the chance of a or more successes in a + b - 1 trials of
// probability x.
long double betainc(uint64_t a, uint64_t b, long double x,
                    long double* complement);

#endif  // MCSPECTRA_STATS_MONTECARLO_BINOMCI_H_
