// The network's stages (internal to stats/exact*): its nodes, the table
// in which a stage's nodes merge, and one pass through the stages, with
// the hand-over of the nodes before the last two stages to the depth-first
// walk (stats/exact/walk.h).
//
// A pass reads the work (stats/exact/work.h) and adds to an outcome the
// weight of the tables it counts for certain (lower) and of those that may
// count (upper), in extended precision; with eps > 0 it also leaves out
// nodes and branches lighter than eps, and reports their weight (dropped),
// which the upper bound must add. Beside the sums it reports how many
// roundings each of their terms passed through at most (round, dropround,
// beside the additions of the sums themselves, which the sums count), so
// that its settling (stats/exact/attempts.h) can make certain bounds of
// them. With lim->workers > 1 a stage of many visits is shared among
// worker threads (stats/exact/team.h) sum by sum, with the same nodes and
// sums as on one. What it leaves out: the clock, which is the caller's.
#ifndef MCSPECTRA_STATS_EXACT_NETWORK_H_
#define MCSPECTRA_STATS_EXACT_NETWORK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/exact/exact.h"
#include "stats/exact/keys.h"
#include "stats/exact/rounding.h"
#include "stats/exact/work.h"

namespace exactimpl {

// A node of the network: the first-column count s after the stages done,
// the key so far, and the probability of reaching it.
struct node {
  ext w;
  int64_t k;
  int32_t s;
};

// The nodes of the next stage, merged on (s, k) by open addressing.
struct nodetable {
  struct slot {
    ext w;
    int64_t k;
    int32_t s, used;
  };
  std::vector<slot> v;
  std::vector<uint32_t> order;  // slots in the order they were filled

  static uint64_t hash(int32_t s, int64_t k) {
    uint64_t h = static_cast<uint64_t>(s) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(k) * 0xC2B2AE3D27D4EB4Full;
    return h ^ (h >> 31);
  }
  size_t find(int32_t s, int64_t k) const {
    size_t mask = v.size() - 1, h = hash(s, k) & mask;
    while (v[h].used && !(v[h].k == k && v[h].s == s)) h = (h + 1) & mask;
    return h;
  }
  void grow() {
    std::vector<slot> old(v.empty() ? 1024 : v.size() * 2);
    old.swap(v);
    for (uint32_t& o : order) {
      const slot& e = old[o];
      size_t h = find(e.s, e.k);
      v[h] = e;
      o = static_cast<uint32_t>(h);
    }
  }
  void add(int32_t s, int64_t k, ext w) {
    if (v.empty()) grow();
    size_t h = find(s, k);
    slot& e = v[h];
    if (e.used) {
      e.w += w;
      return;
    }
    e = slot{w, k, s, 1};
    order.push_back(static_cast<uint32_t>(h));
    if (order.size() * 2 > v.size()) grow();
  }
  // The nodes in fill order, after those in out; the table is left empty.
  void take(std::vector<node>* out) {
    for (uint32_t o : order) {
      slot& e = v[o];
      out->push_back(node{e.w, e.k, e.s});
      e.used = 0;
    }
    order.clear();
  }
};

// A_WALK: a pass stopped before the last two stages, for the walk.
enum attemptstatus { A_DONE, A_LATE, A_FULL, A_WALK };

struct outcome {
  attemptstatus status = A_DONE;
  possum lower, upper;
  possum dropped;              // weight of the branches left out as too light
  roundings round, dropround;  // of each term of lower and upper, of dropped
};

// One pass through the network, every distinct node kept: A_FULL when a
// stage would need more than most nodes, A_LATE when the deadline passes.
// The bounds are equal unless some keys were rounded. With deep (and at
// least two stages) the last two stages are walked depth first, and nodes
// and branches lighter than eps are left out (o.dropped holds their
// weight, which the upper bound must add).
//
// A pass without deep that ends early while its nodes are those before
// the last two stages leaves them in *handoff (if not null), with the
// weight it counted before them, and a pass with deep and from (not null)
// goes on from there. Given handoff, a pass also stops there (A_WALK) when
// those stages would visit many paths: the walk reads the block's tails
// for them far faster than this pass looks them up one by one, unless
// nearly all of them merge.
struct handoff {
  std::vector<node> nodes;
  possum lower, upper;
};
outcome attempt(const work& w, size_t most, double deadline,
                const exactlimits* lim, bool deep = false, ext eps = 0,
                handoff* handoff = nullptr, struct handoff* from = nullptr);

}  // namespace exactimpl

#endif  // MCSPECTRA_STATS_EXACT_NETWORK_H_
