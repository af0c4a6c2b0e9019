#include "stats/exact/grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <vector>

#include "stats/exact/factors.h"
#include "stats/exact/rounding.h"
#include "stats/exact/team.h"

namespace {

using exactimpl::ext;
using exactimpl::possum;
using exactimpl::roundings;
typedef __int128 wide;

// Cells lighter than this at the ends of a count's range are dropped.
constexpr double kLight = 1e-12;

// A part's distribution: for each first-column count t of its rows done so
// far, the probability of each grid key K from lo[t] on, over the whole
// table's arrangements. The pool's cells are not set when it is made:
// each count's are written whole by the row that makes them.
struct dist {
  int32_t R = 0;                 // total of the rows done
  std::vector<int64_t> lo;       // first key of count t
  std::vector<size_t> off, len;  // its cells in pool
  exactimpl::cells pool;         // room for at least the cells above
  possum dropped;                // weight of the cells dropped
  size_t longest = 0;            // the most cells of one count so far
};

struct tableinfo {
  int32_t N, n1;
};

// A row's update of the cells, made count by count of the table after it
// (each count t2 from the counts t = t2 - a before it, in order of t, as
// the terms of a cell were always added), so that the counts can be
// shared among workers and give the same bits however they are shared.
struct rowupdate {
  const dist* d;
  dist* n;
  int32_t r, counts;
  const std::vector<int64_t>* k;
  const double* f;  // f[t (r + 1) + a], 0 where count t cannot take a
  // Count t2's cells; returns the updates made.
  size_t make(int32_t t2) const {
    const size_t len2 = n->len[t2];
    if (len2 == 0) return 0;
    double* cell = &n->pool[n->off[t2]];
    std::fill(cell, cell + len2, 0.0);
    size_t made = 0;
    for (int32_t t = std::max(0, t2 - r); t <= std::min(counts - 1, t2); t++) {
      const size_t len = d->len[t];
      const int32_t a = t2 - t;
      const double w = f[t * (r + 1) + a];
      if (len == 0 || w == 0) continue;
      const double* src = &d->pool[d->off[t]];
      double* dst = cell + (d->lo[t] + (*k)[a] - n->lo[t2]);
      for (size_t j = 0; j < len; j++) dst[j] += w * src[j];
      made += len;
    }
    return made;
  }
};

// Rows of fewer updates than this are made on the calling thread: handing
// them to the team would cost more than it saves.
constexpr double kTeamWork = 1 << 18;

// One row of total r with grid keys k[a] added to d, made in spare and
// swapped with it (the two keep their memory from row to row), or false
// when the cells would exceed most (*full then set) or the deadline
// passed. A row of many updates is shared among the workers of lt.
bool addrow(dist* d, dist* spare, int32_t r, const std::vector<int64_t>& k,
            const tableinfo& tb, size_t most, double deadline,
            const exactlimits* lim, exactimpl::lazyteam* lt, bool* full,
            double* work) {
  const int32_t N = tb.N, n1 = tb.n1, R = d->R;
  const int32_t counts = static_cast<int32_t>(d->lo.size());
  // After the row, count t2 leaves n1 - t2 for the rows not yet done.
  const int32_t rest = N - R - r;
  const int32_t hi2 = std::min(n1, counts - 1 + r);
  std::vector<int64_t> lo(hi2 + 1, INT64_MAX), hi(hi2 + 1, INT64_MIN);
  // P(a in this row | t in the rows before), hypergeometric
  // (stats/exact/factors.h), rounded to double.
  std::vector<double> f(static_cast<size_t>(counts) * (r + 1), 0);
  std::vector<ext> fe(r + 1);
  double updates = 0;
  for (int32_t t = 0; t < counts; t++) {
    if (d->len[t] == 0) continue;
    exactimpl::hyperrow(r, N - R, n1 - t, fe.data());
    for (int32_t a = 0; a <= r && t + a <= hi2; a++) {
      const int32_t left = n1 - t - a;
      if (left < 0 || left > rest) continue;
      f[t * (r + 1) + a] = static_cast<double>(fe[a]);
      updates += static_cast<double>(d->len[t]);
      lo[t + a] = std::min(lo[t + a], d->lo[t] + k[a]);
      hi[t + a] = std::max(
          hi[t + a], d->lo[t] + k[a] + static_cast<int64_t>(d->len[t]) - 1);
    }
  }
  dist& n = *spare;
  n.R = R + r;
  n.dropped = d->dropped;
  n.longest = d->longest;
  n.lo.assign(hi2 + 1, 0);
  n.off.assign(hi2 + 1, 0);
  n.len.assign(hi2 + 1, 0);
  size_t cells = 0;
  for (int32_t t = 0; t <= hi2; t++) {
    if (lo[t] > hi[t]) continue;
    n.lo[t] = lo[t];
    n.off[t] = cells;
    n.len[t] = static_cast<size_t>(hi[t] - lo[t] + 1);
    n.longest = std::max(n.longest, n.len[t]);
    cells += n.len[t];
    if (cells > most) {
      *full = true;
      return false;
    }
  }
  *work += updates;
  if (lim->now(lim->ctx) >= deadline) return false;
  // The pool grows by halves at least, not by each row's few more cells.
  if (cells > n.pool.size()) {
    const size_t room = std::min(most, std::max(cells, n.pool.size() * 3 / 2));
    n.pool = exactimpl::cells();  // nothing in it to keep
    n.pool = exactimpl::cells(room);
  }
  const rowupdate up{d, &n, r, counts, &k, f.data()};
  const double teamwork = lim->teamwork > 0 ? lim->teamwork : kTeamWork;
  exactimpl::team* tm = updates >= teamwork ? lt->get() : nullptr;
  if (tm != nullptr) {
    // Counts handed out in order, one at a time, to whichever worker is
    // free: the heavy ones lie in the middle, so the last are light.
    std::atomic<int32_t> next{0};
    tm->run(
        [&](int) {
          for (int32_t t2; !tm->stopped() && (t2 = next++) <= hi2;) up.make(t2);
        },
        [&] { return lim->now(lim->ctx) >= deadline; });
    if (tm->stopped()) return false;
  } else {
    size_t done = 0;  // cell updates since the clock was last read
    for (int32_t t2 = 0; t2 <= hi2; t2++) {
      done += up.make(t2);
      if (done > (size_t{1} << 22)) {
        done = 0;
        if (lim->now(lim->ctx) >= deadline) return false;
      }
    }
  }
  // Light cells at the ends go.
  for (int32_t t = 0; t <= hi2; t++) {
    const double* c = &n.pool[n.off[t]];
    size_t b = 0, e = n.len[t];
    while (b < e && c[b] < kLight) n.dropped.add(c[b++]);
    while (e > b && c[e - 1] < kLight) n.dropped.add(c[--e]);
    n.lo[t] += static_cast<int64_t>(b);
    n.off[t] += b;
    n.len[t] = e - b;
  }
  std::swap(*d, n);
  return true;
}

// The tie rule on the grid of H units: a table whose grid key reaches
// ksure counts for certain, and one whose key stays below kmay does not.
//
// The threshold: S >= (1 - 1e-9) S_obs + 1e-9 n1^2 / N, the rule X^2 >=
// X^2_obs - 1e-9 X^2_obs. With H S_obs in [kobs, kobs + mobs) / F (kobs
// the observed sum on a grid F times finer, mobs its rounded rows, the
// interval a point when none is), the threshold in grid units lies in
// [T(kobs), T(kobs + mobs)] / (1e9 N F) for T(k) = (1e9 - 1) N k + H F
// n1^2. A key that reaches the top of that counts for certain; one whose
// table's S, below K + m, stays under its foot does not.
struct gridrule {
  int64_t ksure, kmay;
};

gridrule gridthreshold(const int32_t* rowtot, const int32_t* first,
                       int32_t rows, int64_t H, const tableinfo& tb) {
  const int32_t N = tb.N, n1 = tb.n1;
  constexpr int64_t F = int64_t{1} << 20;
  int32_t m = 0, mobs = 0;
  wide kobs = 0;
  for (int32_t i = 0; i < rows; i++) {
    const wide v = wide{H} * F * first[i] * first[i];
    kobs += v / rowtot[i];
    mobs += v % rowtot[i] != 0;
    m += H % rowtot[i] != 0;
  }
  const wide den = wide{1000000000} * N * F;
  auto T = [&](wide k) {
    return wide{999999999} * N * k + wide{H} * F * n1 * n1;
  };
  const wide foot = T(kobs), top = T(kobs + mobs);
  gridrule g;
  g.ksure = static_cast<int64_t>((top + den - 1) / den);
  g.kmay = m == 0 ? static_cast<int64_t>((foot + den - 1) / den)
                  : static_cast<int64_t>(foot / den) - m + 1;
  return g;
}

// The rows in two parts of about equal totals, the smaller rows first in
// each.
void splitrows(const int32_t* rowtot, int32_t rows,
               std::vector<int32_t> part[2]) {
  std::vector<int32_t> order(rows);
  for (int32_t i = 0; i < rows; i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return rowtot[a] > rowtot[b]; });
  int64_t sum[2] = {0, 0};
  for (int32_t i : order) {
    int p = sum[0] <= sum[1] ? 0 : 1;
    part[p].push_back(i);
    sum[p] += rowtot[i];
  }
  std::reverse(part[0].begin(), part[0].end());
  std::reverse(part[1].begin(), part[1].end());
}

// The bytes held beside the pools. Three pools at most are held at once:
// the first part's, and the second's before and after a row; beside them,
// for each of the three and the row's update, a count's first key, place
// and length, and a row's factors for every count (and in extended
// precision for one).
size_t sidebytes(const int32_t* rowtot, int32_t rows, int32_t n1) {
  int32_t rmax = 0;
  for (int32_t i = 0; i < rows; i++) rmax = std::max(rmax, rowtot[i]);
  return (static_cast<size_t>(n1) + 1) *
             (11 * sizeof(int64_t) +
              (static_cast<size_t>(rmax) + 1) * sizeof(double)) +
         (static_cast<size_t>(rmax) + 1) * sizeof(ext);
}

// Each part's distribution on the grid of H units into d[p], its rows
// added in order, no pool above most cells; false when the memory (*full
// then set) or the deadline stopped it. *work adds the cell updates made.
bool countparts(const int32_t* rowtot, const std::vector<int32_t> part[2],
                int64_t H, const tableinfo& tb, size_t most, double deadline,
                const exactlimits* lim, dist d[2], bool* full, double* work) {
  dist spare;
  // The team is started at the first row heavy enough to share (many
  // grids have none).
  exactimpl::lazyteam lt{lim->workers};
  for (int p = 0; p < 2; p++) {
    d[p].lo.assign(1, 0);
    d[p].off.assign(1, 0);
    d[p].len.assign(1, 1);
    d[p].pool = exactimpl::cells(1);
    d[p].pool[0] = 1.0;
    for (int32_t i : part[p]) {
      const int32_t r = rowtot[i];
      std::vector<int64_t> k(r + 1);
      for (int32_t a = 0; a <= r; a++) {
        k[a] = static_cast<int64_t>(static_cast<__int128>(H) * a * a / r);
      }
      if (!addrow(&d[p], &spare, r, k, tb, most, deadline, lim, &lt, full,
                  work)) {
        return false;
      }
    }
  }
  return true;
}

// The first part's tails, in place: cell K holds the weight of keys K and
// above.
void tailsfromtop(dist* A) {
  for (size_t t = 0; t < A->len.size(); t++) {
    possum acc;
    for (size_t j = A->len[t]; j-- > 0;) {
      acc.add(A->pool[A->off[t] + j]);
      A->pool[A->off[t] + j] = static_cast<double>(acc.value());
    }
  }
}

// The two parts met: P(first part's key >= x | its count t) from A's
// tails, weighted by the second part's cells of count n1 - t, at the
// thresholds of g, into *lower and *upper. *work adds the cells read.
void meet(const dist& A, const dist& B, const gridrule& g, const tableinfo& tb,
          possum* lower, possum* upper, double* work) {
  const int32_t N = tb.N, n1 = tb.n1;
  for (size_t c = 0; c < B.len.size(); c++) {
    const int32_t t = n1 - static_cast<int32_t>(c);
    if (B.len[c] == 0 || t < 0 || t >= static_cast<int32_t>(A.len.size()) ||
        A.len[t] == 0) {
      continue;
    }
    const ext pt = exactimpl::hyper(A.R, t, N, n1);
    const double* tail = &A.pool[A.off[t]];
    const int64_t alo = A.lo[t], alen = static_cast<int64_t>(A.len[t]);
    auto at = [&](int64_t x) -> double {
      int64_t j = x - alo;
      if (j <= 0) return tail[0];
      return j < alen ? tail[j] : 0;
    };
    possum lo, hi;
    *work += static_cast<double>(B.len[c]);
    const double* w = &B.pool[B.off[c]];
    for (size_t j = 0; j < B.len[c]; j++) {
      const int64_t K = B.lo[c] + static_cast<int64_t>(j);
      lo.add(w[j] * at(g.ksure - K));
      hi.add(w[j] * at(g.kmay - K));
    }
    lower->add(lo.value() / pt);
    upper->add(hi.value() / pt);
  }
}

// Certain bounds from the sums met and the parts' dropped weight, into
// res. The roundings of a term (stats/exact/rounding.h): each row's
// factor, in extended precision then to double, its product with a cell
// and at most r additions into a cell (one term for each count of the
// row, each from a distinct cell); the first part's tail summed in runs
// and rounded to double; its product with the second part's cell in
// double, summed in runs; the part's probability pt and the quotient; the
// sums over the counts.
void settle(const int32_t* rowtot, int32_t rows, const dist& A, const dist& B,
            const possum& lower, const possum& upper, gridbounds* res) {
  roundings rnd;
  for (int32_t i = 0; i < rows; i++) {
    rnd.e += exactimpl::hyperroundings(rowtot[i]);
    rnd.d += rowtot[i] + 2;
  }
  rnd.e +=
      exactimpl::twolevel(static_cast<double>(A.longest), possum::kRunTerms) +
      exactimpl::twolevel(static_cast<double>(B.longest), possum::kRunTerms) +
      exactimpl::hyperroundings(A.R) + 1 +
      std::max(lower.depth(), upper.depth());
  rnd.d += 2;
  roundings left;  // of the cells dropped: a cell's, then their sums
  for (int32_t i = 0; i < rows; i++) {
    left.e += exactimpl::hyperroundings(rowtot[i]);
    left.d += rowtot[i] + 2;
  }
  left.e += std::max(A.dropped.depth(), B.dropped.depth()) + 2;
  const ext g = rnd.relative(), gd = left.relative();
  res->done = true;
  res->lower = exactimpl::certainlow(lower.value(), g);
  // The dropped weight's two sums and the last sum round by a unit each.
  res->upper =
      (exactimpl::certainhigh(upper.value(), g) +
       exactimpl::certainhigh(A.dropped.value() + B.dropped.value(), gd)) *
      (1 + 2 * exactimpl::kUnitExt);
}

}  // namespace

int64_t gridunits(const int32_t* rowtot, int32_t rows, double target) {
  const int64_t want = std::max<int64_t>(1, static_cast<int64_t>(target));
  auto rounded = [&](int64_t H) {
    int32_t m = 0;
    for (int32_t i = 0; i < rows; i++) m += H % rowtot[i] != 0;
    return m;
  };
  // Totals by how many rows have them.
  std::vector<std::pair<int32_t, int32_t>> freq;  // (rows, total)
  {
    std::vector<int32_t> t(rowtot, rowtot + rows);
    std::sort(t.begin(), t.end());
    for (size_t i = 0; i < t.size();) {
      size_t j = i;
      while (j < t.size() && t[j] == t[i]) j++;
      freq.push_back({static_cast<int32_t>(j - i), t[i]});
      i = j;
    }
    std::sort(freq.begin(), freq.end(), [](auto x, auto y) {
      return x.first != y.first ? x.first > y.first : x.second < y.second;
    });
  }
  int64_t best = want;
  double score = static_cast<double>(rounded(want)) / static_cast<double>(want);
  int64_t L = 1;
  for (const auto& fr : freq) {
    L = L / std::gcd(L, int64_t{fr.second}) * fr.second;
    if (L > want + want / 4) break;
    const int64_t H = (want + L - 1) / L * L;
    if (H > want + want / 4) continue;
    double s = static_cast<double>(rounded(H)) / static_cast<double>(H);
    if (s < score) {
      score = s;
      best = H;
    }
  }
  return best;
}

gridbounds gridcount(const int32_t* rowtot, const int32_t* first, int32_t rows,
                     int64_t H, double deadline, const exactlimits* lim) {
  gridbounds res = {false, false, 0, 1, 0};
  tableinfo tb;
  tb.N = tb.n1 = 0;
  for (int32_t i = 0; i < rows; i++) {
    tb.N += rowtot[i];
    tb.n1 += first[i];
  }
  const gridrule g = gridthreshold(rowtot, first, rows, H, tb);
  std::vector<int32_t> part[2];
  splitrows(rowtot, rows, part);
  const size_t side = sidebytes(rowtot, rows, tb.n1);
  if (side >= lim->memory) {
    res.full = true;
    return res;
  }
  const size_t most = (lim->memory - side) / 3 / sizeof(double);
  dist d[2];
  if (!countparts(rowtot, part, H, tb, most, deadline, lim, d, &res.full,
                  &res.work)) {
    return res;
  }
  tailsfromtop(&d[0]);
  possum lower, upper;
  meet(d[0], d[1], g, tb, &lower, &upper, &res.work);
  settle(rowtot, rows, d[0], d[1], lower, upper, &res);
  return res;
}
