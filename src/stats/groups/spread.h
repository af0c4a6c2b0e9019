// How much the samples of each group differ among themselves: the
// heterogeneity beside the group test (stats/groups/groups.h).
//
// For each group, the chi-square test of its samples against each other
// (the table of categories x the group's samples, tested by the Monte
// Carlo of tables of any size, stats/montecarlo/widejobs.h), and the
// Dirichlet-multinomial overdispersion of its samples estimated by the
// method of moments. When the samples of a group differ more than their
// mutations would, the pooled test, which counts every mutation as an
// independent draw, gives p values that are too small.
//
// The seeds: group g's random tables come from the generator seeded with
// groupseed(seed, g) = (seed + 1000003 (g + 1)) mod (kSeedMax + 1), seed
// the run's, so that -s repeats them and no group's stream is the run's
// (for fewer than 942 groups the seeds are distinct from each other and
// from the run's).
#ifndef MCSPECTRA_STATS_GROUPS_SPREAD_H_
#define MCSPECTRA_STATS_GROUPS_SPREAD_H_

#include <cstdint>
#include <vector>

#include "stats/groups/groups.h"

struct groupspread {
  int32_t samples;      // the group's samples that hold mutants
  int32_t rows;         // the categories they hold mutants in
  uint64_t count;       // random tables at least as extreme
  uint64_t iterations;  // random tables drawn (0: not tested)
  double x2;            // the observed chi-square of the group's table
  double p;             // count / iterations; NaN when not tested (fewer
                        // than two samples or categories with mutants, or
                        // no iteration)
  double dispersion;    // the overdispersion theta; NaN with fewer than
                        // two samples with mutants or one mutant each
  double calphaz;       // the C(alpha) test of the multinomial (below)
  double calphap;       // and its p value; both NaN when not defined
};

// The C(alpha) test of the multinomial against the Dirichlet-multinomial
// (Tarone's for the binomial, as Paul, Liang and Self extend it to many
// categories): the score test of no overdispersion, whose statistic needs
// no fit. With x_jk sample j's count in category k, n_j its mutants, X_k
// the category's, N all, and p_k = X_k / N over the K categories with
// mutants, the statistic is
//   T = sum_k sum_j x_jk (x_jk - 1) / p_k,
// larger the more the samples vary. Tarone standardizes it as
// (T - sum_j n_j (n_j - 1)) / sqrt(2 (K - 1) sum_j n_j (n_j - 1)), the
// moments with the shares known; with them estimated its mean lies near
// -sqrt((K - 1) / (2 J)) standard deviations below 0 (J samples): -4 for
// 3 samples over 96 contexts, where the test could never reject. Here T
// is standardized by its exact mean and variance given the table's
// margins (the multinomial samples' table with its margins fixed is the
// multiple hypergeometric, whose falling-factorial moments give them in
// sums over the samples and the categories), Z = (T - E T) / sqrt(Var T),
// and the p value is the normal's upper tail at Z (overdispersion is
// one-sided). counts is rows x samples (counts[i * samples + j]). False,
// with NaN, when K < 2, no sample has two mutants or the margins leave T
// one value.
bool calphatest(const int64_t* counts, int32_t rows, int32_t samples, double* z,
                double* p);

// Group g's seed from the run's seed (see above).
int32_t groupseed(int32_t seed, int32_t g);

// The Dirichlet-multinomial overdispersion theta (the intra-class
// correlation, 1 / (1 + the Dirichlet's concentration)) of samples
// (counts rows x samples, counts[i * samples + j]) by the method of
// moments (Weir and Hill's estimator): with n_j sample j's mutants, N
// their sum, J the samples with mutants, p_ij = x_ij / n_j and pi_i =
// sum_j x_ij / N,
//   MSP = 1/(J - 1) sum_j n_j sum_i (p_ij - pi_i)^2
//   MSG = 1/(N - J) sum_j n_j sum_i p_ij (1 - p_ij)
//   n_c = (N - sum_j n_j^2 / N) / (J - 1)
//   theta = (MSP - MSG) / (MSP + (n_c - 1) MSG).
// Near 0 for multinomial samples (it may fall a little below 0 by
// chance), larger the more the samples differ; samples without mutants are
// left out. NaN when J < 2 or N = J.
double dmdispersion(const int64_t* counts, int32_t rows, int32_t samples);

// The most random tables a group's test draws: its p value serves to tell
// whether the samples differ at 0.05, where 10^4 tables put its standard
// error at 0.0022, and a group of many samples over many categories costs
// much per table (30 samples over 96 contexts: about 0.3 ms by Patefield's
// algorithm), so that -n 10^6 would spend minutes on this alone.
constexpr uint64_t kSpreadTables = 10000;

// Every group's heterogeneity, in the groups' order: min(iterations,
// kSpreadTables) random tables a group, drawn on jobs workers (the same
// answer for every jobs). Leaves the generator seeded for the last group
// tested.
void groupspreads(const groupdesign& d, int32_t seed, uint64_t iterations,
                  int jobs, std::vector<groupspread>* out);

#endif  // MCSPECTRA_STATS_GROUPS_SPREAD_H_
