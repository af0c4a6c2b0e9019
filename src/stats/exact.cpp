#include "stats/exact.h"

#include "stats/exactgrid.h"
#include "stats/tailsum.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

namespace {

typedef long double ext;  // probabilities, summed from positive terms
typedef __int128 wide;    // products of keys and totals
typedef unsigned __int128 uwide;

// A count of the first column that no table reaches, in the key bounds.
constexpr int64_t kNone = INT64_MIN;

// The threshold's tolerance, 1e-9 of the observed statistic, as a fraction.
constexpr int64_t kTolDen = 1000000000;

// lcm(a, b), or 0 when it exceeds cap.
int64_t lcmcap(int64_t a, int64_t b, int64_t cap) {
  wide v = static_cast<wide>(a / std::gcd(a, b)) * b;
  return v > cap ? 0 : static_cast<int64_t>(v);
}

// The least key of count t in a block of total rb, in units of 1/L:
// sum a_i^2 / r_i is at least t^2 / rb.
int64_t blockleast(int64_t t, int64_t L, int64_t rb) {
  return rb == 0 ? 0 : static_cast<int64_t>(static_cast<wide>(L) * t * t / rb);
}

// Dense cells of a block of total rb for first-column counts 0..tmax,
// with keys from blockleast to L*t for count t (the key a^2/r of a row
// never exceeds a), and one more above them that stays 0.
int64_t blockcells(int64_t tmax, int64_t L, int64_t rb) {
  int64_t cells = 0;
  for (int64_t t = 0; t <= tmax; t++) cells += L * t - blockleast(t, L, rb) + 2;
  return cells;
}

// Everything an attempt reads: the keys, the threshold, the block's
// conditional tails and the network's stages with their bounds.
struct work {
  int32_t N = 0, n1 = 0;
  int64_t D = 1;    // key units per unit of S
  int32_t E = 0;    // rows whose keys are rounded down (each by < 1 unit)
  int64_t tc = 0;   // a table whose key reaches tc counts for certain
  int64_t tn = 0;   // one whose key stays below tn does not, for certain

  // The block: rows with small totals, their least common multiple L and
  // total rb; cells hold P(block key >= k/L | t) for t up to tmax.
  int64_t L = 1, q = 1;  // q = D / L
  int32_t rb = 0, tmax = 0;
  // Count t's key k is at btail[boff[t] + k], for k from bleast[t] (no
  // key is lower) to bhi[t], and the cell above bhi[t] holds 0; blo[t] is
  // the lowest key there is.
  std::vector<int64_t> boff, bleast, blo, bhi;
  std::vector<double> btail;  // rounded once from the extended sums

  // The network: stage i is a row of total r[i]; rest[i] is the total of
  // the rows from stage i on, block included.
  int32_t m = 0;
  std::vector<int32_t> r, rest;
  std::vector<std::vector<int64_t>> u;  // key of each first-column count
  std::vector<std::vector<ext>> fac;    // P(a at stage i | s before it)
  std::vector<int64_t> maxrem, minrem;  // completions' key range per node

  int32_t slo(int i) const { return std::max(0, n1 - rest[i]); }
  int32_t shi(int i) const { return std::min(n1, N - rest[i]); }

  // P(block key in key units >= x | t).
  ext tail(int32_t t, int64_t x) const {
    if (bhi[t] < 0) return 0;
    int64_t k = x <= 0 ? 0 : (x + q - 1) / q;
    if (k > bhi[t]) return 0;
    return btail[boff[t] + std::max(k, bleast[t])];
  }
  int64_t bmin(int32_t t) const { return bhi[t] < 0 ? kNone : blo[t] * q; }
  int64_t bmax(int32_t t) const { return bhi[t] < 0 ? kNone : bhi[t] * q; }

  size_t bytes = 0;  // memory held by the above
};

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
  std::vector<double> cell;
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
  int64_t Lc = 1;
  layout(Lc);
  cell.assign(static_cast<size_t>(size), 0);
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
      std::vector<double> spread(static_cast<size_t>(size), 0);
      std::vector<int64_t> lo2(w->tmax + 1, INT64_MAX), hi2(w->tmax + 1, -1);
      for (int32_t t2 = reach2; t2 >= 0; t2--) {
        if ((t2 & 63) == 0 && lim->now(lim->ctx) >= deadline) return false;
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
  // Tails conditional on t, summed from the top, in place; below the
  // lowest key the sum is the whole, so the tail there is exactly 1. The
  // units are now 1/L, L the least common multiple of all the block's
  // rows.
  w->bleast.assign(w->tmax + 1, 0);
  for (int32_t t = 0; t <= w->tmax; t++) {
    w->bleast[t] = blockleast(t, Lc, w->rb);
    if (w->bhi[t] < 0) continue;
    const int64_t o = off[t];
    ext total = 0;
    for (int64_t k = w->blo[t]; k <= w->bhi[t]; k++) total += cell[o + k];
    ext acc = 0;
    for (int64_t k = w->bhi[t]; k >= w->bleast[t]; k--) {
      if (k >= w->blo[t]) acc += cell[o + k];
      cell[o + k] = static_cast<double>(acc / total);
    }
  }
  w->boff.swap(off);
  w->btail.swap(cell);
  return true;
}

// Sets up the work; false when the fixed tables would not fit in memory or
// the deadline passed.
bool makework(work* w, const int32_t* rowtot, const int32_t* first,
              int32_t rows, double deadline, const exactlimits* lim) {
  for (int32_t i = 0; i < rows; i++) {
    w->N += rowtot[i];
    w->n1 += first[i];
  }
  const int32_t n1 = w->n1, N = w->N;
  // Keys reach at most D * n1 (S <= n1); they, the bounds and their sums
  // stay within 63 bits.
  int64_t dmax = (int64_t{1} << 61) / std::max(n1, 1);
  if (lim->maxunits > 0) dmax = std::min(dmax, lim->maxunits);

  std::vector<int32_t> order(rows);
  for (int32_t i = 0; i < rows; i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return rowtot[a] < rowtot[b];
  });

  // The block takes the smallest rows while its cells stay few.
  const int64_t cellcap = std::min<int64_t>(
      60000000, static_cast<int64_t>(lim->memory / 3 / sizeof(double)));
  std::vector<int32_t> blockrows, bigrows;
  int64_t kobs = 0;  // observed block key in units of 1/L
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
    blockrows.push_back(r);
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
      int64_t least = (order.size() - next > 5 ? cellcap : joincap) + 1, L2best = 0;
      for (size_t k = next; k < order.size(); k++) {
        int32_t r = rowtot[order[k]];
        int64_t L2 = lcmcap(w->L, r, std::min<int64_t>(dmax, 1 << 20));
        if (L2 == 0) continue;
        int64_t cells = blockcells(std::min(n1, w->rb + r), L2, w->rb + r);
        if (static_cast<double>(r + 1) * static_cast<double>(cells / (L2 / w->L)) > kJoinWork) {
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
      blockrows.push_back(rowtot[order[next]]);
      next++;
    }
  }
  for (size_t k = 0; k < next; k++) {
    int32_t i = order[k];
    kobs += static_cast<int64_t>(first[i]) * first[i] * (w->L / rowtot[i]);
  }
  // D: the least common multiple of the block's and as many other totals
  // as fit, smallest first, then doubled as far as it fits so that the
  // rounded keys are fine.
  w->D = w->L;
  for (size_t k = next; k < order.size(); k++) {
    int64_t d2 = lcmcap(w->D, rowtot[order[k]], dmax);
    if (d2 != 0) w->D = d2;
  }
  while (w->D <= dmax / 2) w->D *= 2;
  w->q = w->D / w->L;

  // Stages: rows of equal totals together, the most numerous totals first,
  // as their keys add up to few distinct sums (a multiple of D / r each);
  // among equally numerous totals the smaller first, so that the largest
  // comes last, where no nodes are made.
  std::vector<int32_t> many(static_cast<size_t>(N) + 1, 0);
  for (size_t k = next; k < order.size(); k++) many[rowtot[order[k]]]++;
  bigrows.assign(order.begin() + static_cast<long>(next), order.end());
  std::stable_sort(bigrows.begin(), bigrows.end(), [&](int32_t a, int32_t b) {
    int32_t ra = rowtot[a], rb = rowtot[b];
    if (many[ra] != many[rb]) return many[ra] > many[rb];
    return ra < rb;
  });
  w->m = static_cast<int32_t>(bigrows.size());
  wide uobs = static_cast<wide>(kobs) * w->q;
  for (int32_t i : bigrows) {
    int32_t r = rowtot[i];
    w->r.push_back(r);
    if (w->D % r != 0) w->E++;
    std::vector<int64_t> keys(r + 1);
    for (int32_t a = 0; a <= r; a++) {
      keys[a] = static_cast<int64_t>(static_cast<wide>(a) * a * w->D / r);
    }
    uobs += keys[first[i]];
    w->u.push_back(keys);
  }

  // The threshold: S >= S_obs - 1e-9 (S_obs - n1^2 / N), the rule
  // X^2 >= X^2_obs - 1e-9 X^2_obs; in key units, with K_obs the observed
  // key, K >= ((1e9 - 1) N K_obs + D n1^2) / (1e9 N). A rounded observed key
  // lies in [uobs, uobs + E), which widens the band between tn and tc.
  const wide den = static_cast<wide>(kTolDen) * N;
  auto thr = [&](wide k) {
    return static_cast<wide>(kTolDen - 1) * N * k +
           static_cast<wide>(w->D) * n1 * n1;
  };
  auto ceildiv = [&](wide a) { return static_cast<int64_t>((a + den - 1) / den); };
  if (w->E == 0) {
    w->tc = w->tn = ceildiv(thr(uobs));
  } else {
    w->tc = ceildiv(thr(uobs + w->E));
    w->tn = static_cast<int64_t>(thr(uobs) / den) - w->E + 1;
  }

  // Fixed tables: block cells, stage factors, bounds.
  size_t need = static_cast<size_t>(blockcells(std::min(n1, w->rb), w->L, w->rb)) *
                sizeof(double);
  for (int32_t r : w->r) need += static_cast<size_t>(n1 + 1) * (r + 1) * sizeof(ext);
  need += 2 * static_cast<size_t>(w->m + 1) * (n1 + 1) * sizeof(int64_t);
  if (need > lim->memory / 2) return false;
  w->bytes = need;

  if (!makeblock(w, blockrows, deadline, lim)) return false;

  w->rest.assign(w->m + 1, 0);
  w->rest[w->m] = w->rb;
  for (int32_t i = w->m - 1; i >= 0; i--) w->rest[i] = w->rest[i + 1] + w->r[i];

  const std::vector<ext> lf = [&] {
    std::vector<ext> v(N + 1);
    for (int32_t k = 0; k <= N; k++) v[k] = std::lgamma(static_cast<ext>(k) + 1);
    return v;
  }();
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
      for (int32_t a = std::max(0, lo - s); a <= std::min(r, hi - s); a++) {
        f[s * (r + 1) + a] = std::exp(
            lf[r] - lf[a] - lf[r - a] + lf[w->rest[i + 1]] - lf[n1 - s - a] -
            lf[w->rest[i + 1] - (n1 - s - a)] - lf[w->rest[i]] + lf[n1 - s] +
            lf[w->rest[i] - (n1 - s)]);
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
  return true;
}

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
  attemptstatus status;
  ext lower, upper;
  ext dropped;  // weight of the branches left out as too light
};

// A stage's factors f[s (r + 1) + a] = P(a | s), with for each s the
// count of the largest factor and the factors' sums below and above each
// a, summed from the ends so that small ones keep their digits.
struct factorsums {
  int32_t r;
  const ext* f;
  std::vector<double> fd;  // f rounded, for the searches
  std::vector<int32_t> mode;
  std::vector<ext> below, above;

  factorsums(const ext* f_, int32_t r_, int32_t n1) : r(r_), f(f_) {
    const size_t row = static_cast<size_t>(r) + 1;
    fd.assign(f, f + (n1 + 1) * row);
    mode.assign(n1 + 1, 0);
    below.assign((n1 + 1) * row, 0);
    above.assign((n1 + 1) * row, 0);
    for (int32_t s = 0; s <= n1; s++) {
      const ext* fs = f + s * row;
      ext acc = 0;
      for (int32_t a = 0; a <= r; a++) {
        below[s * row + a] = acc;
        acc += fs[a];
        if (fs[a] > fs[mode[s]]) mode[s] = a;
      }
      acc = 0;
      for (int32_t a = r; a >= 0; a--) {
        above[s * row + a] = acc;
        acc += fs[a];
      }
    }
  }

  // The counts a in [amin, amax] whose factor given s is at least thr (as
  // doubles), [*lo, *hi]: an interval around the largest, as the factors
  // are unimodal (log-concave) in a, and the narrower the higher thr is;
  // empty (lo > hi) when none is. Returns the weight of the others.
  ext heavy(int32_t s, int32_t amin, int32_t amax, double thr, int32_t* lo,
            int32_t* hi) const {
    const size_t o = static_cast<size_t>(s) * (r + 1);
    const double* fs = fd.data() + o;
    const int32_t top = std::min(std::max(mode[s], amin), amax);
    if (fs[top] < thr) {
      *lo = 1, *hi = 0;
      return below[o + amax] + f[o + amax] - below[o + amin];
    }
    int32_t l = amin, h = top;  // the first a with fs[a] >= thr
    while (l < h) {
      int32_t mid = l + (h - l) / 2;
      if (fs[mid] >= thr) h = mid; else l = mid + 1;
    }
    *lo = l;
    l = top, h = amax;  // the last one
    while (l < h) {
      int32_t mid = h - (h - l) / 2;
      if (fs[mid] >= thr) l = mid; else h = mid - 1;
    }
    *hi = h;
    return (below[o + *lo] - below[o + amin]) + (above[o + *hi] - above[o + amax]);
  }
};

// A way through the network's last but one stage to a sum s3, waiting
// for the last row: its weight, and the threshold left for the last row
// and the block (tc, and with rounded keys tn, less the key so far) as
// the walk reads it (see deepstages).
struct branch {
  double p;
  int64_t Xc, Xn;
  int32_t c;  // its class: which of the last row's counts it follows
};

// The network's last two stages from the nodes cur before them, without
// making nodes for them, sum s3 of the last but one by sum s3.
//
// The branches to s3 are listed first; those from nodes whose every
// completion counts are summed at once, and those of which none does are
// not made. Those lighter than eps are left out (their weight kept in
// o->dropped), and each keeps only the counts a of the last row whose
// weight is at least eps: an interval around the likeliest count, the
// wider the heavier the branch, and the intervals are nested. So, in
// order of their intervals, the widest first, the branches that follow a
// count a are the first ones. Then, for each a, the block's tails of its
// count t = n1 - s3 - a are read for those branches, one after another
// from the same count's tails while they are in the cache (stats/tailsum.h).
//
// No division is made there. With keys split as q Q + R (0 <= R < q), the
// least block key that reaches a branch's threshold is Q less the row's Q,
// plus 1 when the branch's R exceeds the row's. The last row has few
// distinct R's, and R exceeds the row's exactly when more of them are
// below R than below the row's: so a branch keeps, in one number X, its
// Q (within the range where it decides anything) shifted left and the
// count of the row's R's below its R, and one subtraction and shift give
// the key less 1.
//
// Sorts the nodes in place. A_LATE when the deadline passed, A_FULL when
// the walk would not fit in memory.
attemptstatus deepstages(const work& w, std::vector<node>& sorted, ext eps,
                         outcome* o, double deadline,
                         const exactlimits* lim) {
  const size_t width = static_cast<size_t>(w.n1 + 1);
  const int32_t i3 = w.m - 2, i4 = w.m - 1;
  const int32_t r3 = w.r[i3], r4 = w.r[i4];
  const int32_t lo3 = w.slo(i3 + 1), hi3 = w.shi(i3 + 1);
  const int32_t lo4 = w.slo(i4 + 1), hi4 = w.shi(i4 + 1);
  const int64_t* u3 = w.u[i3].data();
  const int64_t* mx3 = &w.maxrem[(i3 + 1) * width];
  const int64_t* mn3 = &w.minrem[(i3 + 1) * width];
  const factorsums c4(w.fac[i4].data(), r4, w.n1);
  const ext* f4 = w.fac[i4].data();
  const int64_t q = w.q;
  std::vector<int64_t> Q4(r4 + 1), R4(r4 + 1);
  for (int32_t a = 0; a <= r4; a++) {
    Q4[a] = w.u[i4][a] / q;
    R4[a] = w.u[i4][a] % q;
  }
  auto split = [q](int64_t y, int64_t* Q, int64_t* R) {
    int64_t d = y / q, m = y % q;
    if (m < 0) m += q, d--;
    *Q = d, *R = m;
  };
  const bool two = w.tc != w.tn;
  // (Below the normal doubles nothing is left out: the weights there are
  // too small to matter anyway.)
  if (eps < 1e-300L) eps = 0;
  const double epsd = static_cast<double>(eps);
  const bool cut = eps > 0;
  const double* tails = w.btail.data();
  std::sort(sorted.begin(), sorted.end(), [](const node& x, const node& y) {
    return x.s != y.s ? x.s < y.s : x.k < y.k;
  });
  std::vector<size_t> from(width + 1, 0);  // count s: [from[s], from[s + 1])
  for (const node& nd : sorted) from[nd.s + 1]++;
  for (size_t s = 0; s < width; s++) from[s + 1] += from[s];
  // Thresholds left after each node, and the keys of the last but one
  // row, split once: a branch's split then follows with a borrow.
  const size_t nodes = sorted.size(), row4 = static_cast<size_t>(r4) + 1;
  // The branches there can be to a count s3, for the rate of the work and
  // for memory: the walk gives up at once when what it holds (beside the
  // nodes, the fixed tables and the first pass's room) would not fit.
  auto ways = [&](int32_t s3) {
    size_t v = 0;
    for (int32_t a3 = 0; a3 <= std::min(r3, s3); a3++) {
      v += from[s3 - a3 + 1] - from[s3 - a3];
    }
    return v;
  };
  size_t widest = 0;
  double all = 0;
  for (int32_t s3 = lo3; s3 <= hi3; s3++) {
    widest = std::max(widest, ways(s3));
    all += static_cast<double>(ways(s3));
  }
  // Per node its splits, key and weights; per branch of the widest s3 its
  // record, and for each s3 of a group what the reading of the tails takes
  // of it; the last row's factor sums and the last but one's factors in
  // double.
  const size_t need =
      nodes * ((two ? 5 : 3) * sizeof(int64_t) + 2 * sizeof(double)) +
      widest * sizeof(branch) + width * row4 * (sizeof(double) + 2 * sizeof(ext)) +
      width * (static_cast<size_t>(r3) + 1) * sizeof(double);
  const size_t perslot = widest * (two ? 3 : 2) * sizeof(int64_t);
  const size_t held = w.bytes + nodes * sizeof(node) + need;
  if (held + perslot > lim->memory) return A_FULL;
  // The groups are of 8 when a count of the block holds more tails than a
  // processor's own cache takes beside a tile of branches (512 KB of
  // them), as far as memory allows; else of 1.
  int64_t region = 0;
  for (int32_t t = 0; t <= w.tmax; t++) {
    if (w.bhi[t] >= 0) region = std::max(region, w.bhi[t] - w.bleast[t] + 2);
  }
  int32_t groupsize = lim->walkgroup > 0 ? lim->walkgroup
                      : region * static_cast<int64_t>(sizeof(double)) > (512 << 10) ? 8
                                                                                     : 1;
  while (groupsize > 1 && held + groupsize * perslot > lim->memory) groupsize--;
  std::vector<int64_t> nQc(nodes), nRc(nodes), nQn(two ? nodes : 0), nRn(two ? nodes : 0);
  for (size_t j = 0; j < nodes; j++) {
    split(w.tc - sorted[j].k, &nQc[j], &nRc[j]);
    if (two) split(w.tn - sorted[j].k, &nQn[j], &nRn[j]);
  }
  std::vector<int64_t> Q3(r3 + 1), R3(r3 + 1);
  for (int32_t a = 0; a <= r3; a++) split(u3[a], &Q3[a], &R3[a]);
  // The last row's distinct R's, in order, in at most 2^sh; a count's
  // Y, so that (X - Y) >> sh is the least key reaching a branch's
  // threshold less 1; and the range of Q's that decide anything: below
  // -1 every key reaches the threshold, above top none does.
  std::vector<int64_t> rv(R4);
  std::sort(rv.begin(), rv.end());
  rv.erase(std::unique(rv.begin(), rv.end()), rv.end());
  int32_t sh = 0;
  while ((size_t{1} << sh) < rv.size()) sh++;
  // How many of rv are below R (0 <= R < q), found from R's bucket: the
  // buckets split 0..q-1 into nb, R's is (R M) >> 64 with M = 2^64 nb / q
  // rounded down (or R itself when q <= nb), which never falls as R rises,
  // and first[b] counts the R's of the buckets before b. Then only the
  // R's in R's own bucket are looked at, and a bucket holds few: rv ends
  // with one above every R, where the looking stops.
  const uint64_t nb = std::min<uint64_t>(static_cast<uint64_t>(q), 8 * rv.size());
  const uint64_t M = static_cast<uint64_t>(q) <= nb
                         ? 0
                         : static_cast<uint64_t>((static_cast<uwide>(nb) << 64) /
                                                 static_cast<uint64_t>(q));
  auto bucketof = [&](int64_t R) {
    return M == 0 ? static_cast<uint64_t>(R)
                  : static_cast<uint64_t>((static_cast<uwide>(R) * M) >> 64);
  };
  std::vector<uint32_t> first(nb + 1, 0);
  for (int64_t v : rv) first[bucketof(v) + 1]++;
  for (uint64_t b = 0; b < nb; b++) first[b + 1] += first[b];
  rv.push_back(INT64_MAX);
  auto below = [&](int64_t R) {
    uint32_t i = first[bucketof(R)];
    while (rv[i] < R) i++;
    return static_cast<int64_t>(i);
  };
  std::vector<int64_t> Y4(r4 + 1);
  for (int32_t a = 0; a <= r4; a++) Y4[a] = (Q4[a] << sh) + below(R4[a]) + 1;
  const int64_t top = Q4[r4] + *std::max_element(w.bhi.begin(), w.bhi.end()) + 1;
  auto pack = [&](int64_t Q, int64_t R) {
    return std::min(std::max(Q, int64_t{-1}), top) * (int64_t{1} << sh) + below(R);
  };
  // y - u for y = q Qy + Ry and u = q Qu + Ru.
  auto less = [q](int64_t Qy, int64_t Ry, int64_t Qu, int64_t Ru, int64_t* Q,
                  int64_t* R) {
    const bool borrow = Ry < Ru;
    *Q = Qy - Qu - borrow;
    *R = Ry - Ru + (borrow ? q : 0);
  };

  // Keys and weights, in double from here (the branches keep theirs in
  // double), and for each count s the weights summed from its last node
  // down: the nodes of a count whose every completion counts, for a count
  // of the last but one row, are those from some key on.
  std::vector<int64_t> nk(nodes);
  std::vector<double> wd(nodes), wsum(nodes);
  for (size_t j = 0; j < nodes; j++) {
    nk[j] = sorted[j].k;
    wd[j] = static_cast<double>(sorted[j].w);
  }
  for (size_t s = 0; s < width; s++) {
    ext acc = 0;
    for (size_t j = from[s + 1]; j-- > from[s];) {
      acc += sorted[j].w;
      wsum[j] = static_cast<double>(acc);
    }
  }
  const std::vector<double> f3d(w.fac[i3].begin(), w.fac[i3].end());
  // The intervals of counts of the last row for thresholds 2^k, k from
  // kmin (eps's power) to 0, and the weight outside each.
  struct band {
    int32_t lo, hi;
    double out;
  };
  auto bitsof = [](double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
  };
  // The power of two at or below x > 0 (a normal double).
  auto powerbelow = [&](double x) {
    return static_cast<int32_t>((bitsof(x) >> 52) & 0x7FF) - 1023;
  };
  // That of x / y for normal x, y > 0, without dividing: the powers'
  // difference, less 1 when x's fraction is below y's.
  constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
  auto powerratio = [&](double x, double y) {
    return powerbelow(x) - powerbelow(y) -
           static_cast<int32_t>((bitsof(x) & kFraction) < (bitsof(y) & kFraction));
  };
  const int32_t kmin = cut ? powerbelow(epsd) : 0;
  // Class c = k - kmin: the branches whose counts are those of threshold
  // 2^k (all of them, in one class, when eps is 0).
  const size_t classes = static_cast<size_t>(1 - kmin);
  std::vector<band> cls(classes);
  std::vector<size_t> many(classes + 1);  // branches per class, then where each begins
  std::vector<branch> made;
  made.reserve(widest);
  // The branches of a group of consecutive counts s3, read together: the
  // pairs (s3, a) of a group that need the block's count t = n1 - s3 - a
  // are read one after another, so that its tails, when they are too many
  // for the cache nearest the processor, come from memory once for the
  // group, not once for each s3. For each s3 the branches' weights and X's
  // for tc (and tn), in the order of their classes, and follow[a]: how
  // many of the first ones follow count a.
  struct slot {
    int32_t s3, bmin, bmax;
    std::vector<double> bp;
    std::vector<int64_t> xc, xn;
    std::vector<size_t> follow;
    ext lower, upper;
  };
  std::vector<slot> group(groupsize);
  for (slot& g : group) {
    g.bp.reserve(widest);
    g.xc.reserve(widest);
    if (two) g.xn.reserve(widest);
    g.follow.resize(r4 + 1);
  }
  const tailsumfn tailsum = besttailsum();
  // Sums of up to kRun terms in double, then added in extended precision.
  constexpr size_t kRun = 256;
  // Branches read a tile at a time (16 bytes each, or 32 with rounded keys).
  constexpr size_t kTile = 16384;

  // The branches to s3 into g: false when the deadline passed.
  auto branches = [&](int32_t s3, slot* g) {
    const int32_t bmin = g->bmin, bmax = g->bmax;
    // A branch of weight p keeps the counts whose factor is at least eps /
    // p; taken at the power of two just below that, the intervals come
    // from a table of one search per power, and hold a few more counts
    // (whose weight is then counted, not left out). Each is searched for
    // within the one before, so that they are nested however the factors
    // round; out is the weight outside.
    cls[0] = band{bmin, bmax, 0};
    for (size_t c = 1; c < classes; c++) {
      const band& wider = cls[c - 1];
      band& b = cls[c];
      b = band{1, 0, wider.out};
      if (wider.lo > wider.hi) continue;
      b.out += static_cast<double>(c4.heavy(s3, wider.lo, wider.hi,
                                            std::ldexp(1.0, static_cast<int32_t>(c) + kmin),
                                            &b.lo, &b.hi));
    }
    made.clear();
    std::fill(many.begin(), many.end(), 0);
    // What this s3 counts for certain and leaves out; the latter in double
    // in a register, added in extended precision every kRun branches.
    ext sure = 0, light = 0;
    double lightd = 0;
    size_t run = 0;
    for (int32_t a3 = 0; a3 <= std::min(r3, s3); a3++) {
      const int32_t s = s3 - a3;
      const double f = f3d[static_cast<size_t>(s) * (r3 + 1) + a3];
      // The nodes of count s whose every completion counts are those from
      // key tc - u3 - mn3 on, and those of which none does the ones below
      // tn - u3 - mx3.
      const int64_t* k0 = nk.data() + from[s];
      const int64_t* k1 = nk.data() + from[s + 1];
      const size_t none = static_cast<size_t>(
          std::lower_bound(k0, k1, w.tn - u3[a3] - mx3[s3]) - nk.data());
      const size_t every = static_cast<size_t>(
          std::lower_bound(k0, k1, w.tc - u3[a3] - mn3[s3]) - nk.data());
      if (every < from[s + 1]) sure += static_cast<ext>(f) * wsum[every];
      for (size_t j = none; j < every; j++) {
        if (++run == kRun) {
          if (lim->now(lim->ctx) >= deadline) return false;
          light += lightd;
          lightd = 0, run = 0;
        }
        const double p3 = wd[j] * f;
        if (p3 == 0) continue;
        branch b;
        b.p = p3;
        b.c = 0;
        if (cut) {
          // (A weight below eps has no count to keep: the power is above 1.)
          if (p3 < epsd) {
            lightd += p3;
            continue;
          }
          b.c = std::max(kmin, powerratio(epsd, p3)) - kmin;
          const band& c = cls[b.c];
          if (c.lo > c.hi) {
            lightd += p3;
            continue;
          }
          lightd += p3 * c.out;
        }
        int64_t Q, R;
        less(nQc[j], nRc[j], Q3[a3], R3[a3], &Q, &R);
        b.Xc = pack(Q, R);
        if (two) {
          less(nQn[j], nRn[j], Q3[a3], R3[a3], &Q, &R);
          b.Xn = pack(Q, R);
        }
        many[b.c + 1]++;
        made.push_back(b);
      }
    }
    light += lightd;
    o->lower += sure;
    o->upper += sure;
    o->dropped += light;
    // In the order of their classes (a counting sort): the intervals are
    // nested, the widest first, so the branches that follow a count are
    // the first ones.
    std::fill(g->follow.begin(), g->follow.end(), 0);
    for (size_t c = 0; c < classes; c++) {
      for (int32_t a = cls[c].lo; a <= cls[c].hi; a++) g->follow[a] += many[c + 1];
      many[c + 1] += many[c];
    }
    g->bp.resize(made.size());
    g->xc.resize(made.size());
    if (two) g->xn.resize(made.size());
    for (const branch& b : made) {
      const size_t j = many[b.c]++;
      g->bp[j] = b.p;
      g->xc[j] = b.Xc;
      if (two) g->xn[j] = b.Xn;
    }
    return true;
  };

  // It gives up once a hundredth is done when the rest would not end in
  // time even at twice the rate so far (the rate moves as the counts go).
  double done = 0;
  const double began = lim->now(lim->ctx);
  size_t read = 0;  // counts of the block read, for the clock
  for (int32_t g0 = lo3; g0 <= hi3; g0 += groupsize) {
    if (done > all / 100) {
      const double now = lim->now(lim->ctx);
      if (now + 0.5 * (now - began) / done * (all - done) > deadline) return A_LATE;
    }
    size_t slots = 0, most = 0;
    for (int32_t s3 = g0; s3 <= std::min(hi3, g0 + groupsize - 1); s3++) {
      done += static_cast<double>(ways(s3));
      if (mx3[s3] == kNone) continue;
      slot& g = group[slots];
      g.s3 = s3;
      g.bmin = std::max(0, lo4 - s3);
      g.bmax = std::min(r4, hi4 - s3);
      if (g.bmin > g.bmax) continue;
      if (!branches(s3, &g)) return A_LATE;
      if (g.bp.empty()) continue;
      g.lower = g.upper = 0;
      most = std::max(most, g.bp.size());
      slots++;
    }
    if (slots == 0) continue;
    // The branches a tile at a time, so that they stay in the cache while
    // the counts go by; each count's tails are few enough to stay there
    // too while its branches of the tile are read.
    const int32_t thi = w.n1 - group[0].s3 - group[0].bmin;
    const int32_t tlo = w.n1 - group[slots - 1].s3 - group[slots - 1].bmax;
    for (size_t c0 = 0; c0 < most; c0 += kTile)
    for (int32_t t = std::min(thi, w.tmax); t >= std::max(tlo, 0); t--) {
      if (w.bhi[t] < 0) continue;
      // The block's tail at the least key that reaches a branch's
      // threshold, read at a key within the count's: 1 below them, and the
      // 0 above them when no key does. The key less 1 is (X - Ya) >> sh,
      // and at[i] holds the tail of key least + i, for i from 0 to
      // last - least + 1; so the branch's tail is at[(clamp(X - Z, 0,
      // span)) >> sh].
      const int64_t least = w.bleast[t], last = w.bhi[t];
      const double* at = tails + w.boff[t] + least;
      const int64_t span = (last - least + 2) * (int64_t{1} << sh) - 1;
      for (size_t k = 0; k < slots; k++) {
        slot& g = group[k];
        const int32_t a4 = w.n1 - g.s3 - t;
        if (a4 < g.bmin || a4 > g.bmax || g.follow[a4] <= c0) continue;
        const int64_t Z = Y4[a4] + (least - 1) * (int64_t{1} << sh);
        const ext f = f4[static_cast<size_t>(g.s3) * (r4 + 1) + a4];
        const size_t n = std::min(g.follow[a4], c0 + kTile);
        ext sc = 0, sn = 0;  // the sums for tc and tn, before the factor
        for (size_t j0 = c0; j0 < n; j0 += kRun) {
          const size_t m = std::min(n - j0, kRun);
          sc += tailsum(&g.bp[j0], &g.xc[j0], m, Z, sh, at, span);
          if (two) sn += tailsum(&g.bp[j0], &g.xn[j0], m, Z, sh, at, span);
        }
        g.lower += f * sc;
        g.upper += f * (two ? sn : sc);
      }
      if ((++read & 63) == 0 && lim->now(lim->ctx) >= deadline) return A_LATE;
    }
    for (size_t k = 0; k < slots; k++) {
      o->lower += group[k].lower;
      o->upper += group[k].upper;
    }
  }
  return A_DONE;
}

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
  ext lower = 0, upper = 0;
};
outcome attempt(const work& w, size_t most, double deadline,
                const exactlimits* lim, bool deep = false, ext eps = 0,
                handoff* handoff = nullptr, struct handoff* from = nullptr) {
  outcome o{A_DONE, 0, 0, 0};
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
  ext lower = 0, upper = 0;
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
        o.lower += p;
        o.upper += p;
        return true;
      }
      if (k + mx[s2] < w.tn) return true;  // none does
      if (p < eps) {
        o.dropped += p;
        return true;
      }
      if (last) {  // the block's tails for the count it must hold
        const ext sure = p * w.tail(w.n1 - s2, w.tc - k);
        o.lower += sure;
        o.upper += w.tc == w.tn ? sure : p * w.tail(w.n1 - s2, w.tn - k);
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
    o.lower = w.tail(w.n1, w.tc);
    o.upper = w.tail(w.n1, w.tn);
  }
  return o;
}

}  // namespace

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
  return l;
}

exactresult exactp(const int32_t* rowtot, const int32_t* first, int32_t rows,
                   const exactlimits* lim) {
  exactresult res = {true, 1, 1, 1};
  int32_t N = 0, n1 = 0;
  for (int32_t i = 0; i < rows; i++) {
    N += rowtot[i];
    n1 += first[i];
  }
  if (rows <= 0 || n1 == 0 || n1 == N) return res;  // one table only

  const double start = lim->now(lim->ctx);
  const double deadline = start + lim->seconds;
  ext lower = 0, upper = 1;
  bool exact = false;
  // Each count's bounds are certain, so together they narrow what is
  // known; a crossing by rounding keeps the later pair.
  auto take = [&](ext lo, ext hi, bool isexact) {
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
  };
  try {
    if (lim->grid > 0) {
      gridbounds g = gridcount(rowtot, first, rows, lim->grid, deadline, lim);
      if (g.done) take(g.lower, g.upper, false);
    } else {
      // A coarse grid first, for bounds at once.
      double began = lim->now(lim->ctx);
      int64_t H = gridunits(rowtot, rows, 64);
      const bool grids = lim->grid == 0 || lim->grid == -2;
      gridbounds g = {true, false, 0, 1};
      if (grids) g = gridcount(rowtot, first, rows, H, deadline, lim);
      double took = lim->now(lim->ctx) - began;
      if (grids && g.done) take(g.lower, g.upper, false);
      // Then every table told apart, in part of the time left and as far
      // as memory allows: tables with few large rows or many equal totals
      // are counted so.
      {
        work w;
        double now = lim->now(lim->ctx);
        const double until = now + 0.35 * (deadline - now);
        if (makework(&w, rowtot, first, rows, until, lim)) {
          // Per node at the peak: itself in the stage before, and in the
          // table it is made in up to four slots, two more of the table
          // left while it grows, and its place in the fill order.
          size_t avail = lim->memory - w.bytes;
          size_t cap = avail / (sizeof(node) + 6 * sizeof(nodetable::slot) + 4);
          cap = std::min<size_t>(cap, UINT32_MAX / 4);
          if (lim->maxnodes > 0) cap = std::min<size_t>(cap, static_cast<size_t>(lim->maxnodes));
          outcome o = {A_LATE, 0, 0, 0};
          // The nodes before the last two stages, if that pass ends there.
          handoff before;
          if (lim->grid != -2 || w.m < 2) o = attempt(w, cap, until, lim, false, 0, &before);
          // A pass that ended: the value when its bounds meet (no key was
          // rounded) and what it left out is within leave; else its bounds,
          // widened past the sums' rounding. True when exact.
          auto settle = [&](const outcome& r, ext leave) {
            if (r.lower == r.upper && r.dropped <= leave) {
              take(r.lower, r.upper, true);
              return true;
            }
            take(r.lower * (1 - 1e-12L),
                 (r.upper + r.dropped) * (1 + 1e-12L) + 1e-280L, false);
            return false;
          };
          if (o.status == A_DONE) {
            settle(o, 0);
          } else if (w.m >= 2) {
            // Too many nodes, or too many paths for the last two stages:
            // those stages depth first, without the branches too light to
            // matter, in part of the time left.
            now = lim->now(lim->ctx);
            const double until2 = now + 0.5 * (deadline - now);
            // The weight the first pass counted is a lower bound too.
            const ext known = std::max(lower, before.lower);
            const ext leave = 1e-17L * known;  // what exact may leave out
            ext eps = static_cast<ext>(lim->light) * known;
            for (;;) {
              o = attempt(w, cap, until2, lim, true, eps, nullptr,
                          &before);
              if (o.status != A_DONE || settle(o, leave)) break;
              // Bounds: again with lighter branches kept, if that can make
              // it exact.
              if (o.lower != o.upper || o.dropped == 0) break;
              eps *= leave / o.dropped / 10;
            }
          }
        }
      }
      // Then finer grids while the time left allows, each as fine as the
      // last one's time says will end in time (the work grows a little
      // faster than H), until the bounds are as close as their rounding
      // lets them be. A grid whose cells would not fit in memory is tried
      // again coarser, between it and the last that fitted.
      double most = 16;  // the finest step from the last grid counted
      while (lim->grid == 0 && g.done && !exact && upper - lower > 1e-9L * upper &&
             H < (int64_t{1} << 40)) {
        double now = lim->now(lim->ctx);
        double grow =
            std::pow(0.85 * (deadline - now) / std::max(took, 1e-3), 1 / 1.3);
        grow = std::min(grow, most);
        if (grow < 1.5) break;
        // gridunits may add up to a quarter.
        int64_t H2 = gridunits(rowtot, rows, static_cast<double>(H) * grow / 1.25);
        // A hundredth of the time is kept for ending the pass cut short.
        gridbounds g2 = gridcount(rowtot, first, rows, H2,
                                  deadline - 0.01 * lim->seconds, lim);
        if (!g2.done) {
          if (g2.full) {
            most = 0.7 * static_cast<double>(H2) / static_cast<double>(H);
            continue;
          }
          break;
        }
        g = g2;
        H = H2;
        most = 16;
        took = lim->now(lim->ctx) - now;
        take(g.lower, g.upper, false);
      }
    }
  } catch (const std::bad_alloc&) {
    // The bounds found so far stand.
  }
  res.exact = exact;
  if (exact) {  // the value, rounded once, within [0, 1]
    res.p = static_cast<double>(std::min<ext>(std::max<ext>(lower, 0), 1));
    res.lower = res.upper = res.p;
    return res;
  }
  // Bounds rounded outward, so that they stay certain as doubles.
  res.p = 0;
  res.lower = static_cast<double>(std::max<ext>(lower, 0));
  if (res.lower > lower) res.lower = std::nextafter(res.lower, 0.0);
  res.upper = static_cast<double>(std::min<ext>(upper, 1));
  if (res.upper < upper) res.upper = std::nextafter(res.upper, 1.0);
  return res;
}
