// The attempts in turn and the settling of their bounds
// (stats/exact_attempts.h).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stats/exact_attempts.h"
#include "stats/exact_network.h"
#include "stats/exact_work.h"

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
  const ext hi = (certainhigh(r.upper.value(), g) + certainhigh(r.dropped.value(), gd)) *
                 (1 + 2 * kUnitExt);
  kb->take(lo, hi);
  return kb->close();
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
  if (lim->maxnodes > 0) cap = std::min<size_t>(cap, static_cast<size_t>(lim->maxnodes));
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
  if (lim->grid != -2 || w.m < 2) o = attempt(w, cap, until, lim, false, 0, &before);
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
  // The grids follow a ladder that does not depend on the time allowed,
  // only on what each grid took: from a grid that took less than kStep s
  // to one that should take about kStep s (the work grows a little faster
  // than H), from a slower one to one about three times as fine (the
  // step that measured best, beside 1.5, 2 and 4). The time
  // allowed only decides where the ladder is cut, so that with more time
  // every grid of a shorter run is counted again, and more: the bounds,
  // narrowed by each, are never wider (the widths do not fall with H
  // alone, as the rows a grid rounds vary). A grid whose cells do not fit
  // in memory bounds the next ones: they are tried halfway (in ratio)
  // between the last that fitted and the coarsest that did not, until no
  // grid lies between the two. The grid cut short by the deadline is lost.
  constexpr double kStep = 0.5;
  int64_t full = INT64_MAX;  // the coarsest grid found too large for memory
  while (lim->grid == 0 && gs->g.done && !kb->close() && gs->H < (int64_t{1} << 40)) {
    const double now = lim->now(lim->ctx);
    if (now >= deadline) break;
    double target = static_cast<double>(gs->H) *
                    std::min(16.0, std::max(3.0, std::pow(kStep / std::max(gs->took, 1e-3),
                                                          1 / 1.3)));
    if (full != INT64_MAX) {
      target = std::min(target, std::sqrt(static_cast<double>(gs->H) *
                                          static_cast<double>(full)));
    }
    // gridunits may add up to a quarter.
    const int64_t H2 = gridunits(rowtot, rows, target / 1.25);
    if (H2 <= gs->H || H2 >= full) break;  // none lies between
    // A hundredth of the time is kept for ending the pass cut short.
    gridbounds g2 = gridcount(rowtot, first, rows, H2,
                              deadline - 0.01 * lim->seconds, lim);
    if (!g2.done) {
      if (g2.full) {
        full = H2;
        continue;
      }
      break;
    }
    gs->g = g2;
    gs->H = H2;
    gs->took = lim->now(lim->ctx) - now;
    kb->take(gs->g.lower, gs->g.upper);
  }
}

}  // namespace exactimpl
