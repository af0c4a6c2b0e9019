// One pass through the network's stages (stats/exact_network.h): the
// nodes of each stage made from those of the one before and merged, the
// last stage's completions read from the block's tails, or the last two
// stages handed to the depth-first walk (stats/exact_walk.h).
#include <algorithm>
#include <vector>

#include "stats/exact_network.h"
#include "stats/exact_walk.h"

namespace exactimpl {

outcome attempt(const work& w, size_t most, double deadline,
                const exactlimits* lim, bool deep, ext eps,
                handoff* handoff, struct handoff* from) {
  outcome o;
  // A term counted at a stage is a node's weight times a factor, and at
  // the last stage times a tail; one left out is a node's weight. (The
  // walk adds its own.)
  o.round.e = w.noderound[w.m] + 1 + w.tailround.e;
  o.round.d = w.tailround.d;
  o.dropround.e = w.noderound[w.m];
  deep = deep && w.m >= 2;
  if (deep && from != nullptr && !from->nodes.empty()) {
    o.lower = from->lower;
    o.upper = from->upper;
    o.status = deepstages(w, from->nodes, eps, &o, deadline, lim);
    return o;
  }
  const size_t width = static_cast<size_t>(w.n1 + 1);
  std::vector<node> cur(1, node{1, 0, 0}), made;
  // The next stage's nodes are made count by count of the sum so far, each
  // count's merged in a table of its own (small enough to stay in the
  // cache), then added to made.
  nodetable next;
  std::vector<size_t> at(width + 1);  // cur's nodes of count s: [at[s], at[s + 1])
  size_t seen = 0;  // paths visited
  const double began = lim->now(lim->ctx);
  // Ends the pass with status, cur holding the nodes before stage i and
  // (lower, upper) the weight counted before it: o's sums as each stage
  // began.
  possum lower, upper;
  auto end = [&](attemptstatus status, int32_t i) {
    o.status = status;
    if (handoff != nullptr && !deep && i == w.m - 2) {
      handoff->nodes.swap(cur);
      handoff->lower = lower;
      handoff->upper = upper;
    }
    return o;
  };
  for (int32_t i = 0; i < w.m; i++) {
    if (!deep && handoff != nullptr && i == w.m - 2 &&
        static_cast<double>(cur.size()) * (w.r[i] + 1) * (w.r[i + 1] + 1) > lim->walkfrom) {
      return end(A_WALK, i);
    }
    if (deep && i == w.m - 2) {
      // What the first stages held is not needed now.
      std::vector<node>().swap(made);
      next = nodetable();
      o.status = deepstages(w, cur, eps, &o, deadline, lim);
      return o;
    }
    const int32_t r = w.r[i], lo = w.slo(i + 1), hi = w.shi(i + 1);
    const int64_t* ui = w.u[i].data();
    const ext* fi = w.fac[i].data();
    const int64_t* mx = &w.maxrem[(i + 1) * width];
    const int64_t* mn = &w.minrem[(i + 1) * width];
    const bool last = i == w.m - 1;
    // false when the attempt ends here.
    auto visit = [&](const node& nd, int32_t a) {
      if ((++seen & 4095) == 0 && lim->now(lim->ctx) >= deadline) {
        o.status = A_LATE;
        return false;
      }
      const int32_t s2 = nd.s + a;
      if (mx[s2] == kNone) return true;
      const ext p = nd.w * fi[nd.s * (r + 1) + a];
      const int64_t k = nd.k + ui[a];
      if (k + mn[s2] >= w.tc) {  // every completion counts
        o.lower.add(p);
        o.upper.add(p);
        return true;
      }
      if (k + mx[s2] < w.tn) return true;  // none does
      if (p < eps) {
        o.dropped.add(p);
        return true;
      }
      if (last) {  // the block's tails for the count it must hold
        const ext sure = p * w.tail(w.n1 - s2, w.tc - k);
        o.lower.add(sure);
        o.upper.add(w.tc == w.tn ? sure : p * w.tail(w.n1 - s2, w.tn - k));
        return true;
      }
      next.add(s2, k, p);
      if (made.size() + next.order.size() > most) {
        o.status = A_FULL;
        return false;
      }
      return true;
    };
    if (last) {
      // Nodes in order of their count and key, one count of this row at a
      // time: neighbouring lookups read the same count's tails, in order.
      std::sort(cur.begin(), cur.end(), [](const node& x, const node& y) {
        return x.s != y.s ? x.s < y.s : x.k < y.k;
      });
      for (int32_t a = 0; a <= r; a++) {
        for (const node& nd : cur) {
          if (a < lo - nd.s || a > hi - nd.s) continue;
          if (!visit(nd, a)) return o;
        }
      }
      break;
    }
    const size_t stageseen = seen;
    std::sort(cur.begin(), cur.end(),
              [](const node& x, const node& y) { return x.s < y.s; });
    std::fill(at.begin(), at.end(), 0);
    for (const node& nd : cur) at[nd.s + 1]++;
    for (size_t s = 0; s < width; s++) at[s + 1] += at[s];
    made.clear();
    for (int32_t s2 = lo; s2 <= hi; s2++) {
      for (int32_t a = std::max(0, s2 - w.shi(i)); a <= std::min(r, s2 - w.slo(i)); a++) {
        const int32_t s = s2 - a;
        for (size_t j = at[s]; j < at[s + 1]; j++) {
          if (!visit(cur[j], a)) return end(o.status, i);
        }
      }
      next.take(&made);
    }
    cur.swap(made);
    lower = o.lower;
    upper = o.upper;
    // Give up now when the next stage, if it makes nodes, would make
    // twice as many as fit, at this stage's share of new nodes per visit
    // (they merge more as the stages go on, but hardly by that much).
    const int32_t making = w.m - (deep ? 2 : 1);  // stages before these make nodes
    if (i + 1 < making &&
        static_cast<double>(cur.size()) * (w.r[i + 1] + 1) *
                (static_cast<double>(cur.size()) / static_cast<double>(seen - stageseen)) >
            2.0 * static_cast<double>(most)) {
      return end(A_FULL, i + 1);
    }
    // Give up now when the stages left before the last, each visiting at
    // least every node for every count of its row, would not end in time
    // at the rate so far. (The last stage makes no nodes, only lookups,
    // far faster.)
    if (seen > 100000) {
      double now = lim->now(lim->ctx), left = 0;
      for (int32_t j = i + 1; j < making; j++) left += w.r[j] + 1;
      left *= static_cast<double>(cur.size());
      if (now + (now - began) / static_cast<double>(seen) * left > deadline) {
        return end(A_LATE, i + 1);
      }
    }
  }
  if (w.m == 0) {
    o.lower.add(w.tail(w.n1, w.tc));
    o.upper.add(w.tail(w.n1, w.tn));
  }
  return o;
}

}  // namespace exactimpl
