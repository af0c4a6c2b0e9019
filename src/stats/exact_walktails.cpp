// The walk's last phase (stats/exact_walk.h): for a group of sums s3, the
// block's tails read for their branches, count t of the block by count t,
// a tile of branches at a time, the innermost sum in stats/tailsum.h.
#include <algorithm>
#include <vector>

#include "stats/exact_walk.h"

namespace exactimpl {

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
