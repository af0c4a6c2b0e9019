// The attempts in turn and the settling of their bounds
// (stats/exact/attempts.h).
#include "stats/exact/attempts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "stats/exact/network.h"
#include "stats/exact/work.h"

namespace exactimpl {

void knownbounds::take(ext lo, ext hi) {
  ext l = std::max(lower, lo), h = std::min(upper, hi);
  if (l > h) {
    l = lo;
    h = hi;
  }
  lower = l;
  upper = h;
  if (lim->progress != nullptr) {
    lim->progress(lim->ctx, lim->now(lim->ctx) - start,
                  static_cast<double>(lower), static_cast<double>(upper));
  }
}

bool knownbounds::close() const {
  // Rounding each bound outward to a double moves it by at most one unit
  // of 2^-52 of it: a thousandth of the width allowed covers both.
  return upper - lower <= (kExactWidth - 1e-15L) * lower;
}

namespace {

// A pass that ended: certain bounds from its sums, each widened by the
// bound on its rounding (the terms' own roundings and the sum's
// additions), the weight left out added to the upper one. True when they
// give the value.
bool settle(const outcome& r, knownbounds* kb) {
  roundings both = r.round, left = r.dropround;
  both.e += std::max(r.lower.depth(), r.upper.depth());
  left.e += r.dropped.depth();
  const ext g = both.relative(), gd = left.relative();
  const ext lo = certainlow(r.lower.value(), g);
  // The sum of the two rounds down by at most a unit: two more cover it.
  const ext hi =
      (certainhigh(r.upper.value(), g) + certainhigh(r.dropped.value(), gd)) *
      (1 + 2 * kUnitExt);
  kb->take(lo, hi);
  return kb->close();
}

}  // namespace

gridstate firstgrid(const int32_t* rowtot, const int32_t* first, int32_t rows,
                    double deadline, const exactlimits* lim, knownbounds* kb) {
  gridstate gs;
  gs.H = gridunits(rowtot, rows, 64);
  const bool grids = lim->grid == 0 || lim->grid == -2;
  gs.g = {true, false, 0, 1, 0};
  if (grids) gs.g = gridcount(rowtot, first, rows, gs.H, deadline, lim);
  if (grids && gs.g.done) kb->take(gs.g.lower, gs.g.upper);
  return gs;
}

bool countnetwork(const int32_t* rowtot, const int32_t* first, int32_t rows,
                  double deadline, const exactlimits* lim, knownbounds* kb) {
  work w;
  double now = lim->now(lim->ctx);
  const double until = now + 0.35 * (deadline - now);
  if (!makework(&w, rowtot, first, rows, until, lim)) return false;
  // Per node at the peak: itself in the stage before, and in the table it
  // is made in up to four slots, two more of the table left while it
  // grows, and its place in the fill order.
  size_t avail = lim->memory - w.bytes;
  size_t cap = avail / (sizeof(node) + 6 * sizeof(nodetable::slot) + 4);
  cap = std::min<size_t>(cap, UINT32_MAX / 4);
  if (lim->maxnodes > 0)
    cap = std::min<size_t>(cap, static_cast<size_t>(lim->maxnodes));
  // Every table counts when even the least key of any reaches the
  // threshold: the p value is 1, a sum of all the probabilities there are.
  if (w.minrem[0] != kNone && w.minrem[0] >= w.tc) {
    kb->take(1, 1);
    return true;
  }
  outcome o;
  o.status = A_LATE;
  // The nodes before the last two stages, if that pass ends there.
  handoff before;
  if (lim->grid != -2 || w.m < 2)
    o = attempt(w, cap, until, lim, false, 0, &before);
  if (o.status == A_DONE) {
    settle(o, kb);
    return true;
  }
  if (w.m < 2) return false;
  // Too many nodes, or too many paths for the last two stages: those
  // stages depth first, without the branches too light to matter, in part
  // of the time left.
  now = lim->now(lim->ctx);
  const double until2 = now + 0.5 * (deadline - now);
  // The weight the first pass counted is a lower bound too (as certain
  // as the bound on its rounding; it only sets how light is too light).
  const ext known = std::max(kb->lower, before.lower.value());
  // What the value may leave out: a tenth of the width it allows.
  const ext leave = kExactWidth / 10 * known;
  ext eps = static_cast<ext>(lim->light) * known;
  for (;;) {
    o = attempt(w, cap, until2, lim, true, eps, nullptr, &before);
    if (o.status != A_DONE || settle(o, kb)) break;
    // Bounds: again with lighter branches kept, if that can make them
    // close enough.
    if (o.lower.value() != o.upper.value() || o.dropped.value() <= leave) break;
    eps *= leave / o.dropped.value() / 10;
  }
  return o.status == A_DONE;
}

void finergrids(const int32_t* rowtot, const int32_t* first, int32_t rows,
                double deadline, const exactlimits* lim, gridstate* gs,
                knownbounds* kb) {
  // Each grid is to do about kStep times the work of the last (16 times
  // while that was under kSmall cell updates, a few milliseconds), at the
  // rate the work grew with H from the grid before it (about H^1 to H^1.3
  // on the bench's tables; 1.3 until two grids are known): two to two and
  // a half times as fine. (Steps of 4 times the work lost more of the time
  // to the grid cut short at the end: on the geometric table of 50 rows
  // and 1000 mutants, bounds 0.00043 wide in 10 s on one core against
  // 0.00036.) The works are counts of cell updates, the same on every
  // machine and for every count of workers, so the ladder is too: with
  // more time every grid of a shorter run is counted again, and more, and
  // the bounds, narrowed by each (the widths do not fall with H
  // alone, as the rows a grid rounds vary), are never wider.
  //
  // A grid whose cells do not fit in memory bounds the next ones: they
  // are tried halfway (in ratio) between the finest that fitted and the
  // coarsest that did not, until the two are within kClose of each other.
  // Then, while the time lasts, other grids below the coarsest that did
  // not fit, each rounding other rows, narrow the bounds further where
  // their intervals differ (below). The grid cut short by the deadline is
  // lost.
  constexpr double kStep = 2.5, kSmall = 1 << 22, kClose = 1.05;
  int64_t full = INT64_MAX;  // the coarsest grid found too large for memory
  int64_t below = 0;         // the finest that fitted before it was found
  std::vector<int64_t> counted;
  auto count = [&](int64_t H) {
    // A hundredth of the time is kept for ending the pass cut short.
    counted.push_back(H);
    return gridcount(rowtot, first, rows, H, deadline - 0.01 * lim->seconds,
                     lim);
  };
  while (lim->grid == 0 && gs->g.done && !kb->close() &&
         gs->H < (int64_t{1} << 40)) {
    if (lim->now(lim->ctx) >= deadline) return;
    int64_t H2;
    if (full == INT64_MAX) {
      double grow = 1.3;
      if (gs->Hbefore > 0 && gs->workbefore > 0 &&
          gs->g.work > gs->workbefore) {
        grow = std::log(gs->g.work / gs->workbefore) /
               std::log(static_cast<double>(gs->H) /
                        static_cast<double>(gs->Hbefore));
        grow = std::min(2.0, std::max(1.0, grow));
      }
      const double step = gs->g.work < kSmall ? 16 : kStep;
      const double target =
          static_cast<double>(gs->H) *
          std::min(16.0, std::max(1.5, std::pow(step, 1 / grow)));
      H2 = gridunits(rowtot, rows, target / 1.25);  // it may add a quarter
    } else {
      if (static_cast<double>(full) <= kClose * static_cast<double>(gs->H))
        break;
      const int64_t mid = static_cast<int64_t>(
          std::sqrt(static_cast<double>(gs->H) * static_cast<double>(full)));
      H2 = gridunits(rowtot, rows, static_cast<double>(mid));
      if (H2 >= full) H2 = mid;
    }
    if (H2 <= gs->H || H2 >= full) break;
    gridbounds g2 = count(H2);
    if (!g2.done) {
      if (g2.full) {
        if (full == INT64_MAX) below = gs->H;
        full = H2;
        continue;
      }
      return;
    }
    gs->Hbefore = gs->H;
    gs->workbefore = gs->g.work;
    gs->g = g2;
    gs->H = H2;
    kb->take(gs->g.lower, gs->g.upper);
  }
  if (lim->grid != 0 || full == INT64_MAX || !gs->g.done) return;
  // Memory, not the bounds, ended the ladder: the grids between the
  // finest that fitted before the first that did not and the coarsest
  // that did not, those of the fewest rounded rows for their units first
  // (the width of a grid's bounds is about in that ratio), as long as
  // they round at most kSibling times as many for their units as the
  // finest that fitted (wider bounds seldom narrow what is known).
  constexpr double kSibling = 1.5;
  auto score = [&](int64_t H) {
    int32_t m = 0;
    for (int32_t i = 0; i < rows; i++) m += H % rowtot[i] != 0;
    return static_cast<double>(m) / static_cast<double>(H);
  };
  // (At most kScan of them are looked at, the finest, so that the
  // clock is not left unread long.)
  constexpr int64_t kScan = 20000000;
  const double most = kSibling * score(gs->H);
  std::vector<std::pair<double, int64_t>> ranked;
  for (int64_t H = std::max(below + 1, full - kScan / std::max(rows, 1));
       H < full; H++) {
    if (std::find(counted.begin(), counted.end(), H) != counted.end()) continue;
    const double sc = score(H);
    if (sc <= most) ranked.push_back({sc, H});
  }
  std::sort(ranked.begin(), ranked.end());
  for (const auto& c : ranked) {
    if (kb->close() || lim->now(lim->ctx) >= deadline) return;
    if (c.second >= full) continue;
    gridbounds g2 = count(c.second);
    if (g2.done) {
      kb->take(g2.lower, g2.upper);
    } else if (g2.full) {
      full = c.second;
    } else {
      return;
    }
  }
}

}  // namespace exactimpl
