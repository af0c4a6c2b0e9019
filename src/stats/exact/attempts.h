// The exact p value's attempts in turn (internal to stats/exact*), as
// exactp (stats/exact/exact.cpp) calls them: a coarse grid for bounds at once,
// then every table told apart (the network's pass, handed over to the
// depth-first walk when it runs out of room or would visit too many paths,
// the walk made again with lighter branches while that can make it
// exact), then finer grids until the time allowed ends.
//
// Each attempt's bounds are certain: a pass's sums are widened by the
// bound on their rounding (stats/exact/rounding.h), a grid's come so from
// stats/exact/grid.h. So each narrows what is known (knownbounds), and the
// work ends early once the bounds are close enough to give the value
// (close). What this leaves out: the set-up (stats/exact/work.h) and the
// counts themselves (stats/exact/network.h, stats/exact/walk.h,
// stats/exact/grid.h), and the rounding of the result to doubles (exactp).
#ifndef MCSPECTRA_STATS_EXACT_ATTEMPTS_H_
#define MCSPECTRA_STATS_EXACT_ATTEMPTS_H_

#include <cstdint>

#include "stats/exact/exact.h"
#include "stats/exact/grid.h"
#include "stats/exact/keys.h"

namespace exactimpl {

// What is known of the p value: certain bounds. take() narrows them by
// another certain pair (a crossing, which certain bounds cannot make, would
// keep the later pair), and shows them to the progress callback with the
// seconds since start.
struct knownbounds {
  const exactlimits* lim;
  double start;
  ext lower = 0, upper = 1;
  void take(ext lo, ext hi);
  // Within kExactWidth of each other, with room for their rounding to
  // doubles: the value is known.
  bool close() const;
};

// A grid count and what the next, finer one starts from: its units H,
// its bounds g and its work (stats/exact/grid.h), and the units and work
// of the grid before it (0 when there is none), whose ratios tell how
// the work grows with H on this table.
struct gridstate {
  int64_t H;
  gridbounds g;
  int64_t Hbefore = 0;
  double workbefore = 0;
};

// The coarse grid of about 64 units (when lim->grid is 0 or -2; else
// none, and g is the pair 0, 1 as if done), its bounds taken.
gridstate firstgrid(const int32_t* rowtot, const int32_t* first, int32_t rows,
                    double deadline, const exactlimits* lim, knownbounds* kb);

// Every table told apart, in part of the time left and as far as memory
// allows: the pass through the network, then, when it ran out of room or
// stopped for the walk, the last two stages walked depth first. True when
// a pass counted every table: its bounds are then as close as the keys'
// units allow, far finer than any grid's.
bool countnetwork(const int32_t* rowtot, const int32_t* first, int32_t rows,
                  double deadline, const exactlimits* lim, knownbounds* kb);

// Finer grids from gs (lim->grid == 0 only) on a ladder chosen by the work
// each grid predicts from those before it, not by the clock nor the time
// allowed nor the count of workers; the clock only cuts it where the time
// ends, so that runs that complete the same grids give the same bounds,
// and more time never gives wider ones. Until the bounds give the value,
// or no grid between the finest that fitted and the coarsest that did
// not fits in memory.
void finergrids(const int32_t* rowtot, const int32_t* first, int32_t rows,
                double deadline, const exactlimits* lim, gridstate* gs,
                knownbounds* kb);

}  // namespace exactimpl

#endif  // MCSPECTRA_STATS_EXACT_ATTEMPTS_H_
