#include "stats/fisher.h"

#include <algorithm>
#include <cmath>

#include "stats/categories.h"

typedef long double ext;

namespace {

// The tests of one row: its columns in walk order and what is made once
// for it.
struct work {
  const fishertable* ft;
  int32_t k;  // non-empty columns
  int64_t R;  // the row's total
  std::vector<int64_t> C, S;       // totals in walk order; S[j]: from j on
  std::vector<std::vector<ext>> lc;  // log C(C[j], x), x = 0 to min(R, C[j])
  // The largest and smallest log weight of the completions from column j
  // on with m of the row left (j = 1 to k - 2 for every m, j = 0 for R).
  std::vector<std::vector<ext>> hi, lo;
  ext thr;    // log P(obs) (1 + 1e-7) plus log C(N, R): the weight counted
  ext lnorm;  // log C(N, R)
  ext slack;  // the margin a node is settled by
  // The last two columns for each remaining count m, made when m is first
  // reached: log weights lw of x = first to last, the mode, and the sums
  // of the normalized weights up to x (cl) and from x (cr).
  std::vector<int64_t> at, first, last, mode;
  std::vector<ext> lw;
  std::vector<double> cl, cr;
  // With four or more columns the last three are settled together: for
  // each remaining count m, the completions of log weight above the
  // cutoff (the threshold less the largest past that reaches m) sorted
  // by log weight with their cumulative normalized weights, and the
  // weight of those at most the cutoff (base), which every past counts.
  bool triple;
  std::vector<ext> headhi;  // the largest past log weight by remaining m
  std::vector<int64_t> tat, tn;
  std::vector<double> tbase;
  std::vector<ext> tval;
  std::vector<double> tcum;
  ext sum;  // the counted probability
  int64_t nodes, maxnodes;
  bool over;
};

ext logchoose(const fishertable* ft, int64_t n, int64_t x) {
  return ft->lf[n] - ft->lf[x] - ft->lf[n - x];
}

// Lays out the last two columns for m remaining.
void makepair(work* w, int64_t m) {
  const int32_t a = w->k - 2, b = w->k - 1;
  int64_t x0 = std::max<int64_t>(0, m - w->C[b]);
  int64_t x1 = std::min<int64_t>(m, w->C[a]);
  int64_t off = static_cast<int64_t>(w->lw.size());
  w->at[m] = off;
  w->first[m] = x0;
  w->last[m] = x1;
  int64_t best = x0;
  for (int64_t x = x0; x <= x1; x++) {
    ext v = w->lc[a][x] + w->lc[b][m - x];
    w->lw.push_back(v);
    if (v > w->lw[off + best - x0]) best = x;
  }
  w->mode[m] = best;
  ext norm = logchoose(w->ft, w->C[a] + w->C[b], m);
  int64_t n = x1 - x0 + 1;
  std::vector<double> h(n);
  for (int64_t q = 0; q < n; q++)
    h[q] = std::exp(static_cast<double>(w->lw[off + q] - norm));
  w->cl.resize(off + n);
  w->cr.resize(off + n);
  ext s = 0;
  for (int64_t q = 0; q < n; q++) {
    s += h[q];
    w->cl[off + q] = static_cast<double>(s);
  }
  s = 0;
  for (int64_t q = n - 1; q >= 0; q--) {
    s += h[q];
    w->cr[off + q] = static_cast<double>(s);
  }
}

// Adds the weight of the subtree at column j with m left and log weight lp
// so far whose completions all count.
void addall(work* w, int32_t j, int64_t m, ext lp, double share) {
  ext l = lp + logchoose(w->ft, w->S[j], m) - w->lnorm;
  w->sum += static_cast<ext>(std::exp(static_cast<double>(l))) * share;
}

// The weight (normalized by C(a + b, m)) of the last two columns' counts
// x whose log weight plus lp is at most u: the tails outside the first x
// from either side of the mode over u. The log weights plus lp of the x
// in between go to `more`.
template <typename F>
double pairbelow(work* w, int64_t m, ext lp, ext u, F more) {
  if (w->at[m] < 0) makepair(w, m);
  const ext* lw = &w->lw[w->at[m]];
  const int64_t x0 = w->first[m], x1 = w->last[m], xm = w->mode[m];
  if (lp + lw[xm - x0] <= u) return 1;
  int64_t lo = x0, hi = xm;
  while (lo < hi) {
    int64_t mid = lo + (hi - lo) / 2;
    if (lp + lw[mid - x0] > u) hi = mid; else lo = mid + 1;
  }
  int64_t xl = lo - 1;
  lo = xm;
  hi = x1;
  while (lo < hi) {
    int64_t mid = hi - (hi - lo) / 2;
    if (lp + lw[mid - x0] > u) lo = mid; else hi = mid - 1;
  }
  int64_t xh = lo + 1;
  ext tail = 0;
  if (xl >= x0) tail += w->cl[w->at[m] + (xl - x0)];
  if (xh <= x1) tail += w->cr[w->at[m] + (xh - x0)];
  for (int64_t x = xl + 1; x < xh; x++) more(lp + lw[x - x0]);
  return static_cast<double>(tail);
}

// Lays out the last three columns for m remaining.
void maketriple(work* w, int64_t m) {
  const int32_t t = w->k - 3;
  const ext norm = logchoose(w->ft, w->S[t], m);
  const ext cut = w->thr - w->headhi[m] - w->slack;
  std::vector<std::pair<ext, double>> above;
  ext base = 0;
  int64_t y0 = std::max<int64_t>(0, m - w->S[t + 1]);
  int64_t y1 = std::min<int64_t>(m, w->C[t]);
  for (int64_t y = y0; y <= y1; y++) {
    const int64_t m2 = m - y;
    const ext lv = w->lc[t][y];
    const ext scale = lv + logchoose(w->ft, w->S[t + 1], m2) - norm;
    if (lv + w->hi[t + 1][m2] <= cut - w->slack) {
      base += std::exp(static_cast<double>(scale));
      continue;
    }
    double below = pairbelow(w, m2, lv, cut, [&](ext v) {
      above.push_back({v, std::exp(static_cast<double>(v - norm))});
    });
    base += static_cast<ext>(std::exp(static_cast<double>(scale))) * below;
  }
  std::sort(above.begin(), above.end());
  w->tat[m] = static_cast<int64_t>(w->tval.size());
  w->tn[m] = static_cast<int64_t>(above.size());
  w->tbase[m] = static_cast<double>(base);
  ext s = 0;
  for (const auto& e : above) {
    s += e.second;
    w->tval.push_back(e.first);
    w->tcum.push_back(static_cast<double>(s));
  }
}

// The last three columns of the node with m left and log weight lp.
void triple(work* w, int64_t m, ext lp) {
  if (w->tat[m] < 0) maketriple(w, m);
  const ext* v = &w->tval[w->tat[m]];
  // The first completion listed over the threshold.
  int64_t lo = 0, hi = w->tn[m];
  while (lo < hi) {
    int64_t mid = lo + (hi - lo) / 2;
    if (lp + v[mid] > w->thr) hi = mid; else lo = mid + 1;
  }
  ext share = w->tbase[m];
  if (lo > 0) share += w->tcum[w->tat[m] + lo - 1];
  if (share > 0) addall(w, w->k - 3, m, lp, static_cast<double>(share));
}

// The largest past log weight of the first k - 3 columns with m of the
// row left after them.
void makeheadhi(work* w) {
  const int32_t h = w->k - 3;
  const int64_t R = w->R;
  const ext none = -INFINITY;
  std::vector<ext> f(R + 1, none);  // by the count s taken so far
  f[0] = 0;
  for (int32_t j = 0; j < h; j++) {
    std::vector<ext> g(R + 1, none);
    for (int64_t s = 0; s <= R; s++) {
      if (f[s] == none) continue;
      for (int64_t x = 0; x <= std::min(R - s, w->C[j]); x++) {
        ext v = f[s] + w->lc[j][x];
        if (v > g[s + x]) g[s + x] = v;
      }
    }
    f.swap(g);
  }
  w->headhi.assign(R + 1, none);
  for (int64_t s = 0; s <= R; s++) w->headhi[R - s] = f[s];
}

// The last two columns of the node with m left and log weight lp.
void pair(work* w, int64_t m, ext lp) {
  double share = pairbelow(w, m, lp, w->thr, [](ext) {});
  if (share > 0) addall(w, w->k - 2, m, lp, share);
}

void visit(work* w, int32_t j, int64_t m, ext lp) {
  if (w->over) return;
  if (w->maxnodes > 0 && w->nodes >= w->maxnodes) {
    w->over = true;
    return;
  }
  w->nodes++;
  if (j > 0 || m == w->R) {
    if (lp + w->hi[j][m] <= w->thr - w->slack) {
      addall(w, j, m, lp, 1);
      return;
    }
    if (lp + w->lo[j][m] > w->thr + w->slack) return;
  }
  if (w->triple && j == w->k - 3) {
    triple(w, m, lp);
    return;
  }
  if (j == w->k - 2) {
    pair(w, m, lp);
    return;
  }
  int64_t x0 = std::max<int64_t>(0, m - w->S[j + 1]);
  int64_t x1 = std::min<int64_t>(m, w->C[j]);
  for (int64_t x = x0; x <= x1; x++) visit(w, j + 1, m - x, lp + w->lc[j][x]);
}

// The completions' largest and smallest log weights, column k - 1 up.
void makebounds(work* w) {
  const int32_t k = w->k;
  const int64_t R = w->R;
  w->hi.assign(k, std::vector<ext>());
  w->lo.assign(k, std::vector<ext>());
  std::vector<ext> nhi(R + 1, 0), nlo(R + 1, 0);  // column k - 1 alone
  for (int64_t m = 0; m <= std::min(R, w->C[k - 1]); m++)
    nhi[m] = nlo[m] = w->lc[k - 1][m];
  for (int32_t j = k - 2; j >= 0; j--) {
    int64_t m0 = j == 0 ? R : 0;
    std::vector<ext> h(R + 1, 0), l(R + 1, 0);
    for (int64_t m = m0; m <= std::min(R, w->S[j]); m++) {
      int64_t x0 = std::max<int64_t>(0, m - w->S[j + 1]);
      int64_t x1 = std::min<int64_t>(m, w->C[j]);
      ext bh = w->lc[j][x0] + nhi[m - x0], bl = w->lc[j][x0] + nlo[m - x0];
      for (int64_t x = x0 + 1; x <= x1; x++) {
        ext vh = w->lc[j][x] + nhi[m - x], vl = w->lc[j][x] + nlo[m - x];
        if (vh > bh) bh = vh;
        if (vl < bl) bl = vl;
      }
      h[m] = bh;
      l[m] = bl;
    }
    w->hi[j] = h;
    w->lo[j] = l;
    nhi.swap(h);
    nlo.swap(l);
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
  ft->pairsonly = false;
  ft->lf.resize(ft->total + 1);
  for (int64_t k = 0; k <= ft->total; k++)
    ft->lf[k] = std::lgamma(static_cast<ext>(k) + 1);
}

fisherresult fishercat(const fishertable* ft, int32_t row, int64_t maxnodes) {
  fisherresult res = {1, true, 0};
  const int64_t N = ft->total, R = ft->rowsum[row];
  std::vector<int32_t> order;
  for (int32_t j = 0; j < ft->cols; j++)
    if (ft->colsum[j] > 0) order.push_back(j);
  if (R == 0 || R == N || order.size() < 2) return res;
  std::stable_sort(order.begin(), order.end(), [ft](int32_t a, int32_t b) {
    return ft->colsum[a] < ft->colsum[b];
  });

  work w;
  w.ft = ft;
  w.k = static_cast<int32_t>(order.size());
  w.R = R;
  w.C.resize(w.k);
  w.S.assign(w.k + 1, 0);
  w.lc.resize(w.k);
  for (int32_t j = 0; j < w.k; j++) w.C[j] = ft->colsum[order[j]];
  for (int32_t j = w.k - 1; j >= 0; j--) w.S[j] = w.S[j + 1] + w.C[j];
  for (int32_t j = 0; j < w.k; j++) {
    int64_t top = std::min(R, w.C[j]);
    w.lc[j].resize(top + 1);
    for (int64_t x = 0; x <= top; x++) w.lc[j][x] = logchoose(ft, w.C[j], x);
  }
  makebounds(&w);

  // The observed table's log weight, summed as the walk sums it.
  const int64_t* o = &ft->cells[static_cast<size_t>(row) * ft->cols];
  w.triple = w.k >= 4 && !ft->pairsonly;
  ext lp = 0;
  for (int32_t j = 0; j < w.k - 2 - w.triple; j++) lp += w.lc[j][o[order[j]]];
  ext lpair = w.lc[w.k - 2][o[order[w.k - 2]]] + w.lc[w.k - 1][o[order[w.k - 1]]];
  ext lobs = w.triple ? lp + (w.lc[w.k - 3][o[order[w.k - 3]]] + lpair)
                      : lp + lpair;
  w.thr = lobs + std::log1p(static_cast<ext>(1e-7));
  w.lnorm = logchoose(ft, N, R);
  w.slack = (w.k + 1) * 0x1p-56L * (ft->lf[N] + 1);
  w.at.assign(R + 1, -1);
  w.first.assign(R + 1, 0);
  w.last.assign(R + 1, 0);
  w.mode.assign(R + 1, 0);
  if (w.triple) {
    makeheadhi(&w);
    w.tat.assign(R + 1, -1);
    w.tn.assign(R + 1, 0);
    w.tbase.assign(R + 1, 0);
  }
  w.sum = 0;
  w.nodes = 0;
  w.maxnodes = maxnodes;
  w.over = false;
  visit(&w, 0, R, 0);
  res.nodes = w.nodes;
  if (w.over) {
    res.p = 0;
    res.done = false;
    return res;
  }
  res.p = w.sum < 1 ? static_cast<double>(w.sum) : 1.0;
  return res;
}

void fisherall(const int64_t* cells, int32_t rows, int32_t cols, double* p) {
  fishertable ft;
  fisherprep(cells, rows, cols, &ft);
  for (int32_t i = 0; i < rows; i++) p[i] = fishercat(&ft, i, 0).p;
}
