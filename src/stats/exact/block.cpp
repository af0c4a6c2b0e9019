// The dense block: the distribution of the key over the rows of small
// totals, for every first-column count t they can hold, and from it the
// conditional tails P(block key >= k | t) that every pass reads.
//
// Inputs: the block's row totals, w->rb (their sum) and w->n1. The cells
// are sums in double of products of the rows' weights C(r, a) / 2^r, all
// at most 1 and none below 2^-rb, so that none overflows or leaves the
// normal range. Each tail is the sum of a count's cells from the top, in
// extended precision, over the count's whole C(rb, t) / 2^rb, rounded
// once to double: below the count's lowest key it is 1 but for rounding,
// above its highest exactly 0. w->tailround bounds the roundings of every
// tail (stats/exact/rounding.h). Leaves out: the rows' order (the
// caller's) and the key units of the whole table (the block's unit 1/L
// divides them).
#include <atomic>
#include <cmath>
#include <numeric>
#include <vector>

#include "stats/exact/factors.h"
#include "stats/exact/team.h"
#include "stats/exact/work.h"

namespace exactimpl {

// The block's distribution, by a dense dynamic program in place: rows of
// higher counts are updated before they are read. Keys are kept in units
// of 1/Lc, Lc the least common multiple of the rows done, and spread out
// when a row needs finer units, so that the cells are dense and a row's
// update is a shifted multiply-add per count and value. The weights are
// C(r, a) / 2^r, exact, so that no cell overflows.
bool makeblock(work* w, const std::vector<int32_t>& rows, double deadline,
               const exactlimits* lim) {
  w->tmax = std::min(w->n1, w->rb);
  // Count t's cells hold keys blockleast to units * t, and a 0 above
  // them; the key k is at off[t] + k, and size is the whole.
  std::vector<int64_t> off;
  cells cell;
  int64_t size = 0;
  auto layout = [&](int64_t units) {
    off.assign(w->tmax + 1, 0);
    size = 0;
    for (int32_t t = 0; t <= w->tmax; t++) {
      const int64_t least = blockleast(t, units, w->rb);
      off[t] = size - least;
      size += units * t - least + 2;
    }
  };
  // Workers for the large updates and the tails, started when first
  // needed.
  const double teamwork = lim->teamwork > 0 ? lim->teamwork : 1 << 20;
  lazyteam lt{lim->workers};
  auto fresh = [&](int64_t n) {
    cells c(static_cast<size_t>(n));
    zero(&c, static_cast<double>(n) >= teamwork ? lt.get() : nullptr);
    return c;
  };
  int64_t Lc = 1;
  layout(Lc);
  cell = fresh(size);
  w->blo.assign(w->tmax + 1, INT64_MAX);
  w->bhi.assign(w->tmax + 1, -1);
  cell[0] = 1;
  w->blo[0] = w->bhi[0] = 0;
  int32_t reach = 0;
  for (int32_t r : rows) {
    if (lim->now(lim->ctx) >= deadline) return false;
    const int64_t L2 = Lc / std::gcd(Lc, r) * r;
    std::vector<int64_t> ub(r + 1);
    std::vector<double> c(r + 1);
    ext binom = 1;
    for (int32_t a = 0; a <= r; a++) {
      ub[a] = static_cast<int64_t>(a) * a * (L2 / r);
      c[a] = static_cast<double>(std::ldexp(binom, -r));
      binom = binom * (r - a) / (a + 1);  // exact: small integers
    }
    // Each count t2 of the block with the row is made in turn, from the
    // counts t2 - a of the block without it, a = 0, 1, ..., r in that
    // order: its cells stay in the cache while the terms come in.
    const int32_t reach2 = std::min(w->tmax, reach + r);
    if (L2 != Lc) {
      // Finer units: every key times f = L2 / Lc. The counts are made in
      // new cells, from the old ones, which are f times fewer than the
      // keys they span now.
      const int64_t f = L2 / Lc;
      std::vector<int64_t> old;
      old.swap(off);
      layout(L2);
      cells spread = fresh(size);
      std::vector<int64_t> lo2(w->tmax + 1, INT64_MAX), hi2(w->tmax + 1, -1);
      // Each count t2 is made from the old cells alone, so the counts can
      // be shared among workers with the same bits.
      auto make = [&](int32_t t2) {
        for (int32_t a = std::max(0, t2 - reach); a <= std::min(r, t2); a++) {
          const int32_t t = t2 - a;
          if (w->bhi[t] < 0) continue;
          const int64_t lo = w->blo[t], hi = w->bhi[t];
          const double* src = &cell[old[t]];
          double* dst = &spread[off[t2] + ub[a]];
          const double ca = c[a];
          for (int64_t k = lo; k <= hi; k++) dst[k * f] += ca * src[k];
          lo2[t2] = std::min(lo2[t2], lo * f + ub[a]);
          hi2[t2] = std::max(hi2[t2], hi * f + ub[a]);
        }
      };
      team* tm = static_cast<double>(size) >= teamwork ? lt.get() : nullptr;
      if (tm != nullptr) {
        std::atomic<int32_t> next{0};
        tm->run(
            [&](int) {
              for (int32_t n; !tm->stopped() && (n = next++) <= reach2;) make(reach2 - n);
            },
            [&] { return lim->now(lim->ctx) >= deadline; });
        if (tm->stopped()) return false;
      } else {
        for (int32_t t2 = reach2; t2 >= 0; t2--) {
          if ((t2 & 63) == 0 && lim->now(lim->ctx) >= deadline) return false;
          make(t2);
        }
      }
      cell.swap(spread);
      w->blo.swap(lo2);
      w->bhi.swap(hi2);
      Lc = L2;
      reach = reach2;
      continue;
    }
    // In place: from the highest count down, so that the counts read are
    // not yet made; a count's own cells first, times c[0].
    for (int32_t t2 = reach2; t2 >= 0; t2--) {
      if ((t2 & 63) == 0 && lim->now(lim->ctx) >= deadline) return false;
      double* to = &cell[off[t2]];
      if (t2 <= reach && w->bhi[t2] >= 0) {
        for (int64_t k = w->blo[t2]; k <= w->bhi[t2]; k++) to[k] *= c[0];
      }
      for (int32_t a = std::max(1, t2 - reach); a <= std::min(r, t2); a++) {
        const int32_t t = t2 - a;
        if (w->bhi[t] < 0) continue;
        const int64_t lo = w->blo[t], len = w->bhi[t] - lo + 1;
        const double* src = &cell[off[t] + lo];
        double* dst = to + lo + ub[a];
        const double ca = c[a];
        for (int64_t j = 0; j < len; j++) dst[j] += ca * src[j];
        w->blo[t2] = std::min(w->blo[t2], lo + ub[a]);
        w->bhi[t2] = std::max(w->bhi[t2], lo + len - 1 + ub[a]);
      }
    }
    reach = reach2;
  }
  // Tails conditional on t, summed from the top, in place, in runs
  // (possum) so that a count of many cells keeps its digits. The units
  // are now 1/L, L the least common multiple of all the block's rows.
  std::vector<ext> whole(w->tmax + 1);
  halfbinomials(w->rb, w->tmax, whole.data());
  w->bleast.assign(w->tmax + 1, 0);
  int64_t longest = 0;  // the most cells a count sums
  for (int32_t t = 0; t <= w->tmax; t++) {
    w->bleast[t] = blockleast(t, Lc, w->rb);
    if (w->bhi[t] >= 0) longest = std::max(longest, w->bhi[t] - w->blo[t] + 1);
  }
  // Each count's tails are its own, so many cells are shared among the
  // workers, count by count, with the same bits.
  auto tails = [&](int32_t t) {
    if (w->bhi[t] < 0) return;
    const int64_t o = off[t];
    possum acc;
    for (int64_t k = w->bhi[t]; k >= w->bleast[t]; k--) {
      if (k >= w->blo[t]) acc.add(cell[o + k]);
      cell[o + k] = static_cast<double>(acc.value() / whole[t]);
    }
  };
  team* tm = static_cast<double>(size) >= teamwork ? lt.get() : nullptr;
  if (tm != nullptr) {
    std::atomic<int32_t> next{0};
    tm->run(
        [&](int) {
          for (int32_t t; !tm->stopped() && (t = next++) <= w->tmax;) tails(t);
        },
        [&] { return lim->now(lim->ctx) >= deadline; });
    if (tm->stopped()) return false;
  } else {
    for (int32_t t = 0; t <= w->tmax; t++) tails(t);
  }
  // A cell's terms pass, for each row, through at most r additions (one
  // term for each count of the row, each from a distinct cell) and one
  // product, exact when C(r, a) / 2^r is a power of two (r <= 2); the
  // weights C(r, a) / 2^r are exact for r <= 56 and within 2r roundings
  // in extended precision and one to double beyond. Then the tail's sum,
  // the whole's 2 rb roundings, the quotient and the double.
  roundings& tr = w->tailround;
  tr = roundings();
  for (int32_t r : rows) {
    tr.d += r + (r >= 3) + (r > 56);
    tr.e += r > 56 ? 2.0 * r : 0;
  }
  tr.e += twolevel(static_cast<double>(longest), possum::kRunTerms) + 2.0 * w->rb + 1;
  tr.d += 1;
  w->boff.swap(off);
  w->btail.swap(cell);
  return true;
}

}  // namespace exactimpl
