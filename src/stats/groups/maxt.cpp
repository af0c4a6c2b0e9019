// The categories' max-T over the reassignments (groupmaxt of
// stats/groups/groups.h): the observed statistics and, for every
// reassignment the walks and the draws visit, its rank among them.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "stats/categories/categories.h"
#include "stats/groups/walk.h"

namespace grouptest_ {

namespace {

// Category i's statistic in the table whose group g holds rows[g] (pooled
// counts, whole numbers in double) of total totals[g].
double categorystat(const frame& f, int32_t i, const double* const* rows,
                    const double* totals) {
  int32_t G = f.G == 2 ? 1 : f.G;
  double m = 0;
  for (int32_t g = 0; g < G; g++) {
    double r =
        std::fabs(catresidual(static_cast<int64_t>(rows[g][i]), f.rowtotal[i],
                              static_cast<int64_t>(totals[g]), f.grand));
    m = r > m ? r : m;
  }
  return m;
}

}  // namespace

bool maxtsetup(frame* f, groupstat stat) {
  if (stat != kGroupPooled) return false;
  const groupdesign& d = *f->d;
  size_t C = static_cast<size_t>(f->C);
  std::vector<double> cells(static_cast<size_t>(f->G) * C, 0.0);
  std::vector<double> totals(f->G, 0.0);
  f->rowtotal.assign(C, 0);
  f->grand = 0;
  for (int32_t s = 0; s < f->S; s++) {
    for (size_t i = 0; i < C; i++) {
      int64_t v = d.counts[i * static_cast<size_t>(f->S) + s];
      cells[static_cast<size_t>(d.group[s]) * C + i] += static_cast<double>(v);
      f->rowtotal[i] += v;
      f->grand += v;
    }
    totals[d.group[s]] += f->tw[s];
  }
  std::vector<const double*> rows(f->G);
  for (int32_t g = 0; g < f->G; g++) rows[g] = cells.data() + g * C;
  f->stat.resize(C);
  f->least.resize(C);
  for (int32_t i = 0; i < f->C; i++) {
    f->stat[i] = categorystat(*f, i, rows.data(), totals.data());
    f->least[i] = f->stat[i] - 1e-9 * f->stat[i];
  }
  std::vector<double> sorted(f->least);
  std::sort(sorted.begin(), sorted.end());
  f->pos.resize(C);
  for (int32_t i = 0; i < f->C; i++) {
    f->pos[i] = static_cast<int32_t>(
        std::lower_bound(sorted.begin(), sorted.end(), f->least[i]) -
        sorted.begin());
  }
  f->least.swap(sorted);
  f->maxt = true;
  return true;
}

int32_t maxtrankof(const frame& f, const double* const* rows,
                   const double* totals) {
  double m = 0;
  for (int32_t i = 0; i < f.C; i++) {
    double v = categorystat(f, i, rows, totals);
    m = v > m ? v : m;
  }
  return static_cast<int32_t>(
      std::upper_bound(f.least.begin(), f.least.end(), m) - f.least.begin());
}

}  // namespace grouptest_
