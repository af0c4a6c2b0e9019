/*
 * Visits the reassignments of the samples by a depth-first walk that places one sample per level
 * and scores the finished table at each leaf. Group sums sit in a stack of rows, so stepping back
 * restores an index and subtracts nothing. prefixesfor cuts the tree into disjoint prefixes of
 * equal depth, and walkfrom covers the subtree below one of them.
 */
#include "stats/groups/walk.h"

namespace grouptest_ {

walker::walker(const frame& fr, double lim) : f(fr), limit(lim) {
  // The first G rows stay zero and stand for empty groups; row G + k takes the sum of whichever
  // group the sample at position k joins.
  size_t slots = static_cast<size_t>(f.G) + static_cast<size_t>(f.S);
  row.assign(slots * static_cast<size_t>(f.C), 0.0);
  total.assign(slots, 0.0);
  cur.resize(f.G);
  was.resize(f.S);
  rows.resize(f.G);
  totals.resize(f.G);
  if (f.maxt) hist.assign(static_cast<size_t>(f.C) + 1, 0);
  stats = f.hist0;
}

void walker::place(int32_t k, int32_t g) {
  int32_t s = f.order[k];
  size_t C = static_cast<size_t>(f.C);
  size_t slot = static_cast<size_t>(f.G) + static_cast<size_t>(k);
  const double* from = row.data() + static_cast<size_t>(cur[g]) * C;
  const double* v = f.w.data() + static_cast<size_t>(s) * C;
  double* to = row.data() + slot * C;
  for (size_t i = 0; i < C; i++) to[i] = from[i] + v[i];
  total[slot] = total[cur[g]] + f.tw[s];
  was[k] = cur[g];
  cur[g] = static_cast<int32_t>(slot);
  left[static_cast<size_t>(f.d->stratum[s]) * f.G + g]--;
}

void walker::unplace(int32_t k, int32_t g, int32_t before) {
  cur[g] = before;
  left[static_cast<size_t>(f.d->stratum[f.order[k]]) * f.G + g]++;
}

void walker::descend(int32_t k) {
  if (k == f.S) {
    size_t C = static_cast<size_t>(f.C);
    for (int32_t g = 0; g < f.G; g++) {
      rows[g] = row.data() + static_cast<size_t>(cur[g]) * C;
      totals[g] = total[cur[g]];
    }
    leaves++;
    double x2 = tablestat(f, rows.data(), totals.data());
    if (x2 >= limit) count++;
    if (f.hist) histadd(&stats, x2);
    // The rank runs from 0 to C, hence C + 1 bins.
    if (f.maxt) hist[maxtrankof(f, rows.data(), totals.data())]++;
    return;
  }
  size_t h = static_cast<size_t>(f.d->stratum[f.order[k]]) * f.G;
  for (int32_t g = 0; g < f.G; g++) {
    if (left[h + g] == 0) continue;
    place(k, g);
    descend(k + 1);
    unplace(k, g, was[k]);
  }
}

// prefix must fit the capacities, since place does not check left. count and leaves restart here,
// but hist and stats add up over calls.
void walker::walkfrom(const int32_t* prefix, int32_t depth) {
  for (int32_t g = 0; g < f.G; g++) cur[g] = g;
  left = f.cap;
  count = leaves = 0;
  for (int32_t k = 0; k < depth; k++) place(k, prefix[k]);
  descend(depth);
}

int32_t prefixesfor(const frame& f, size_t want,
                    std::vector<std::vector<int32_t>>* out) {
  out->assign(1, std::vector<int32_t>());
  int32_t depth = 0;
  std::vector<int32_t> left;
  // With one stratum and two groups of two, the levels hold 2, 4, 6 and 6 prefixes: want = 4 stops
  // at depth 2, while want = 64 ends at depth 4 with only 6.
  while (out->size() < want && depth < f.S) {
    std::vector<std::vector<int32_t>> next;
    size_t h = static_cast<size_t>(f.d->stratum[f.order[depth]]) * f.G;
    for (const std::vector<int32_t>& p : *out) {
      left = f.cap;
      for (int32_t k = 0; k < depth; k++) {
        left[static_cast<size_t>(f.d->stratum[f.order[k]]) * f.G + p[k]]--;
      }
      for (int32_t g = 0; g < f.G; g++) {
        if (left[h + g] == 0) continue;
        next.push_back(p);
        next.back().push_back(g);
      }
    }
    out->swap(next);
    depth++;
  }
  return depth;
}

}  // namespace grouptest_
