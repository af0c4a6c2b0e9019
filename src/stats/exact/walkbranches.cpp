// The walk's three phases for the sums s3 of the last but one stage
// (stats/exact/walk.h): the branches to s3 listed (each keeping the
// interval of the last row's counts its weight allows), then sorted by
// class so that the branches that follow a count of the last row are the
// first ones, with the factor sums that give the intervals; and last, for
// a group of sums s3, the block's tails read for their branches, count t
// of the block by count t, a tile of branches at a time, the innermost
// sum in stats/exact/tailsum.h.
#include <algorithm>
#include <cmath>
#include <vector>

#include "stats/exact/walk.h"

namespace exactimpl {

factorsums::factorsums(const ext* f_, int32_t r_, int32_t n1) : r(r_), f(f_) {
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

ext factorsums::heavy(int32_t s, int32_t amin, int32_t amax, double thr,
                      int32_t* lo, int32_t* hi) const {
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
    if (fs[mid] >= thr)
      h = mid;
    else
      l = mid + 1;
  }
  *lo = l;
  l = top, h = amax;  // the last one
  while (l < h) {
    int32_t mid = h - (h - l) / 2;
    if (fs[mid] >= thr)
      l = mid;
    else
      h = mid - 1;
  }
  *hi = h;
  return (below[o + *lo] - below[o + amin]) +
         (above[o + *hi] - above[o + amax]);
}

bool listbranches(const walk& kw, walkscratch* z, int32_t s3, walkslot* g,
                  ext* suresum, ext* lightsum) {
  const walk* k = &kw;
  const work& w = *k->w;
  const int32_t r3 = k->r3, kmin = k->kmin;
  const size_t classes = k->classes;
  const bool two = k->two, cut = k->cut;
  const double epsd = k->epsd;
  const int64_t* u3 = k->u3;
  const int64_t* mx3 = k->mx3;
  const int64_t* mn3 = k->mn3;
  const std::vector<size_t>& from = k->from;
  const std::vector<int64_t>& nk = k->nk;
  const double* wd = k->wd.data();
  const double* wsum = k->wsum.data();
  const double* f3d = k->f3d.data();
  std::vector<band>& cls = z->cls;
  std::vector<branch>& made = z->made;
  std::vector<size_t>& many = z->many;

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
    b.out += static_cast<double>(k->c4.heavy(
        s3, wider.lo, wider.hi, std::ldexp(1.0, static_cast<int32_t>(c) + kmin),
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
        if (z->late(kw)) return false;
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
      k->less(k->nQc[j], k->nRc[j], k->Q3[a3], k->R3[a3], &Q, &R);
      b.Xc = k->pack(Q, R);
      if (two) {
        k->less(k->nQn[j], k->nRn[j], k->Q3[a3], k->R3[a3], &Q, &R);
        b.Xn = k->pack(Q, R);
      }
      many[b.c + 1]++;
      made.push_back(b);
    }
  }
  light += lightd;
  *suresum = sure;
  *lightsum = light;
  return true;
}

void sortbyclass(const walk& kw, walkscratch* z, walkslot* g) {
  const walk* k = &kw;
  const std::vector<band>& cls = z->cls;
  const std::vector<branch>& made = z->made;
  std::vector<size_t>& many = z->many;
  const bool two = k->two;
  // In the order of their classes (a counting sort): the intervals are
  // nested, the widest first, so the branches that follow a count are
  // the first ones.
  std::fill(g->follow.begin(), g->follow.end(), 0);
  for (size_t c = 0; c < k->classes; c++) {
    for (int32_t a = cls[c].lo; a <= cls[c].hi; a++)
      g->follow[a] += many[c + 1];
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
}

bool readtails(const walk& kw, walkscratch* z, size_t slots, size_t most) {
  const walk* k = &kw;
  const work& w = *k->w;
  const std::vector<walkslot>& group = z->group;
  const int32_t sh = k->sh, r4 = k->r4;
  const bool two = k->two;
  const double* tails = k->tails;
  const int64_t* Y4 = k->Y4.data();
  const ext* f4 = k->f4;
  const tailsumfn tailsum = k->tailsum;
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
      for (size_t j = 0; j < slots; j++) {
        walkslot& g = z->group[j];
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
      if ((++z->read & 63) == 0 && z->late(kw)) return false;
    }
  return true;
}

}  // namespace exactimpl
