// The attempts in turn and the settling of their bounds
// (stats/exact_attempts.h).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stats/exact_attempts.h"
#include "stats/exact_network.h"
#include "stats/exact_work.h"

namespace exactimpl {

void knownbounds::take(ext lo, ext hi, bool isexact) {
  ext l = std::max(lower, lo), h = std::min(upper, hi);
  if (l > h) {
    l = lo;
    h = hi;
  }
  lower = l;
  upper = h;
  if (isexact) {
    exact = true;
    lower = upper = lo;
  }
  if (lim->progress != nullptr) {
    lim->progress(lim->ctx, lim->now(lim->ctx) - start,
                  static_cast<double>(lower), static_cast<double>(upper));
  }
}

namespace {

// A pass that ended: the value when its bounds meet (no key was rounded)
// and what it left out is within leave; else its bounds, widened past the
// sums' rounding. True when exact.
bool settle(const outcome& r, ext leave, knownbounds* kb) {
  if (r.lower == r.upper && r.dropped <= leave) {
    kb->take(r.lower, r.upper, true);
    return true;
  }
  kb->take(r.lower * (1 - 1e-12L),
           (r.upper + r.dropped) * (1 + 1e-12L) + 1e-280L, false);
  return false;
}

}  // namespace

gridstate firstgrid(const int32_t* rowtot, const int32_t* first, int32_t rows,
                    double deadline, const exactlimits* lim, knownbounds* kb) {
  gridstate gs;
  double began = lim->now(lim->ctx);
  gs.H = gridunits(rowtot, rows, 64);
  const bool grids = lim->grid == 0 || lim->grid == -2;
  gs.g = {true, false, 0, 1};
  if (grids) gs.g = gridcount(rowtot, first, rows, gs.H, deadline, lim);
  gs.took = lim->now(lim->ctx) - began;
  if (grids && gs.g.done) kb->take(gs.g.lower, gs.g.upper, false);
  return gs;
}

void countnetwork(const int32_t* rowtot, const int32_t* first, int32_t rows,
                  double deadline, const exactlimits* lim, knownbounds* kb) {
  work w;
  double now = lim->now(lim->ctx);
  const double until = now + 0.35 * (deadline - now);
  if (!makework(&w, rowtot, first, rows, until, lim)) return;
  // Per node at the peak: itself in the stage before, and in the table it
  // is made in up to four slots, two more of the table left while it
  // grows, and its place in the fill order.
  size_t avail = lim->memory - w.bytes;
  size_t cap = avail / (sizeof(node) + 6 * sizeof(nodetable::slot) + 4);
  cap = std::min<size_t>(cap, UINT32_MAX / 4);
  if (lim->maxnodes > 0) cap = std::min<size_t>(cap, static_cast<size_t>(lim->maxnodes));
  outcome o = {A_LATE, 0, 0, 0};
  // The nodes before the last two stages, if that pass ends there.
  handoff before;
  if (lim->grid != -2 || w.m < 2) o = attempt(w, cap, until, lim, false, 0, &before);
  if (o.status == A_DONE) {
    settle(o, 0, kb);
    return;
  }
  if (w.m < 2) return;
  // Too many nodes, or too many paths for the last two stages: those
  // stages depth first, without the branches too light to matter, in part
  // of the time left.
  now = lim->now(lim->ctx);
  const double until2 = now + 0.5 * (deadline - now);
  // The weight the first pass counted is a lower bound too.
  const ext known = std::max(kb->lower, before.lower);
  const ext leave = 1e-17L * known;  // what exact may leave out
  ext eps = static_cast<ext>(lim->light) * known;
  for (;;) {
    o = attempt(w, cap, until2, lim, true, eps, nullptr, &before);
    if (o.status != A_DONE || settle(o, leave, kb)) break;
    // Bounds: again with lighter branches kept, if that can make it exact.
    if (o.lower != o.upper || o.dropped == 0) break;
    eps *= leave / o.dropped / 10;
  }
}

void finergrids(const int32_t* rowtot, const int32_t* first, int32_t rows,
                double deadline, const exactlimits* lim, gridstate* gs,
                knownbounds* kb) {
  // Each as fine as the last one's time says will end in time (the work
  // grows a little faster than H). A grid whose cells would not fit in
  // memory is tried again coarser, between it and the last that fitted.
  double most = 16;  // the finest step from the last grid counted
  while (lim->grid == 0 && gs->g.done && !kb->exact &&
         kb->upper - kb->lower > 1e-9L * kb->upper && gs->H < (int64_t{1} << 40)) {
    double now = lim->now(lim->ctx);
    double grow =
        std::pow(0.85 * (deadline - now) / std::max(gs->took, 1e-3), 1 / 1.3);
    grow = std::min(grow, most);
    if (grow < 1.5) break;
    // gridunits may add up to a quarter.
    int64_t H2 = gridunits(rowtot, rows, static_cast<double>(gs->H) * grow / 1.25);
    // A hundredth of the time is kept for ending the pass cut short.
    gridbounds g2 = gridcount(rowtot, first, rows, H2,
                              deadline - 0.01 * lim->seconds, lim);
    if (!g2.done) {
      if (g2.full) {
        most = 0.7 * static_cast<double>(H2) / static_cast<double>(gs->H);
        continue;
      }
      break;
    }
    gs->g = g2;
    gs->H = H2;
    most = 16;
    gs->took = lim->now(lim->ctx) - now;
    kb->take(gs->g.lower, gs->g.upper, false);
  }
}

}  // namespace exactimpl
