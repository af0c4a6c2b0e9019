// Each category's Wald z of the difference of its share between groups
// under the alternative's fit.
#include <cmath>

#include "stats/model/dm.h"

// Compares each used category's share in one group with the pooled share of the other groups, in
// units of its standard error. It first turns each group's sample totals into an effective count,
// which then weights the shares and sets their variances.
void dmwald(const groupdesign& d, const dmfit& alt,
            std::vector<dmcategory>* out) {
  int32_t G = d.groups, K = alt.categories;
  out->assign(d.rows, dmcategory());
  for (dmcategory& c : *out) {
    c.share.assign(G, 0.0);
    c.z.assign(G, std::nan(""));
  }
  // A fit with a shared mean leaves the z values NaN when there are several groups.
  if (alt.means != G || alt.theta.size() != static_cast<size_t>(G)) return;
  // Each group's effective count of mutants, sum n_i / (1 + (n_i - 1) rho).
  std::vector<double> m(G, 0.0);
  for (int32_t s = 0; s < d.samples; s++) {
    int64_t n = 0;
    for (int32_t i = 0; i < d.rows; i++)
      n += d.counts[static_cast<size_t>(i) * d.samples + s];
    double theta = alt.theta[d.group[s]], nd = static_cast<double>(n);
    double rho = std::isinf(theta) ? 0.0 : 1.0 / (1.0 + theta);
    // A sample of 100 with theta 9 has rho 0.1 and counts as 100 / 10.9, about 9.2 mutants; at
    // infinite theta it counts in full.
    if (n > 0) m[d.group[s]] += nd / (1.0 + (nd - 1.0) * rho);
  }
  for (int32_t k = 0; k < K; k++) {
    dmcategory& c = (*out)[alt.used[k]];
    double msum = 0, pm = 0, vm = 0;
    for (int32_t g = 0; g < G; g++) {
      double p = alt.p[static_cast<size_t>(g) * K + k];
      c.share[g] = p;
      msum += m[g];
      pm += m[g] * p;
      vm += m[g] * p * (1 - p);
    }
    c.stat = 0;
    for (int32_t g = 0; g < G; g++) {
      double rest = msum - m[g];
      if (!(m[g] > 0) || !(rest > 0)) continue;
      // Subtracting the group's own part from the sums leaves the others' weighted mean.
      double p = c.share[g], r = (pm - m[g] * p) / rest;
      double var =
          p * (1 - p) / m[g] + (vm - m[g] * p * (1 - p)) / (rest * rest);
      c.z[g] = var > 0 ? (p - r) / std::sqrt(var) : 0.0;
      c.stat = std::fmax(c.stat, std::fabs(c.z[g]));
    }
  }
}

double dmmaxwald(const std::vector<dmcategory>& cats) {
  double top = 0;
  for (const dmcategory& c : cats)
    if (!std::isnan(c.stat)) top = std::fmax(top, c.stat);
  return top;
}
