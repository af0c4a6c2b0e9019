// Dirichlet-multinomial samples for the tests of the group test: samples
// of one spectrum that vary among themselves far more than their
// mutations would, as animals, tumours and clones do.
#ifndef MCSPECTRA_TESTS_DMSAMPLE_H_
#define MCSPECTRA_TESTS_DMSAMPLE_H_

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "stats/groups/groups.h"

// Samples of one spectrum with strong variation among them: each a
// multinomial of n mutations over the shares of a Dirichlet draw of mean
// p and concentration a (a Dirichlet-multinomial).
inline std::vector<int64_t> dmsample(std::mt19937_64* gen, const double* p,
                                     int C, double a, int64_t n) {
  std::vector<double> q(C);
  double sum = 0;
  for (int i = 0; i < C; i++) {
    std::gamma_distribution<double> g(a * p[i], 1.0);
    q[i] = g(*gen);
    sum += q[i];
  }
  std::vector<int64_t> out(C, 0);
  double rest = 1;
  int64_t left = n;
  for (int i = 0; i < C - 1 && left > 0; i++) {
    double share = std::min(1.0, q[i] / sum / rest);
    std::binomial_distribution<int64_t> b(left, share);
    out[i] = b(*gen);
    left -= out[i];
    rest -= q[i] / sum;
  }
  out[C - 1] += left;
  return out;
}

// A design of samples (s[j] the counts of sample j over `rows`
// categories) in groups (group[j]), one stratum.
inline groupdesign designof(int32_t rows,
                            const std::vector<std::vector<int64_t>>& s,
                            const std::vector<int32_t>& group) {
  groupdesign d;
  d.rows = rows;
  d.samples = static_cast<int32_t>(s.size());
  d.groups = 0;
  for (int32_t g : group) d.groups = std::max(d.groups, g + 1);
  d.group = group;
  d.stratum.assign(d.samples, 0);
  d.counts.assign(static_cast<size_t>(rows) * d.samples, 0);
  for (int32_t j = 0; j < d.samples; j++)
    for (int32_t i = 0; i < rows; i++)
      d.counts[static_cast<size_t>(i) * d.samples + j] = s[j][i];
  return d;
}

#endif  // MCSPECTRA_TESTS_DMSAMPLE_H_
