#include "stats/categories/fisher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "stats/categories/categories.h"

typedef long double ext;

namespace {

constexpr int64_t kTabled = int64_t{1} << 22;  // log k! tabulated below
constexpr int64_t kBig = std::numeric_limits<int64_t>::max();

ext lfact(const fishertable* ft, int64_t k) {
  if (k < static_cast<int64_t>(ft->lf.size())) return ft->lf[k];
  return std::lgamma(static_cast<ext>(k) + 1);
}

ext logchoose(const fishertable* ft, int64_t n, int64_t x) {
  return lfact(ft, n) - lfact(ft, x) - lfact(ft, n - x);
}

// A count of steps or bytes made in double, rounded up and saturated.
int64_t saturate(double v) {
  if (!(v < 9.0e18)) return kBig;
  return static_cast<int64_t>(std::ceil(v));
}

double log2of(double n) { return n > 1 ? std::log2(n) : 0; }

// One row's test.
struct work {
  const fishertable* ft;
  int32_t k;                  // non-empty columns
  int64_t r;                  // the walked row's total
  std::vector<int64_t> C, S;  // totals in walk order; S[j]: from j on
  std::vector<int64_t> x;     // the walked row, observed
  // P[a][s]: the ways columns 0 to a - 1 hold s; Q[a][s]: columns a to
  // k - 1 (as doubles: they only count the work).
  std::vector<std::vector<double>> P, Q;
  std::vector<std::vector<ext>> lc;  // log C(C[j], y), y = 0 to min(r, C[j])
  std::vector<ext> pairnorm;         // log C(C[k-2] + C[k-1], m)
  ext thr;    // log P(obs) (1 + 1e-7) plus log C(N, r): the weight counted
  ext lnorm;  // log C(N, r)
  ext sum;    // the counted probability
  int64_t steps, maxsteps;
  bool over;
  // The halves' lists, kept between counts for their room: log weights
  // less their group's normalizer (small numbers, so doubles hold them
  // to some 1e-13), and the second list's cumulative weights.
  std::vector<double> la, lb, cb;
};

// The columns, the walked row and the counts of ways; false when the test
// is trivial (p = 1).
bool setup(const fishertable* ft, int32_t row, work* w) {
  const int64_t N = ft->total, R = ft->rowsum[row];
  std::vector<int32_t> order;
  for (int32_t j = 0; j < ft->cols; j++)
    if (ft->colsum[j] > 0) order.push_back(j);
  if (R == 0 || R == N || order.size() < 2) return false;
  std::stable_sort(order.begin(), order.end(), [ft](int32_t a, int32_t b) {
    return ft->colsum[a] < ft->colsum[b];
  });
  const bool mirror = R > N - R;
  const int64_t* o = &ft->cells[static_cast<size_t>(row) * ft->cols];
  w->ft = ft;
  w->k = static_cast<int32_t>(order.size());
  w->r = mirror ? N - R : R;
  w->C.resize(w->k);
  w->x.resize(w->k);
  w->S.assign(w->k + 1, 0);
  for (int32_t j = 0; j < w->k; j++) {
    w->C[j] = ft->colsum[order[j]];
    w->x[j] = mirror ? w->C[j] - o[order[j]] : o[order[j]];
  }
  for (int32_t j = w->k - 1; j >= 0; j--) w->S[j] = w->S[j + 1] + w->C[j];
  return true;
}

// The bytes and steps of the set-up every way shares: the log weights of
// each column, the pair's normalizers, the counts of ways.
void setupcost(const work* w, double* steps, double* bytes) {
  double entries = 0, cost = 0;
  const int64_t tabled = static_cast<int64_t>(w->ft->lf.size());
  for (int32_t j = 0; j < w->k; j++) {
    double n = static_cast<double>(std::min(w->r, w->C[j]) + 1);
    entries += n;
    cost += n * (w->C[j] < tabled ? 2 : 40);
  }
  double r1 = static_cast<double>(w->r + 1), k1 = w->k + 1;
  *steps = cost + 2 * k1 * r1 + r1 * 2;
  *bytes = sizeof(ext) * (entries + r1) + sizeof(double) * 2 * k1 * r1;
}

// The counts of ways each group of leading and trailing columns holds
// each count up to r.
void countways(work* w) {
  const int32_t k = w->k;
  const int64_t r = w->r;
  w->P.assign(k + 1, std::vector<double>());
  w->Q.assign(k + 1, std::vector<double>());
  w->P[0].assign(r + 1, 0);
  w->P[0][0] = 1;
  w->Q[k].assign(r + 1, 0);
  w->Q[k][0] = 1;
  std::vector<double> pre(r + 2);
  auto step = [&](const std::vector<double>& from, int64_t c,
                  std::vector<double>* to) {
    pre[0] = 0;
    for (int64_t s = 0; s <= r; s++) pre[s + 1] = pre[s] + from[s];
    to->assign(r + 1, 0);
    for (int64_t s = 0; s <= r; s++) {
      int64_t lo = std::max<int64_t>(0, s - c);
      (*to)[s] = pre[s + 1] - pre[lo];
    }
  };
  for (int32_t a = 0; a < k; a++) step(w->P[a], w->C[a], &w->P[a + 1]);
  for (int32_t a = k - 1; a >= 0; a--) step(w->Q[a + 1], w->C[a], &w->Q[a]);
}

// Steps of the walk: its nodes (those from which the rest of the row
// fits) and a bisection a node of the last level.
double walkcost(const work* w) {
  const int32_t k = w->k;
  const int64_t r = w->r;
  double nodes = 1, leaves = k == 2 ? 1 : 0;
  for (int32_t a = 1; a <= k - 2; a++) {
    for (int64_t s = std::max<int64_t>(0, r - w->S[a]); s <= r; s++) {
      nodes += w->P[a][s];
      if (a == k - 2) leaves += w->P[a][s];
    }
  }
  return nodes +
         leaves * (2 * std::ceil(log2of(static_cast<double>(r) + 2)) + 8);
}

// Steps and peak bytes of the halves split after `a` columns. An entry
// costs its listing (a step a level), its sort (the list's logarithm) and
// its pairing.
void halvescost(const work* w, int32_t a, double* steps, double* bytes) {
  const int64_t r = w->r, SA = w->S[0] - w->S[a];
  double st = 0, peak = 0;
  for (int64_t s = std::max<int64_t>(0, r - w->S[a]); s <= std::min(r, SA);
       s++) {
    double na = w->P[a][s], nb = w->Q[a][r - s];
    st += na * (2 + a + log2of(na)) + nb * (2 + (w->k - a) + log2of(nb));
    double b = (na + 2 * nb) * sizeof(double);
    if (b > peak) peak = b;
  }
  *steps = st;
  *bytes = peak;
}

fisherplan plan(const fishertable* ft, work* w, const fisherlimits* lim) {
  fisherplan pl = {kFisherDone, 0, 0, 0, 0};
  const double maxsteps =
      lim && lim->steps > 0 ? static_cast<double>(lim->steps) : 1e300;
  const double maxbytes =
      lim && lim->bytes > 0 ? static_cast<double>(lim->bytes) : 1e300;
  double s0, b0;
  setupcost(w, &s0, &b0);
  if (b0 > maxbytes) {
    pl.status = kFisherMemory;
    pl.steps = saturate(s0);
    pl.bytes = saturate(b0);
    return pl;
  }
  countways(w);
  // The walk, then every split of the halves; the cheapest in steps of
  // those within the bytes.
  double best = 1e308, bestbytes = 0, leastbytes = 1e308;
  if (ft->way != 2) {
    best = s0 + walkcost(w);
    bestbytes = b0;
    pl.way = 1;
    leastbytes = b0;
  }
  if (ft->way != 1) {
    for (int32_t a = 1; a < w->k; a++) {
      if (ft->split > 0 && a != ft->split) continue;
      double st, by;
      halvescost(w, a, &st, &by);
      st += s0;
      by += b0;
      if (by < leastbytes) leastbytes = by;
      if (by <= maxbytes && (pl.way == 0 || st < best)) {
        best = st;
        bestbytes = by;
        pl.way = 2;
        pl.split = a;
      }
    }
  }
  if (pl.way == 0 || bestbytes > maxbytes) {
    pl.status = kFisherMemory;
    pl.steps = saturate(best);
    pl.bytes = saturate(leastbytes);
    return pl;
  }
  pl.steps = saturate(best);
  pl.bytes = saturate(bestbytes);
  if (best > maxsteps) pl.status = kFisherTime;
  return pl;
}

// The log weights of each column and the pair's normalizers.
void makeweights(work* w) {
  const fishertable* ft = w->ft;
  w->lc.assign(w->k, std::vector<ext>());
  for (int32_t j = 0; j < w->k; j++) {
    int64_t top = std::min(w->r, w->C[j]);
    w->lc[j].resize(top + 1);
    ext lcj = lfact(ft, w->C[j]);
    for (int64_t y = 0; y <= top; y++)
      w->lc[j][y] = lcj - lfact(ft, y) - lfact(ft, w->C[j] - y);
  }
  const int64_t ab = w->C[w->k - 2] + w->C[w->k - 1];
  w->pairnorm.assign(w->r + 1, 0);
  for (int64_t m = 0; m <= std::min(w->r, ab); m++)
    w->pairnorm[m] = logchoose(ft, ab, m);
}

// ---- the walk ----

// The share (of C(a + b, m)) of the last two columns' counts y whose log
// weight is at most u.
double pairshare(work* w, int64_t m, ext u) {
  const int32_t a = w->k - 2, b = w->k - 1;
  const ext* la = w->lc[a].data();
  const ext* lb = w->lc[b].data();
  const int64_t Ca = w->C[a], Cb = w->C[b];
  const int64_t y0 = std::max<int64_t>(0, m - Cb), y1 = std::min(m, Ca);
  auto lw = [&](int64_t y) { return la[y] + lb[m - y]; };
  // The mode of the hypergeometric, and its neighbour where rounding
  // makes it the larger.
  int64_t ym = static_cast<int64_t>(static_cast<__int128>(m + 1) * (Ca + 1) /
                                    (Ca + Cb + 2));
  ym = std::min(std::max(ym, y0), y1);
  if (ym > y0 && lw(ym - 1) > lw(ym)) ym--;
  if (ym < y1 && lw(ym + 1) > lw(ym)) ym++;
  w->steps += 4;
  if (lw(ym) <= u) return 1;
  // The first y from the left over u, the last from the right.
  int64_t lo = y0, hi = ym;
  while (lo < hi) {
    int64_t mid = lo + (hi - lo) / 2;
    if (lw(mid) > u)
      hi = mid;
    else
      lo = mid + 1;
    w->steps++;
  }
  const int64_t yl = lo - 1;
  lo = ym;
  hi = y1;
  while (lo < hi) {
    int64_t mid = hi - (hi - lo) / 2;
    if (lw(mid) > u)
      lo = mid;
    else
      hi = mid - 1;
    w->steps++;
  }
  const int64_t yh = lo + 1;
  if (yl < y0 && yh > y1) return 0;
  const ext norm = w->pairnorm[m];
  auto term = [&](int64_t y) {
    return static_cast<ext>(std::exp(static_cast<double>(lw(y) - norm)));
  };
  // A short middle of at most half the weight: 1 less it.
  if (yh - yl - 1 <= 64) {
    ext mid = 0;
    for (int64_t y = yl + 1; y < yh; y++) mid += term(y);
    w->steps += yh - yl - 1;
    if (mid <= 0.5L) return static_cast<double>(1 - mid);
  }
  // Each tail outward from its boundary: the terms fall away from the
  // mode by ratios that only fall, so what is left is at most the last
  // term times q / (1 - q), q the last ratio.
  ext tails = 0;
  for (int dir = -1; dir <= 1; dir += 2) {
    int64_t y = dir < 0 ? yl : yh;
    ext s = 0, prev = 0;
    while (y >= y0 && y <= y1) {
      ext t = term(y);
      w->steps++;
      s += t;
      if (prev > 0 && t < prev) {
        ext q = t / prev;
        if (t * q / (1 - q) <= 1e-17L * s) break;
      }
      if (t == 0) break;  // and so is every term further out
      prev = t;
      y += dir;
    }
    tails += s;
  }
  return static_cast<double>(tails < 1 ? tails : 1);
}

void walk(work* w, int32_t j, int64_t m, ext lp) {
  if (w->over) return;
  if (w->maxsteps > 0 && w->steps >= w->maxsteps) {
    w->over = true;
    return;
  }
  w->steps++;
  if (j == w->k - 2) {
    double share = pairshare(w, m, w->thr - lp);
    if (share > 0) {
      ext l = lp + w->pairnorm[m] - w->lnorm;
      w->sum += static_cast<ext>(std::exp(static_cast<double>(l))) * share;
    }
    return;
  }
  const int64_t y0 = std::max<int64_t>(0, m - w->S[j + 1]);
  const int64_t y1 = std::min(m, w->C[j]);
  const ext* lc = w->lc[j].data();
  for (int64_t y = y0; y <= y1; y++) walk(w, j + 1, m - y, lp + lc[y]);
}

// ---- the halves ----

// Appends to out the log weights of columns j to end - 1 holding m, with
// lp so far (less the group's normalizer); cap[j]: the total of columns
// j to end - 1.
void list(const work* w, int32_t j, int32_t end, int64_t m, ext lp,
          const int64_t* cap, std::vector<double>* out) {
  if (j == end - 1) {
    out->push_back(static_cast<double>(lp + w->lc[j][m]));
    return;
  }
  const int64_t y0 = std::max<int64_t>(0, m - cap[j + 1]);
  const int64_t y1 = std::min(m, w->C[j]);
  const ext* lc = w->lc[j].data();
  for (int64_t y = y0; y <= y1; y++)
    list(w, j + 1, end, m - y, lp + lc[y], cap, out);
}

void halves(work* w, int32_t a) {
  const fishertable* ft = w->ft;
  const int32_t k = w->k;
  const int64_t r = w->r, SA = w->S[0] - w->S[a], SB = w->S[a];
  std::vector<int64_t> capa(a + 1, 0);
  for (int32_t j = a - 1; j >= 0; j--) capa[j] = capa[j + 1] + w->C[j];
  const int64_t* capb = w->S.data();  // columns a to k - 1: S[j] - S[k]
  for (int64_t s = std::max<int64_t>(0, r - SB); s <= std::min(r, SA); s++) {
    const int64_t t = r - s;
    const ext alpha = logchoose(ft, SA, s), beta = logchoose(ft, SB, t);
    w->la.clear();
    w->lb.clear();
    list(w, 0, a, s, -alpha, capa.data(), &w->la);
    list(w, a, k, t, -beta, capb, &w->lb);
    std::sort(w->la.begin(), w->la.end());
    std::sort(w->lb.begin(), w->lb.end());
    const double na = static_cast<double>(w->la.size());
    const double nb = static_cast<double>(w->lb.size());
    w->steps +=
        saturate(na * (2 + a + log2of(na)) + nb * (2 + (k - a) + log2of(nb)));
    // cb[q]: the weight of the first q of the second list, of C(SB, t).
    w->cb.assign(w->lb.size() + 1, 0);
    ext run = 0;
    for (size_t q = 0; q < w->lb.size(); q++) {
      run += std::exp(w->lb[q]);
      w->cb[q + 1] = static_cast<double>(run);
    }
    const double thr = static_cast<double>(w->thr - alpha - beta);
    ext part = 0;
    size_t q = w->lb.size();
    for (double l : w->la) {
      while (q > 0 && l + w->lb[q - 1] > thr) q--;
      if (q == 0) break;
      part += static_cast<ext>(std::exp(l)) * w->cb[q];
    }
    if (part > 0) {
      ext l = alpha + beta - w->lnorm;
      w->sum += static_cast<ext>(std::exp(static_cast<double>(l))) * part;
    }
  }
}

}  // namespace

void fisherprep(const int64_t* cells, int32_t rows, int32_t cols,
                fishertable* ft) {
  ft->rows = rows;
  ft->cols = cols;
  size_t n = static_cast<size_t>(rows) * cols;
  ft->cells.assign(cells, cells + n);
  catmargins(cells, rows, cols, &ft->rowsum, &ft->colsum, &ft->total);
  ft->way = 0;
  ft->split = 0;
  int64_t top = std::min(ft->total, kTabled - 1);
  ft->lf.resize(top + 1);
  for (int64_t k = 0; k <= top; k++)
    ft->lf[k] = std::lgamma(static_cast<ext>(k) + 1);
}

fisherplan fisherplanrow(const fishertable* ft, int32_t row,
                         const fisherlimits* lim) {
  work w;
  if (!setup(ft, row, &w)) return fisherplan{kFisherDone, 0, 0, 0, 0};
  return plan(ft, &w, lim);
}

fisherresult fishercat(const fishertable* ft, int32_t row,
                       const fisherlimits* lim) {
  fisherresult res = {1, kFisherDone, 0, 0};
  work w;
  if (!setup(ft, row, &w)) return res;
  fisherplan pl = plan(ft, &w, lim);
  res.steps = pl.steps;
  res.bytes = pl.bytes;
  if (pl.status != kFisherDone) {
    res.p = 0;
    res.status = pl.status;
    return res;
  }
  makeweights(&w);
  ext lobs = 0;
  for (int32_t j = 0; j < w.k; j++) lobs += w.lc[j][w.x[j]];
  w.thr = lobs + std::log1p(static_cast<ext>(1e-7));
  w.lnorm = logchoose(ft, ft->total, w.r);
  double s0, b0;
  setupcost(&w, &s0, &b0);
  w.sum = 0;
  w.steps = saturate(s0);
  w.maxsteps = lim ? lim->steps : 0;
  w.over = false;
  if (pl.way == 1) {
    walk(&w, 0, w.r, 0);
  } else {
    halves(&w, pl.split);
  }
  // The last node's tails may have gone past the limit.
  if (w.maxsteps > 0 && w.steps > w.maxsteps) w.over = true;
  res.steps = w.steps;
  if (w.over) {
    res.p = 0;
    res.status = kFisherTime;
    return res;
  }
  res.p = w.sum < 1 ? static_cast<double>(w.sum) : 1.0;
  return res;
}

void fisherall(const int64_t* cells, int32_t rows, int32_t cols, double* p) {
  fishertable ft;
  fisherprep(cells, rows, cols, &ft);
  for (int32_t i = 0; i < rows; i++) p[i] = fishercat(&ft, i, nullptr).p;
}
