// The exact p value's driver (stats/exact/exact.h): the attempts in turn
// (stats/exact/attempts.h), then what is known rounded to doubles. The
// parts under it, all in stats/exact/:
//
//   keys.*         the key units and the tie threshold
//   rounding.h     the bound on the rounding, for certain bounds
//   factors.*      the hypergeometric factors from integers
//   work.h         the work set up once for a table, read by every count
//   setup.cpp      that set-up: block rows, stages, keys, factors
//   block.cpp      the dense block of small rows and its tails
//   network.*      the network's nodes, their table, and one pass
//   walk*          the depth-first walk of the last two stages: its plan
//                  and loop, the branches listed and sorted by class, the
//                  block's tails read
//   attempts.*     the grids and the network in turn, the hand-over to the
//                  walk, and the settling of bounds
//   grid.*         counts on a grid of rounded keys
//   team.*         the worker threads that share the grids' rows, the
//                  block's updates and tails, the network's stages and
//                  the walk's groups
//   tailsum*       the walk's innermost sum, plain and for AVX-512
#include "stats/exact/exact.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "stats/exact/attempts.h"
#include "stats/exact/grid.h"

using exactimpl::ext;

exactlimits exactdefaults(exactclock now, void* ctx) {
  exactlimits l = {};
  l.seconds = 10;
  l.memory = size_t{1} << 30;
  l.now = now;
  l.ctx = ctx;
  l.blockmax = 3;
  l.grid = 0;
  l.light = 1e-26;
  l.walkfrom = 2e7;
  l.workers = 1;
  return l;
}

exactresult exactp(const int32_t* rowtot, const int32_t* first, int32_t rows,
                   const exactlimits* given) {
  // The work's tables are counted against the memory allowed less 96 MiB
  // (at most half of it), left for what the process holds beside them and
  // no count names: the program and its other tables, the heap's slack
  // (the C library keeps up to 64 MiB free at the top of its heap once
  // large blocks have come and gone) and each worker's stack
  // (bench/README.md has the figures measured).
  // The same for every count of workers, so that the finest grid that
  // fits is too.
  exactlimits own = *given;
  own.memory = given->memory - std::min(given->memory / 2, kExactSlack);
  const exactlimits* lim = &own;
  exactresult res = {true, 1, 1, 1};
  int32_t N = 0, n1 = 0;
  for (int32_t i = 0; i < rows; i++) {
    N += rowtot[i];
    n1 += first[i];
  }
  if (rows <= 0 || n1 == 0 || n1 == N) return res;  // one table only

  const double start = lim->now(lim->ctx);
  const double deadline = start + lim->seconds;
  exactimpl::knownbounds kb{lim, start};
  try {
    if (lim->grid > 0) {
      gridbounds g = gridcount(rowtot, first, rows, lim->grid, deadline, lim);
      if (g.done) kb.take(g.lower, g.upper);
    } else {
      // A coarse grid first, for bounds at once; then every table told
      // apart, in part of the time left and as far as memory allows:
      // tables with few large rows or many equal totals are counted so;
      // if not, finer grids while the time left allows.
      exactimpl::gridstate gs =
          exactimpl::firstgrid(rowtot, first, rows, deadline, lim, &kb);
      if (!exactimpl::countnetwork(rowtot, first, rows, deadline, lim, &kb)) {
        exactimpl::finergrids(rowtot, first, rows, deadline, lim, &gs, &kb);
      }
    }
  } catch (const std::bad_alloc&) {
    // The bounds found so far stand.
  }
  // Bounds rounded outward, so that they stay certain as doubles, within
  // [0, 1]; the value, when they are close enough, their midpoint rounded
  // (so within them).
  const ext lower = std::max<ext>(kb.lower, 0),
            upper = std::min<ext>(kb.upper, 1);
  res.lower = static_cast<double>(lower);
  if (res.lower > lower) res.lower = std::nextafter(res.lower, 0.0);
  res.upper = static_cast<double>(upper);
  if (res.upper < upper) res.upper = std::nextafter(res.upper, 1.0);
  res.exact = res.upper - res.lower <= kExactWidth * res.lower;
  res.p =
      res.exact
          ? static_cast<double>(
                (static_cast<ext>(res.lower) + static_cast<ext>(res.upper)) / 2)
          : 0;
  return res;
}
