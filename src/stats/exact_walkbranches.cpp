// The walk's first two phases for one sum s3 of the last but one stage
// (stats/exact_walk.h): the branches to s3 listed (each keeping the
// interval of the last row's counts its weight allows), then sorted by
// class so that the branches that follow a count of the last row are the
// first ones; and the factor sums that give the intervals.
#include <algorithm>
#include <cmath>
#include <vector>

#include "stats/exact_walk.h"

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
    b.out += static_cast<double>(k->c4.heavy(s3, wider.lo, wider.hi,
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
}

}  // namespace exactimpl
