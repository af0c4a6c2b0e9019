// The Monte Carlo family-wise adjusted p value of each category
// (Westfall and Young's single-step max-T), counted from the same random
// tables as the overall p value.
//
// A category's statistic is the absolute adjusted residual of its cells
// (stats/categories/categories.h): for two columns that of its first cell (the
// second's is its negative), for more the largest over its cells. A random
// table's statistic is the largest of its categories'. Category i's p_maxt
// is the share of random tables whose statistic is at least category i's
// observed one less 1e-9 of it (the Monte Carlo's tie rule: a residual
// equal to the observed one in exact arithmetic always counts, even when
// it comes from other integers and rounds otherwise); its 95% limits are
// made as those of the overall p value (pvalue() of stats/montecarlo/chisq.h).
// Whatever the dependence between categories, calling different every
// category whose p_maxt is at most alpha calls any category different when
// none is with chance at most alpha (up to the Monte Carlo error).
//
// The accumulator is made once from the observed table: the categories'
// thresholds sorted ascending, and for each cell the rank of every value
// it can take (the number of thresholds at most its |residual|, computed
// by the same function of the same integers as the observed residuals).
// A random table then costs one lookup per row (two columns) or per cell,
// with no arithmetic but a maximum, and one count in a histogram of ranks:
// tables whose largest rank is q count for the categories placed below q.
// Accumulators of one observed table (one per worker) merge by adding
// their counts, in any order, to the same result.
#ifndef MCSPECTRA_STATS_CATEGORIES_MAXT_H_
#define MCSPECTRA_STATS_CATEGORIES_MAXT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct maxtacc {
  int32_t rows, cols;
  int64_t total;
  std::vector<int64_t> rowsum, colsum;
  std::vector<double> stat;   // each category's observed statistic
  std::vector<double> least;  // the thresholds stat - 1e-9 stat, ascending
  std::vector<int32_t> pos;   // category i's place in least (first of equals)
  // Ranks by cell value, laid out when their entries are at most the
  // limit given to maxtprep(): at[] is the first entry of each row's first
  // cell (two columns) or of each cell (more), rank[at + value] its rank.
  // They never change once made, so copies of an accumulator (one a
  // worker) share them.
  bool laid;
  std::shared_ptr<const std::vector<int64_t>> at;
  std::shared_ptr<const std::vector<int32_t>> rank;
  std::vector<uint64_t> hist;  // random tables by their rank, 0 to rows
  uint64_t tables;             // random tables counted
};

// Prepares acc for the observed rows x cols table `cells` (row-major,
// rows >= 1, cols >= 2, as catstats() accepts). The rank tables are laid
// out when they need at most maxentries entries (4 bytes each; 0: 2^25),
// otherwise each random table's ranks are computed from its residuals.
void maxtprep(maxtacc* acc, const int64_t* cells, int32_t rows, int32_t cols,
              size_t maxentries);

// The rank of a random table with the observed totals: the number of
// thresholds at most its statistic. The 16-bit form is for two columns:
// cells[2 i] is row i's first cell (the classic table's itab[0] block);
// the 32-bit form (the wide tables' cells) and the 64-bit form take every
// cell, row-major. maxtrankplain() computes
// the same from the residuals, without the tables (a test holds the two
// equal).
int32_t maxtrank16(const maxtacc* acc, const int16_t* cells);
int32_t maxtrank32(const maxtacc* acc, const int32_t* cells);
int32_t maxtrank64(const maxtacc* acc, const int64_t* cells);
int32_t maxtrankplain(const maxtacc* acc, const int64_t* cells);

// Counts a random table.
void maxtadd16(maxtacc* acc, const int16_t* cells);
void maxtadd32(maxtacc* acc, const int32_t* cells);
void maxtadd64(maxtacc* acc, const int64_t* cells);

// Adds the counts of `from` (prepared from the same table) to `into`.
void maxtmerge(maxtacc* into, const maxtacc* from);

// Random tables counting for category i: those of rank above pos[i].
uint64_t maxtcount(const maxtacc* acc, int32_t i);

// The p value count / tables and its 95% limits, with the arithmetic of
// pvalue() in stats/montecarlo/chisq.h (with no table, all three are 0).
void maxtlimits(uint64_t count, uint64_t tables, double* p, double* lower,
                double* upper);

// Each category's p_maxt and limits, into arrays of rows entries.
void maxtresult(const maxtacc* acc, double* p, double* lower, double* upper);

#endif  // MCSPECTRA_STATS_CATEGORIES_MAXT_H_
