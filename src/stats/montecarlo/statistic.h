// The test statistic the Monte Carlo drivers count by: its value for the
// observed table, its value for a drawn one, and the paths that count
// drawn tables fast, behind one record, so that a new statistic is a new
// file that fills one in. Pearson's X^2 (stats/montecarlo/chisq.h) is the
// first, and the drivers' default.
//
// Contract. A drawn table counts when its value is at least x2min, the
// observed value less 1e-9 of its size (values equal in exact arithmetic
// but apart by rounding then count too). The fast paths give the counts,
// and the values, bit for bit what the definitions give: `count` decides
// as `plaincount` does, `widevalues` gives widevalue()'s bits. The run's
// values live in Chisq (stats/montecarlo/chisq.h) for the classic tables,
// in widetable (stats/montecarlo/wide.h) for tables of any size, whose
// expected counts and their inverses widebuild() lays out.
#ifndef MCSPECTRA_STATS_MONTECARLO_STATISTIC_H_
#define MCSPECTRA_STATS_MONTECARLO_STATISTIC_H_

#include <cstdint>

struct Table;
struct Chisq;
struct widetable;

struct mcstatistic {
  const char* name;
  // The classic tables (two columns, the program's widths). observed:
  // the observed table's totals (sum, icol, rowsum, irow), expected counts
  // e, value x2 and threshold x2min, axpval 0 and stat this record.
  void (*observed)(Table* t, Chisq* x);
  // The drawn table in t->itab into x2m, axpval + 1 when it counts:
  // plaincount by the definition, count by the fast path.
  void (*plaincount)(const Table* t, Chisq* x);
  void (*count)(const Table* t, Chisq* x);
  // Tables of any size (cells row-major): one table's value, and the
  // values of `tables` tables one after another into values.
  double (*widevalue)(const widetable* t, const int32_t* cells);
  void (*widevalues)(const widetable* t, const int32_t* cells, int32_t tables,
                     double* values);
};

#endif  // MCSPECTRA_STATS_MONTECARLO_STATISTIC_H_
