// The group test: samples (animals, tumours, clones) are the units. Each
// sample is a spectrum of its own and belongs to a group; the question is
// whether the groups' spectra differ by more than the samples within them.
//
// The statistic is a chi-square of a categories x groups table built from
// the samples, either of the pooled counts (each mutation weighs one) or
// of the samples' shares (each sample's spectrum as proportions, so each
// sample weighs one whatever its count of mutants). Its null distribution
// is that of the same statistic over every reassignment of the samples to
// the groups that keeps each group's size, and, with strata (pairs,
// litters, donors, batches), moves a sample only within its stratum: under
// the null that every sample's spectrum comes from one distribution
// whatever its group, each reassignment is as likely as the one observed,
// however much the samples vary among themselves.
//
// When the reassignments number at most the budget every one is counted
// and the p value is exact (a count over their number); otherwise they are
// drawn at random from the generator (stats/rng/ranmar.h), seeded by the
// caller, on the calling thread. The exact count is shared among worker
// threads in a fixed order and summed as integers, so that the answer is
// the same for every count of workers.
#ifndef MCSPECTRA_STATS_GROUPS_GROUPS_H_
#define MCSPECTRA_STATS_GROUPS_GROUPS_H_

#include <cstdint>
#include <vector>

#include "stats/montecarlo/histogram.h"

// The samples and where they belong. Every category has mutants in some
// sample, and every group has a sample (a sample may have no mutants: it
// then weighs nothing).
struct groupdesign {
  int32_t rows = 0, samples = 0;  // categories and samples
  int32_t groups = 0, strata = 1;
  std::vector<int64_t> counts;   // rows x samples: counts[i * samples + s]
  std::vector<int32_t> group;    // per sample, 0 to groups - 1
  std::vector<int32_t> stratum;  // per sample, 0 to strata - 1
};

// The statistics the test can take.
enum groupstat {
  kGroupPooled,  // the chi-square of the pooled counts
  kGroupShares,  // the chi-square of the summed shares, a sample weighing 1
};

// The most reassignments counted one by one unless the caller says.
constexpr uint64_t kGroupBudget = 10000000;

struct grouptest {
  groupstat stat;
  double observed;          // the statistic of the groups as given
  double reassignments;     // how many there are (may pass 2^64)
  bool exact;               // all were counted
  uint64_t count;           // reassignments at least as extreme
  uint64_t iterations;      // those counted or drawn
  double p;                 // count / iterations (NaN with none)
  double pplusone;          // (count + 1) / (iterations + 1), drawn only
  double cplower, cpupper;  // Clopper-Pearson 95% limits, drawn only
  double smallestp;         // the smallest p the design can give
  bool timedout;            // the count ran out of time: drawn instead
};

// The time the exact count may take: the clock (seconds from any origin)
// is read by the calling thread alone, as the count starts and after each
// share of the count it has done (the count is cut into at least 64
// shares); once more than seconds have passed the count stops and the
// reassignments are drawn instead, as though they were over the budget.
typedef double (*groupclock)(void* ctx);
struct grouptimer {
  double seconds;
  groupclock now;
  void* ctx;
};

// Which categories differ, with samples as the units (single-step max-T
// over the same reassignments as the test, the pooled statistic only): a
// category's statistic is the absolute adjusted standardized residual
// (stats/categories/categories.h) of its cell in the pooled table of
// categories x groups, the largest over the groups (for two groups the
// first's, the second's being its negative); a reassignment's is the
// largest of its categories', each residual made with that reassignment's
// group totals. Category i's count is that of the reassignments whose
// statistic is at least its observed one less 1e-9 of it; its p value,
// count / iterations, is adjusted family-wise over all the categories.
struct groupmaxt {
  std::vector<double> stat;     // each category's observed statistic
  std::vector<uint64_t> count;  // reassignments reaching it
  uint64_t iterations = 0;      // the test's (counted or drawn)
};

// The statistic of the design with the samples in the groups assign[s].
double groupstatistic(const groupdesign& d, groupstat stat,
                      const int32_t* assign);

// The count of reassignments (the product over strata of the multinomial
// coefficients of their group sizes), in double; *fits set when it is at
// most limit, with *whole the count exactly.
double countreassignments(const groupdesign& d, uint64_t limit, bool* fits,
                          uint64_t* whole);

// The smallest p value the design can give: a reassignment and those that
// only swap the names of groups alike in every stratum's size share one
// statistic, so it is their number over the reassignments'.
double smallestp(const groupdesign& d);

// The samples per group (without strata: groups of that many each), or the
// strata of one sample from each group (with strata), that a design needs
// before its smallest p can be at most alpha.
int32_t samplesneeded(int32_t groups, bool strata, double alpha);

// The test: exact when the reassignments number at most budget, else
// iterations drawn from the generator as it stands (the caller seeds it).
// jobs worker threads count the exact one, within timer's time when timer
// is not null. With maxt (kGroupPooled only) the categories' max-T is
// counted from the same reassignments; with hist, the reassignments'
// statistics (histinit() from the observed one with (categories - 1)
// (groups - 1) degrees of freedom; per worker, merged). False when the
// design breaks its contract.
bool grouptestrun(const groupdesign& d, groupstat stat, uint64_t budget,
                  uint64_t iterations, int jobs, grouptest* out,
                  const grouptimer* timer = nullptr, groupmaxt* maxt = nullptr,
                  histogram* hist = nullptr);

#endif  // MCSPECTRA_STATS_GROUPS_GROUPS_H_
