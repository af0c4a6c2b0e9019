/*
 * Sorts the p values through an index, walks them once while carrying a running extreme, and
 * writes each adjusted value back at its own p value's place.
 */
#include "stats/categories/padjust.h"

#include <algorithm>
#include <numeric>
#include <vector>

typedef long double ext;

namespace {

// Indices of p in ascending order of their values, equal values in their
// order.
std::vector<int32_t> ascending(const double* p, int32_t n) {
  std::vector<int32_t> at(n);
  std::iota(at.begin(), at.end(), 0);
  std::stable_sort(at.begin(), at.end(),
                   [p](int32_t a, int32_t b) { return p[a] < p[b]; });
  return at;
}

double capped(ext v) { return v < 1 ? static_cast<double>(v) : 1.0; }

}  // namespace

void padjustholm(const double* p, int32_t n, double* out) {
  std::vector<int32_t> at = ascending(p, n);
  std::vector<double> adj(n);
  double run = 0;
  for (int32_t l = 0; l < n; l++) {
    // For p = 0.01, 0.04, 0.03 the products in sorted order are 0.03, 0.06 and 0.04; the running
    // maximum lifts the last to 0.06.
    double v = capped(static_cast<ext>(n - l) * p[at[l]]);
    if (v > run) run = v;
    adj[at[l]] = run;
  }
  std::copy(adj.begin(), adj.end(), out);
}

void padjustbh(const double* p, int32_t n, double* out) {
  std::vector<int32_t> at = ascending(p, n);
  std::vector<double> adj(n);
  double run = 1;
  for (int32_t l = n - 1; l >= 0; l--) {
    // The same three give 0.04, 0.045 and 0.03 from the largest down; the running minimum lowers
    // the middle one to 0.04.
    double v = capped(static_cast<ext>(n) / (l + 1) * p[at[l]]);
    if (v < run) run = v;
    adj[at[l]] = run;
  }
  std::copy(adj.begin(), adj.end(), out);
}
