// Many two-spectrum comparisons in one run (--compare): which comparisons
// a run makes, in a fixed order, the seed each one's random tables come
// from, and the multiplicity adjustment over all of them.
//
// A side of a comparison is one spectrum of the table or several pooled
// (their counts summed), named as the user wrote it ("A", "A+B", a group
// of the sample sheet) or, for the pooled others of --compare rest, by
// the others' names joined with '+'. The comparisons are numbered from 0:
// - pairs: (0, 1), (0, 2), ..., (0, n-1), (1, 2), ..., (n-2, n-1), the
//   spectra in the table's order;
// - rest: spectrum k against the others pooled, for k = 0 to n-1;
// - vs: every other spectrum against the reference, in the table's order
//   (the other first, the reference second);
// - a list: the lines of a contrasts file, in its order.
#ifndef MCSPECTRA_STATS_COMPARE_COMPARE_H_
#define MCSPECTRA_STATS_COMPARE_COMPARE_H_

#include <cstdint>
#include <string>
#include <vector>

enum comparemode : int32_t {
  kComparePairs = 1,
  kCompareRest,
  kCompareVs,
  kCompareList
};

struct compareside {
  std::string name;
  std::vector<int32_t> spectra;  // the table's columns pooled, ascending
};

struct comparelist {
  comparemode mode = kComparePairs;
  // The units compared: the table's spectra, or the sample sheet's
  // groups, with each unit's columns (empty: unit k is column k alone).
  std::vector<std::string> names;
  std::vector<std::vector<int32_t>> units;
  int32_t reference = 0;           // vs: its column
  std::vector<compareside> given;  // a list: a, b of each comparison in turn
};

// How many comparisons the list makes.
int64_t comparecount(const comparelist& l);

// Comparison k (0 to comparecount() - 1): its two sides.
void comparisonat(const comparelist& l, int64_t k, compareside* a,
                  compareside* b);

// FNV-1a, 64 bits (offset basis 14695981039346656037, prime
// 1099511628211), over n bytes, continuing from h.
constexpr uint64_t kFnvBasis = 14695981039346656037ull;
uint64_t fnv1a64(const void* bytes, size_t n, uint64_t h = kFnvBasis);

// The seed of the comparison of sides named a and b in a run of seed
// `seed`: the FNV-1a 64 hash of the bytes of a, a NUL, the bytes of b, a
// NUL and the run's seed in decimal, reduced modulo 942377568 (the count
// of the generator's seeds, stats/rng/ranmar.h). Depends on nothing else:
// the same two names and run seed give the same random tables in any
// run, order, shard and count of workers.
int32_t compareseed(int32_t seed, const std::string& a, const std::string& b);

// The p value a comparison's q values are over: its Monte Carlo p value
// (count + 1) / (N + 1), or with --exact the exact p value where it was
// made, and where its bounds were too far apart to give it their upper
// bound (certain: the q values err on the safe side).
double comparetestp(double pplusone, bool exactmade, bool exactgiven,
                    double pexact, double exactupper);

// Benjamini-Hochberg q values and Holm's adjusted p values of p[0..n-1]
// (stats/categories/padjust.h) into q and holm.
void compareadjust(const std::vector<double>& p, std::vector<double>* q,
                   std::vector<double>* holm);

#endif  // MCSPECTRA_STATS_COMPARE_COMPARE_H_
