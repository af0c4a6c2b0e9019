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

namespace {

// The block's distribution as it is made, by a dense dynamic program in
// place: rows of higher counts are updated before they are read. Keys are
// kept in units of 1/Lc, Lc the least common multiple of the rows done,
// and spread out when a row needs finer units, so that the cells are
// dense and a row's update is a shifted multiply-add per count and value.
// The weights are C(r, a) / 2^r, exact, so that no cell overflows.
struct blockmaker {
  blockmaker(work* w_, double deadline_, const exactlimits* lim_)
      : w(w_),
        deadline(deadline_),
        lim(lim_),
        teamwork(lim_->teamwork > 0 ? lim_->teamwork : 1 << 20),
        lt{lim_->workers} {}

  work* const w;
  const double deadline;
  const exactlimits* const lim;
  // Count t's cells hold keys blockleast to units * t, and a 0 above
  // them; the key k is at off[t] + k, and size is the whole.
  std::vector<int64_t> off;
  cells cell;
  int64_t size = 0;
  // Workers for the large updates and the tails, started when first
  // needed.
  const double teamwork;
  lazyteam lt;
  int64_t Lc = 1;     // the key units of the rows done
  int32_t reach = 0;  // the highest count they can hold

  // The team for a piece of work of n cells, or null for the calling
  // thread alone.
  team* teamfor(int64_t n) {
    return static_cast<double>(n) >= teamwork ? lt.get() : nullptr;
  }

  void layout(int64_t units) {
    off.assign(w->tmax + 1, 0);
    size = 0;
    for (int32_t t = 0; t <= w->tmax; t++) {
      const int64_t least = blockleast(t, units, w->rb);
      off[t] = size - least;
      size += units * t - least + 2;
    }
  }

  cells fresh(int64_t n) {
    cells c(static_cast<size_t>(n));
    zero(&c, teamfor(n));
    return c;
  }

  // The block of no rows: count 0, key 0, for certain.
  void begin() {
    layout(Lc);
    cell = fresh(size);
    w->blo.assign(w->tmax + 1, INT64_MAX);
    w->bhi.assign(w->tmax + 1, -1);
    cell[0] = 1;
    w->blo[0] = w->bhi[0] = 0;
  }

  // Adds a row of total r; false when the deadline passed. Each count t2
  // of the block with the row is made in turn, from the counts t2 - a of
  // the block without it, a = 0, 1, ..., r in that order: its cells stay
  // in the cache while the terms come in.
  bool addrow(int32_t r) {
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
    const int32_t reach2 = std::min(w->tmax, reach + r);
    if (L2 != Lc && !spread(r, L2, ub, c, reach2)) return false;
    if (L2 == Lc && !inplace(r, ub, c, reach2)) return false;
    Lc = L2;
    reach = reach2;
    return true;
  }

  // Finer units: every key times f = L2 / Lc. The counts are made in new
  // cells, from the old ones, which are f times fewer than the keys they
  // span now.
  bool spread(int32_t r, int64_t L2, const std::vector<int64_t>& ub,
              const std::vector<double>& c, int32_t reach2) {
    const int64_t f = L2 / Lc;
    std::vector<int64_t> old;
    old.swap(off);
    layout(L2);
    cells finer = fresh(size);
    std::vector<int64_t> lo2(w->tmax + 1, INT64_MAX), hi2(w->tmax + 1, -1);
    // Each count t2 is made from the old cells alone, so the counts can
    // be shared among workers with the same bits.
    auto make = [&](int32_t t2) {
      for (int32_t a = std::max(0, t2 - reach); a <= std::min(r, t2); a++) {
        const int32_t t = t2 - a;
        if (w->bhi[t] < 0) continue;
        const int64_t lo = w->blo[t], hi = w->bhi[t];
        const double* src = &cell[old[t]];
        double* dst = &finer[off[t2] + ub[a]];
        const double ca = c[a];
        for (int64_t k = lo; k <= hi; k++) dst[k * f] += ca * src[k];
        lo2[t2] = std::min(lo2[t2], lo * f + ub[a]);
        hi2[t2] = std::max(hi2[t2], hi * f + ub[a]);
      }
    };
    team* tm = teamfor(size);
    if (tm != nullptr) {
      std::atomic<int32_t> next{0};
      tm->run(
          [&](int) {
            for (int32_t n; !tm->stopped() && (n = next++) <= reach2;)
              make(reach2 - n);
          },
          [&] { return lim->now(lim->ctx) >= deadline; });
      if (tm->stopped()) return false;
    } else {
      for (int32_t t2 = reach2; t2 >= 0; t2--) {
        if ((t2 & 63) == 0 && lim->now(lim->ctx) >= deadline) return false;
        make(t2);
      }
    }
    cell.swap(finer);
    w->blo.swap(lo2);
    w->bhi.swap(hi2);
    return true;
  }

  // In place: from the highest count down, so that the counts read are
  // not yet made; a count's own cells first, times c[0].
  bool inplace(int32_t r, const std::vector<int64_t>& ub,
               const std::vector<double>& c, int32_t reach2) {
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
    return true;
  }

  // Tails conditional on t, summed from the top, in place, in runs
  // (possum) so that a count of many cells keeps its digits. The units
  // are now 1/L, L the least common multiple of all the block's rows.
  // *longest is set to the most cells a count sums. False when the
  // deadline passed.
  bool tails(int64_t* longest) {
    std::vector<ext> whole(w->tmax + 1);
    halfbinomials(w->rb, w->tmax, whole.data());
    w->bleast.assign(w->tmax + 1, 0);
    *longest = 0;
    for (int32_t t = 0; t <= w->tmax; t++) {
      w->bleast[t] = blockleast(t, Lc, w->rb);
      if (w->bhi[t] >= 0)
        *longest = std::max(*longest, w->bhi[t] - w->blo[t] + 1);
    }
    // Each count's tails are its own, so many cells are shared among the
    // workers, count by count, with the same bits.
    auto sum = [&](int32_t t) {
      if (w->bhi[t] < 0) return;
      const int64_t o = off[t];
      possum acc;
      for (int64_t k = w->bhi[t]; k >= w->bleast[t]; k--) {
        if (k >= w->blo[t]) acc.add(cell[o + k]);
        cell[o + k] = static_cast<double>(acc.value() / whole[t]);
      }
    };
    team* tm = teamfor(size);
    if (tm != nullptr) {
      std::atomic<int32_t> next{0};
      tm->run(
          [&](int) {
            for (int32_t t; !tm->stopped() && (t = next++) <= w->tmax;) sum(t);
          },
          [&] { return lim->now(lim->ctx) >= deadline; });
      if (tm->stopped()) return false;
    } else {
      for (int32_t t = 0; t <= w->tmax; t++) sum(t);
    }
    return true;
  }
};

// The roundings of every tail of the block of these rows, whose counts sum
// at most longest cells. A cell's terms pass, for each row, through at
// most r additions (one term for each count of the row, each from a
// distinct cell) and one product, exact when C(r, a) / 2^r is a power of
// two (r <= 2); the weights C(r, a) / 2^r are exact for r <= 56 and within
// 2r roundings in extended precision and one to double beyond. Then the
// tail's sum, the whole's 2 rb roundings, the quotient and the double.
roundings tailroundings(const std::vector<int32_t>& rows, int32_t rb,
                        int64_t longest) {
  roundings tr;
  for (int32_t r : rows) {
    tr.d += r + (r >= 3) + (r > 56);
    tr.e += r > 56 ? 2.0 * r : 0;
  }
  tr.e +=
      twolevel(static_cast<double>(longest), possum::kRunTerms) + 2.0 * rb + 1;
  tr.d += 1;
  return tr;
}

}  // namespace

bool makeblock(work* w, const std::vector<int32_t>& rows, double deadline,
               const exactlimits* lim) {
  w->tmax = std::min(w->n1, w->rb);
  blockmaker b(w, deadline, lim);
  b.begin();
  for (int32_t r : rows) {
    if (!b.addrow(r)) return false;
  }
  int64_t longest = 0;
  if (!b.tails(&longest)) return false;
  w->tailround = tailroundings(rows, w->rb, longest);
  w->boff.swap(b.off);
  w->btail.swap(b.cell);
  return true;
}

}  // namespace exactimpl
