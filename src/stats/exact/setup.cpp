// The work's set-up (stats/exact/work.h): which rows form the dense block
// and which are the network's stages, in what order, the key units and
// the tie threshold, then the block's tails and the stages' factors and
// key ranges. A table in, the read-only work out; nothing is counted here.
#include <algorithm>
#include <cmath>
#include <vector>

#include "stats/exact/factors.h"
#include "stats/exact/work.h"

namespace exactimpl {

namespace {

// The rows that join the block: order (the rows by total, smallest first)
// is rearranged so that they are its first ones, and the count of them is
// returned; w->L and w->rb are theirs, and blockrows their totals in the
// order they join.
size_t chooseblock(work* w, const int32_t* rowtot, std::vector<int32_t>* orderp,
                   int64_t dmax, const exactlimits* lim,
                   std::vector<int32_t>* blockrows) {
  std::vector<int32_t>& order = *orderp;
  const int32_t n1 = w->n1;
  // The block takes the smallest rows while its cells stay few.
  const int64_t cellcap = std::min<int64_t>(
      60000000, static_cast<int64_t>(lim->memory / 3 / sizeof(double)));
  size_t next = 0;
  for (; next < order.size(); next++) {
    int32_t r = rowtot[order[next]];
    if (r > lim->blockmax) break;
    int64_t L2 = lcmcap(w->L, r, std::min<int64_t>(dmax, 1 << 20));
    if (L2 == 0) break;
    int32_t rb2 = w->rb + r;
    if (blockcells(std::min(n1, rb2), L2, rb2) > cellcap) break;
    w->L = L2;
    w->rb = rb2;
    blockrows->push_back(r);
  }
  // The network's last stage makes no nodes, but its work is the nodes
  // before it times that row's counts, and the nodes multiply with every
  // large row. With a few large rows, those that keep the block's cells
  // fewest join it while they fit (a total that divides L costs nothing),
  // as long as two rows are left to the network. They fit in fewer cells
  // than the small rows while at most five are left: a large row's update
  // costs its counts times the block's cells, and the network's last two
  // stages, walked depth first when its nodes are too many, take large
  // rows well, but not as many as four stages before them. Nor does a row
  // join whose update would make more than kJoinWork multiply-adds (its
  // counts times the cells it is made from: those before they are spread
  // when it makes the unit finer, else the block's own), a third of a
  // second or so: rows of equal totals (which divide the unit, so that
  // they cost no cells) merge well in the network instead.
  constexpr double kJoinWork = 3e8;
  const int64_t joincap = std::min<int64_t>(cellcap, 20000000);
  if (lim->blockmax > 0 && order.size() - next <= 8) {
    while (order.size() - next > 2) {
      size_t pick = order.size();
      int64_t least = (order.size() - next > 5 ? cellcap : joincap) + 1,
              L2best = 0;
      for (size_t k = next; k < order.size(); k++) {
        int32_t r = rowtot[order[k]];
        int64_t L2 = lcmcap(w->L, r, std::min<int64_t>(dmax, 1 << 20));
        if (L2 == 0) continue;
        int64_t cells = blockcells(std::min(n1, w->rb + r), L2, w->rb + r);
        if (static_cast<double>(r + 1) *
                static_cast<double>(cells / (L2 / w->L)) >
            kJoinWork) {
          continue;
        }
        if (cells < least) {
          least = cells;
          pick = k;
          L2best = L2;
        }
      }
      if (pick == order.size()) break;
      std::rotate(order.begin() + static_cast<long>(next),
                  order.begin() + static_cast<long>(pick),
                  order.begin() + static_cast<long>(pick) + 1);
      w->L = L2best;
      w->rb += rowtot[order[next]];
      blockrows->push_back(rowtot[order[next]]);
      next++;
    }
  }
  return next;
}

// The stages' rows, order[next..] rearranged: rows of equal totals
// together, the most numerous totals first, as their keys add up to few
// distinct sums (a multiple of D / r each); among equally numerous totals
// the smaller first, so that the largest comes last, where no nodes are
// made.
std::vector<int32_t> orderstages(const int32_t* rowtot,
                                 const std::vector<int32_t>& order, size_t next,
                                 int32_t N) {
  std::vector<int32_t> many(static_cast<size_t>(N) + 1, 0);
  for (size_t k = next; k < order.size(); k++) many[rowtot[order[k]]]++;
  std::vector<int32_t> bigrows(order.begin() + static_cast<long>(next),
                               order.end());
  std::stable_sort(bigrows.begin(), bigrows.end(), [&](int32_t a, int32_t b) {
    int32_t ra = rowtot[a], rb = rowtot[b];
    if (many[ra] != many[rb]) return many[ra] > many[rb];
    return ra < rb;
  });
  return bigrows;
}

// The stages' totals and keys, the rows rounded, and the threshold from
// the observed key (kobs, the block's in units of 1/L, plus the stages').
void stagekeys(work* w, const int32_t* rowtot, const int32_t* first,
               const std::vector<int32_t>& bigrows, int64_t kobs) {
  w->m = static_cast<int32_t>(bigrows.size());
  wide uobs = static_cast<wide>(kobs) * w->q;
  for (int32_t i : bigrows) {
    int32_t r = rowtot[i];
    w->r.push_back(r);
    if (w->D % r != 0) w->E++;
    // No table has more than n1 in a row: the counts above take n1's key,
    // so that every key stays within D n1 (a^2 D / r for a up to a large
    // row's total would not fit in 64 bits).
    std::vector<int64_t> keys(r + 1);
    for (int32_t a = 0; a <= r; a++) {
      const int32_t c = std::min(a, w->n1);
      keys[a] = static_cast<int64_t>(static_cast<wide>(c) * c * w->D / r);
    }
    uobs += keys[first[i]];
    w->u.push_back(keys);
  }
  tiethreshold(w->N, w->n1, w->D, w->E, uobs, &w->tc, &w->tn);
}

// Each stage's factors P(a | s), hypergeometric (stats/exact/factors.h),
// and for every node the least and the greatest key its completions (the
// later stages and the block) can add, kNone where no completion exists;
// then the roundings of the factors and of the nodes' weights.
void stagefactors(work* w) {
  const int32_t n1 = w->n1;
  const size_t width = static_cast<size_t>(n1 + 1);
  w->maxrem.assign((w->m + 1) * width, kNone);
  w->minrem.assign((w->m + 1) * width, kNone);
  for (int32_t s = w->slo(w->m); s <= w->shi(w->m); s++) {
    w->maxrem[w->m * width + s] = w->bmax(n1 - s);
    w->minrem[w->m * width + s] = w->bmin(n1 - s);
  }
  for (int32_t i = w->m - 1; i >= 0; i--) {
    const int32_t r = w->r[i], lo = w->slo(i + 1), hi = w->shi(i + 1);
    const int64_t* mx = &w->maxrem[(i + 1) * width];
    const int64_t* mn = &w->minrem[(i + 1) * width];
    std::vector<ext> f(width * (r + 1), 0);
    for (int32_t s = w->slo(i); s <= w->shi(i); s++) {
      int64_t best = kNone, least = kNone;
      // The counts a that lead on, from lo - s to hi - s, are those the
      // factors have: a row of r among the rest[i] mutants left, n1 - s
      // of them in the first column.
      hyperrow(r, w->rest[i], n1 - s, &f[s * (r + 1)]);
      for (int32_t a = std::max(0, lo - s); a <= std::min(r, hi - s); a++) {
        if (mx[s + a] == kNone) continue;
        int64_t hiv = w->u[i][a] + mx[s + a], lov = w->u[i][a] + mn[s + a];
        if (best == kNone || hiv > best) best = hiv;
        if (least == kNone || lov < least) least = lov;
      }
      w->maxrem[i * width + s] = best;
      w->minrem[i * width + s] = least;
    }
    w->fac.push_back(std::move(f));
  }
  std::reverse(w->fac.begin(), w->fac.end());
  w->facround.assign(w->m, 0);
  w->noderound.assign(w->m + 1, 0);
  for (int32_t i = 0; i < w->m; i++) {
    w->facround[i] = hyperroundings(w->r[i]);
    w->noderound[i + 1] = w->noderound[i] + w->facround[i] + 1 + w->r[i];
  }
}

}  // namespace

bool makework(work* w, const int32_t* rowtot, const int32_t* first,
              int32_t rows, double deadline, const exactlimits* lim) {
  for (int32_t i = 0; i < rows; i++) {
    w->N += rowtot[i];
    w->n1 += first[i];
  }
  const int32_t n1 = w->n1;
  // Keys reach at most D * n1 (S <= n1); they, the bounds and their sums
  // stay within 63 bits.
  int64_t dmax = (int64_t{1} << 61) / std::max(n1, 1);
  if (lim->maxunits > 0) dmax = std::min(dmax, lim->maxunits);

  std::vector<int32_t> order(rows);
  for (int32_t i = 0; i < rows; i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return rowtot[a] < rowtot[b]; });

  std::vector<int32_t> blockrows;
  const size_t next = chooseblock(w, rowtot, &order, dmax, lim, &blockrows);
  int64_t kobs = 0;  // observed block key in units of 1/L
  for (size_t k = 0; k < next; k++) {
    int32_t i = order[k];
    kobs += static_cast<int64_t>(first[i]) * first[i] * (w->L / rowtot[i]);
  }
  w->D = keyunits(w->L, rowtot, order, next, dmax);
  w->q = w->D / w->L;
  stagekeys(w, rowtot, first, orderstages(rowtot, order, next, w->N), kobs);

  // Fixed tables: block cells, stage factors, bounds.
  size_t need =
      static_cast<size_t>(blockcells(std::min(n1, w->rb), w->L, w->rb)) *
      sizeof(double);
  for (int32_t r : w->r)
    need += static_cast<size_t>(n1 + 1) * (r + 1) * sizeof(ext);
  need += 2 * static_cast<size_t>(w->m + 1) * (n1 + 1) * sizeof(int64_t);
  if (need > lim->memory / 2) return false;
  w->bytes = need;

  if (!makeblock(w, blockrows, deadline, lim)) return false;

  w->rest.assign(w->m + 1, 0);
  w->rest[w->m] = w->rb;
  for (int32_t i = w->m - 1; i >= 0; i--) w->rest[i] = w->rest[i + 1] + w->r[i];
  stagefactors(w);
  return true;
}

}  // namespace exactimpl
