// The exact p value's work, set up once for a table (internal to
// stats/exact*): the keys and the tie threshold (stats/exact/keys.h), the
// dense block of small rows with its conditional tails, and the network's
// stages with their factors and the key range of their completions. Every
// pass over the network (stats/exact/network.h) and the depth-first walk
// of its last two stages (stats/exact/walk.h) only read it.
//
// makework chooses the block's rows, the key units D, the stages' order
// and the threshold, checks that the fixed tables fit in half the memory
// allowed, then makes the block (makeblock) and the stages' tables. What
// it leaves out: no table is counted here, and the time limit is only
// checked while the block is made.
#ifndef MCSPECTRA_STATS_EXACT_WORK_H_
#define MCSPECTRA_STATS_EXACT_WORK_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/exact/exact.h"
#include "stats/exact/keys.h"
#include "stats/exact/rounding.h"
#include "stats/exact/team.h"

namespace exactimpl {

// Everything an attempt reads: the keys, the threshold, the block's
// conditional tails and the network's stages with their bounds.
struct work {
  int32_t N = 0, n1 = 0;
  int64_t D = 1;   // key units per unit of S
  int32_t E = 0;   // rows whose keys are rounded down (each by < 1 unit)
  int64_t tc = 0;  // a table whose key reaches tc counts for certain
  int64_t tn = 0;  // one whose key stays below tn does not, for certain

  // The block: rows with small totals, their least common multiple L and
  // total rb; cells hold P(block key >= k/L | t) for t up to tmax.
  int64_t L = 1, q = 1;  // q = D / L
  int32_t rb = 0, tmax = 0;
  // Count t's key k is at btail[boff[t] + k], for k from bleast[t] (no
  // key is lower) to bhi[t], and the cell above bhi[t] holds 0; blo[t] is
  // the lowest key there is.
  std::vector<int64_t> boff, bleast, blo, bhi;
  cells btail;          // rounded once from the extended sums
  roundings tailround;  // of each tail (stats/exact/rounding.h)

  // The network: stage i is a row of total r[i]; rest[i] is the total of
  // the rows from stage i on, block included.
  int32_t m = 0;
  std::vector<int32_t> r, rest;
  std::vector<std::vector<int64_t>> u;  // key of each first-column count
  std::vector<std::vector<ext>> fac;    // P(a at stage i | s before it)
  std::vector<int64_t> maxrem, minrem;  // completions' key range per node
  // Roundings in extended precision of stage i's factors, and of the
  // weight of a node made before stage i (its path's factors, products
  // and merges: at most r[j] + 1 ways merge into a node at stage j, one
  // for each count of the row, since the nodes before are distinct).
  std::vector<double> facround, noderound;

  int32_t slo(int i) const { return std::max(0, n1 - rest[i]); }
  int32_t shi(int i) const { return std::min(n1, N - rest[i]); }

  // P(block key in key units >= x | t).
  ext tail(int32_t t, int64_t x) const {
    if (bhi[t] < 0) return 0;
    int64_t k = x <= 0 ? 0 : (x + q - 1) / q;
    if (k > bhi[t]) return 0;
    return btail[boff[t] + std::max(k, bleast[t])];
  }
  int64_t bmin(int32_t t) const { return bhi[t] < 0 ? kNone : blo[t] * q; }
  int64_t bmax(int32_t t) const { return bhi[t] < 0 ? kNone : bhi[t] * q; }

  size_t bytes = 0;  // memory held by the above
};

// Sets up the work for the table of exactp (both columns non-empty);
// false when the fixed tables would not fit in memory or the deadline
// passed.
bool makework(work* w, const int32_t* rowtot, const int32_t* first,
              int32_t rows, double deadline, const exactlimits* lim);

// The block's tails for its rows (their totals, w->rb and w->n1 set):
// fills w->tmax, boff, bleast, blo, bhi, btail and tailround. False when
// the deadline passed.
bool makeblock(work* w, const std::vector<int32_t>& rows, double deadline,
               const exactlimits* lim);

}  // namespace exactimpl

#endif  // MCSPECTRA_STATS_EXACT_WORK_H_
