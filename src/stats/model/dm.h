// A model of how samples vary: each sample i of group g is
// Dirichlet-multinomial, its counts x_i over the categories, total n_i
// fixed as observed, drawn as DM(n_i, theta_g * p_g), with p_g the group's
// mean spectrum and theta_g > 0 its precision (rho_g = 1 / (1 + theta_g)
// the overdispersion; theta_g = +inf the multinomial, no overdispersion).
//
// The test asks whether the groups share one mean spectrum: the null
// fits one p and a theta for each group, the alternative a p and a theta
// for each group; the statistic is 2 (l_alt - l_null) at the
// maximum-likelihood estimates. Its p value is a parametric bootstrap:
// every sample redrawn as DM(n_i, theta_g * q), the statistic refitted on
// each table, with q the null's mean shrunk toward the uniform spectrum
// (see dmbootmean below for why). The chi-square with (G - 1)(K - 1)
// degrees of freedom is given beside it as an approximation.
//
// The fit is maximum likelihood, started from the method of moments (or
// from a null's fit, for the alternative; see dmfitdesign):
// each group's precision by Newton steps on log theta with step halving,
// each mean by the fixed-point iteration p_k <- p_k D_k / sum_j p_j D_j
// (D_k the derivative of the log-likelihood in alpha_k, Minka's for the
// Polya), its step halved while it does not raise the likelihood, in
// turn until the log-likelihood changes by at most kDmTolerance of itself
// from one round to the next. A precision that runs past kDmThetaMax and
// whose likelihood is no higher than the multinomial's is the multinomial
// limit, theta = +inf, a converged fit (as is one still rising past
// kDmThetaFar, where l's approach to the limit is below its rounding).
// Categories without mutants in the design are left out before anything is
// fitted.
#ifndef MCSPECTRA_STATS_MODEL_DM_H_
#define MCSPECTRA_STATS_MODEL_DM_H_

#include <cmath>
#include <cstdint>
#include <vector>

#include "stats/groups/groups.h"

constexpr double kDmTolerance = 1e-12;  // relative change of l: converged
constexpr int32_t kDmRounds = 5000;     // the most rounds a fit may take
constexpr double kDmThetaMax = 1e12;    // past it, the multinomial limit
constexpr double kDmThetaMin = 1e-6;
constexpr double kDmThetaFar = 1e8;  // past it, a rising l: the limit too

// The most bootstrap tables a test draws: each refits both models, some
// milliseconds a table over many categories (1536 categories of 10
// samples: about 15 ms of a processor), so that -n 10^7 would run for
// hours; 99999 tables resolve p to 10^-5, (count + 1) / (tables + 1).
constexpr uint64_t kDmMaxTables = 99999;

// lgamma(theta p + x) - lgamma(theta p) - x log theta, that is the sum of
// log(p + j / theta) for j from 0 to x - 1: summed so for x up to 64 (to
// the last digits), by Stirling's series of the difference past it when
// theta p >= 30, by lgamma otherwise; x log p at theta = +inf.
double dmlgshift(double p, double theta, int64_t x);

// The log-likelihood of one sample, its counts x[i * stride] for i from 0
// to rows - 1, under DM(n, theta p) (the multinomial coefficient
// included; theta = +inf gives the multinomial's).
double dmloglik(const int64_t* x, int32_t stride, int32_t rows, const double* p,
                double theta);

// A fit of the design. Its categories are those with mutants in the
// design (used[], in the design's order); p holds a mean spectrum over
// them for each of `means` means: 1 under the null, one per group under
// the alternative (p[m * categories + k]).
struct dmfit {
  int32_t categories = 0, means = 0;
  std::vector<int32_t> used;  // the design's row of each category
  std::vector<double> p;      // means x categories
  std::vector<double> theta;  // per group; +inf: the multinomial limit
  double loglik = 0;          // at the estimates
  int32_t rounds = 0;         // those taken
  bool converged = false;     // l settled within kDmRounds
};

// The maximum-likelihood fit, shared (one mean: the null) or not (a mean
// per group: the alternative), in at most `rounds` rounds, started from
// the method of moments or, given a null's fit of the same design, from
// it (every group's mean the null's): every step raising l, the
// alternative so started ends at least as likely as the null. False when
// the design breaks its contract (stats/groups/groups.h) or has no
// mutants.
bool dmfitdesign(const groupdesign& d, bool shared, dmfit* out,
                 const dmfit* from = nullptr, int32_t rounds = kDmRounds);

// The bootstrap's null mean over every row of the design, those left out
// of the fit included: q = (1 - lambda) p + lambda u, the null's mean
// (0 on rows without mutants) shrunk toward the uniform u, with lambda the
// smallest in [0, 1] at which tables drawn from q under the null's
// precisions are expected to have mutants in as many rows as the design
// has (found by bisection; each row's chance of being empty is the
// beta-binomial's chance of 0 in every sample). The plain ML null puts no
// weight on rows that happen to be empty, and the samples, far sparser
// than their mean, leave many empty: its tables then spread over fewer
// categories than the data could, their statistic is smaller and the test
// rejects too often. The rows must therefore include the categories that
// could have had mutants and have none (dmtestrun's `possible`). When
// every row holds mutants no lambda is expected to fill them all; the aim
// is then half a row short of it, which the ML null nearly always meets
// (lambda 0) where the data are dense. Returns lambda. The size this
// reaches is measured in tests/dmmodel_test.cpp and README.md.
double dmbootmean(const groupdesign& d, const dmfit& null,
                  std::vector<double>* q);

// A category's figures under the alternative. Its Wald z for group g:
// the group's share against the other groups' pooled, each group's share
// weighed by its effective count of mutants m_h = sum over its samples of
// n_i / (1 + (n_i - 1) rho_h) (the mutants a sample's share is worth once
// its samples vary: n_i at the multinomial, toward 1 as rho_h nears 1),
//   z_g = (p_g - r_g) / sqrt(p_g (1 - p_g) / m_g
//                            + sum_(h != g) m_h p_h (1 - p_h) / M_g^2)
// with M_g = sum_(h != g) m_h and r_g = sum_(h != g) m_h p_h / M_g: for
// two groups the first's z is (p_1 - p_2) / sqrt(V_1 + V_2), V_h =
// p_h (1 - p_h) / m_h, the second's its negative. The category's
// statistic is the largest |z_g|; its max-T p value counts the bootstrap
// tables whose largest statistic over their categories reaches it (less
// 1e-9 of it), (count + 1) / (tables + 1), adjusted family-wise over all
// the categories.
struct dmcategory {
  std::vector<double> share;   // per group, the alternative's mean share
  std::vector<double> z;       // per group; NaN for a group without mutants
  double stat = std::nan("");  // the largest |z|; NaN without mutants
  uint64_t count = 0;          // bootstrap tables reaching it
  double p = std::nan("");     // (count + 1) / (bootstrap + 1)
};

// Every row's figures (count 0 and p NaN, for the caller), over the design's
// rows: a row without mutants has shares 0 and no z.
void dmwald(const groupdesign& d, const dmfit& alt,
            std::vector<dmcategory>* out);

// The largest statistic of the categories (0 when none has one).
double dmmaxwald(const std::vector<dmcategory>& cats);

// The test. The bootstrap draws its tables on `jobs` threads; table b is
// drawn from the generator seeded with dmtableseed(seed, b), so the
// result is the same for every count of threads.
struct dmtest {
  dmfit null, alt;
  double lrt = 0;          // 2 (alt.loglik - null.loglik), at least 0
  int64_t df = 0;          // (G - 1)(K - 1)
  double pchisq = 0;       // the chi-square approximation's p value
  double shrink = 0;       // the bootstrap mean's lambda (dmbootmean)
  uint64_t bootstrap = 0;  // tables drawn
  uint64_t count = 0;      // those whose statistic reaches the observed
  uint64_t unsettled = 0;  // tables with a fit that did not converge
  double p = 0;            // count / bootstrap (NaN with no table)
  double pplusone = 0;     // (count + 1) / (bootstrap + 1), NaN too
  double cplower = 0, cpupper = 0;  // Clopper-Pearson 95% for count / B
  std::vector<dmcategory> cats;     // over the design's rows
};

// Table b's seed: the run's seed and b mixed (SplitMix64's finalizer)
// and brought into kSeedMin to kSeedMax.
int32_t dmtableseed(int32_t seed, uint64_t b);

// One table drawn under DM(n_s, theta_g q) into counts (the design's
// layout, rows x samples; q over the design's rows, theta from fit), from
// the calling thread's generator as it stands.
void dmdraw(const groupdesign& d, const dmfit& fit, const double* q,
            std::vector<int64_t>* counts);

// The statistic of a design: both fits (the alternative started from the
// null's), 2 (l_alt - l_null), at least 0 (below it only by rounding).
// False when a fit fails its contract; *settled false when a fit did not
// converge.
bool dmstatistic(const groupdesign& d, dmfit* null, dmfit* alt, double* lrt,
                 bool* settled);

// The whole test, with each category's figures, from min(bootstrap,
// kDmMaxTables) tables. The categories the
// samples could have had mutants in number `possible` (those of the data
// file, say 96 contexts, the design's rows being those with mutants):
// rows past the design's are taken as empty ones for the bootstrap's mean
// (dmbootmean), whose tables may put mutants in them; 0 or fewer than the
// design's rows: the design's. The calling thread's generator is left as
// it was. False when the design breaks its contract.
bool dmtestrun(const groupdesign& d, uint64_t bootstrap, int32_t seed, int jobs,
               dmtest* out, int32_t possible = 0);

// The upper tail of the chi-square with df degrees of freedom at x
// (the regularized incomplete gamma Q(df / 2, x / 2)).
double chisqupper(double x, double df);

#endif  // MCSPECTRA_STATS_MODEL_DM_H_
