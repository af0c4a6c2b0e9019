// A histogram of the random tables' chi-square statistics, gathered one
// value a table while the Monte Carlo runs, for the picture of the null
// distribution. It shows the shape only: the count of tables at least as
// extreme as the observed one is the run's own count.
//
// The bins are set before the first value: kHistBins bins of one width
// from a left edge, the width a round number (1, 2 or 5 times a power of
// ten) chosen from the observed statistic and the degrees of freedom, so
// that the bins span the bulk of a chi-square distribution with those
// degrees of freedom, and the observed statistic when it lies not too far
// beyond. A value past the last bin doubles the width (adjacent bins
// merge) up to kHistDoublings times; a value past even that is counted as
// over, one below the left edge as under. Bin k holds the values x with
// edge(k) <= x < edge(k + 1), edge(k) = lo + k * width evaluated in double,
// exactly so.
//
// The bins a set of values ends in depend on the values alone, not on
// their order, so histograms of several workers' tables, made with the
// same histinit(), add up (histmerge) to the histogram of all the tables
// in one. Adding a value allocates nothing: a subtraction, a multiply, two
// comparisons and an increment (a doubling, at most kHistDoublings times a
// run, walks the bins once).
#ifndef MCSPECTRA_STATS_MONTECARLO_HISTOGRAM_H_
#define MCSPECTRA_STATS_MONTECARLO_HISTOGRAM_H_

#include <cstdint>

constexpr int kHistBins = 128;     // even: the bins merge in pairs
constexpr int kHistDoublings = 8;  // the width grows at most 256-fold

struct histogram {
  double lo;        // left edge of bin 0
  double width;     // width of a bin now
  double width0;    // and as histinit() set it
  double invwidth;  // 1 / width
  int32_t doublings;
  uint64_t under;  // values below lo
  uint64_t over;   // values past the last bin at the widest
  uint64_t count[kHistBins];
};

// Empty bins for the statistics of random tables whose observed statistic
// is x2, with df degrees of freedom ((rows - 1)(columns - 1), at least 1).
void histinit(histogram* h, double x2, double df);

// Counts one statistic (a NaN counts as over).
void histadd(histogram* h, double x);

// Adds the counts of `from` into `into`; both from the same histinit().
// Returns false, changing nothing, when their bins do not match.
bool histmerge(histogram* into, const histogram& from);

// The left edge of bin k (0 to kHistBins: edge(kHistBins) is the right end).
double histedge(const histogram& h, int k);

// Every value counted, under and over included.
uint64_t histtotal(const histogram& h);

// The density of the chi-square distribution with df degrees of freedom
// (df > 0) at x (0 below 0).
double chisqdensity(double x, double df);

#endif  // MCSPECTRA_STATS_MONTECARLO_HISTOGRAM_H_
