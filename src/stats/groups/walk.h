// The group test's working parts (stats/groups/groups.h), shared by its
// files: the samples as weights, the statistic of a table of groups, and
// the depth-first walk over every reassignment. Internal to stats/groups/.
#ifndef MCSPECTRA_STATS_GROUPS_WALK_H_
#define MCSPECTRA_STATS_GROUPS_WALK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/groups/groups.h"

namespace grouptest_ {

// The design as the walks see it.
struct frame {
  const groupdesign* d = nullptr;
  int32_t C = 0, S = 0, G = 0;
  std::vector<double> w;       // S x C: each sample's weights (its counts
                               // or its shares)
  std::vector<double> tw;      // each sample's total weight
  std::vector<double> rn;      // each category's share of all the weight
  std::vector<int32_t> order;  // the samples by stratum: the order of sums
  std::vector<int32_t> cap;    // strata x G: each group's size in a stratum
  // The categories' max-T (groupmaxt), when asked for: the pooled table's
  // row totals and grand total, each category's observed statistic, the
  // thresholds (statistic less 1e-9 of it) ascending, and each category's
  // place among them (the first of equals).
  bool maxt = false;
  std::vector<int64_t> rowtotal;
  int64_t grand = 0;
  std::vector<double> stat, least;
  std::vector<int32_t> pos;
  // The histogram of the reassignments' statistics, when asked for: its
  // empty bins.
  bool hist = false;
  histogram hist0 = {};
};

// Prepares f's max-T from its observed groups; false when the weights are
// not the pooled counts.
bool maxtsetup(frame* f, groupstat stat);

// The number of thresholds at most the statistic of the reassignment whose
// group g holds rows[g] of total totals[g].
int32_t maxtrankof(const frame& f, const double* const* rows,
                   const double* totals);

// The frame of a design; false when the design breaks its contract.
bool setup(const groupdesign& d, groupstat stat, frame* f);

// The chi-square of the table whose group g holds rows[g] (C weights) of
// total totals[g].
double tablestat(const frame& f, const double* const* rows,
                 const double* totals);

// The statistic of the samples in the groups assign[s], every group's
// weights summed in the frame's order from 0, as the walk sums them.
double fromscratch(const frame& f, const int32_t* assign,
                   std::vector<double>* scratch);

// The walk below a prefix: the first depth samples of the frame's order
// placed as prefix says, every way of placing the rest visited, and those
// whose statistic reaches limit counted.
struct walker {
  walker(const frame& fr, double lim);
  void walkfrom(const int32_t* prefix, int32_t depth);

  const frame& f;
  double limit;
  uint64_t count = 0, leaves = 0;
  std::vector<uint64_t> hist;  // with f.maxt: reassignments by their rank
  histogram stats;             // with f.hist: their statistics

 private:
  void place(int32_t k, int32_t g);
  void unplace(int32_t k, int32_t g, int32_t was);
  void descend(int32_t k);

  // Slots of weights: 0 to G - 1 the empty groups, G + k the group the
  // k-th sample joined with it added. cur[g] is group g's latest slot.
  std::vector<double> row, total;
  std::vector<int32_t> cur, left, was;
  std::vector<const double*> rows;
  std::vector<double> totals;
};

// The prefixes that share the walk among workers: every placing of the
// first depth samples, at the least depth that gives want of them or
// more (or every sample placed); returns that depth.
int32_t prefixesfor(const frame& f, size_t want,
                    std::vector<std::vector<int32_t>>* out);

}  // namespace grouptest_

#endif  // MCSPECTRA_STATS_GROUPS_WALK_H_
