/*
 * Counts, for each category, the tables whose largest |residual| over all cells reaches that
 * category's own statistic. maxtprep() comes first: it turns the observed statistics into sorted
 * thresholds and empties the histogram. Each added table is then reduced to one rank, the number
 * of thresholds it reaches, and counted in the histogram under it. Accumulators of the same
 * preparation can be merged, and the p values are read at the end from the counts above each
 * category's position.
 */
#include "stats/categories/maxt.h"

#include <algorithm>
#include <cmath>

#include "stats/categories/categories.h"

typedef long double ext;

namespace {

// The number of thresholds at most v.
int32_t rankof(const maxtacc* acc, double v) {
  // upper_bound makes a value equal to a threshold count as reaching it.
  return static_cast<int32_t>(
      std::upper_bound(acc->least.begin(), acc->least.end(), v) -
      acc->least.begin());
}

// |residual| of a count k in cell (i, j).
double cellstat(const maxtacc* acc, int32_t i, int32_t j, int64_t k) {
  return std::fabs(catresidual(k, acc->rowsum[i], acc->colsum[j], acc->total));
}

// Category i's statistic in the table `cells`.
double rowstat(const maxtacc* acc, const int64_t* cells, int32_t i) {
  const int64_t* row = cells + static_cast<size_t>(i) * acc->cols;
  // With two columns a row's residuals have opposite signs and the same size, so the first cell is
  // enough.
  if (acc->cols == 2) return cellstat(acc, i, 0, row[0]);
  double s = 0;
  for (int32_t j = 0; j < acc->cols; j++) {
    double v = cellstat(acc, i, j, row[j]);
    if (v > s) s = v;
  }
  return s;
}

void count(maxtacc* acc, int32_t q) {
  acc->hist[q]++;
  acc->tables++;
}

}  // namespace

void maxtprep(maxtacc* acc, const int64_t* cells, int32_t rows, int32_t cols,
              size_t maxentries) {
  if (maxentries == 0) maxentries = size_t{1} << 25;
  acc->rows = rows;
  acc->cols = cols;
  // cellstat() reads these margins, so they must be set before any statistic. Added tables are
  // judged by them too, and so must have the same row and column totals.
  catmargins(cells, rows, cols, &acc->rowsum, &acc->colsum, &acc->total);
  acc->stat.resize(rows);
  std::vector<double> least(rows);
  for (int32_t i = 0; i < rows; i++) {
    acc->stat[i] = rowstat(acc, cells, i);
    ext s = acc->stat[i];
    // Lowered by a relative 1e-9, so that a table tied with the observed one but for rounding
    // still counts.
    least[i] = static_cast<double>(s - 1e-9 * s);
  }
  acc->least = least;
  std::sort(acc->least.begin(), acc->least.end());
  acc->pos.resize(rows);
  // Equal thresholds share the lowest position, so a table reaches category i just when its rank
  // is above pos[i]. With thresholds 1, 2, 2, 3 both 2s have position 1: a statistic of 2.5 has
  // rank 3 and counts, one of 1.5 has rank 1 and does not.
  for (int32_t i = 0; i < rows; i++)
    acc->pos[i] = static_cast<int32_t>(
        std::lower_bound(acc->least.begin(), acc->least.end(), least[i]) -
        acc->least.begin());

  // The rank tables: per row's first cell for two columns, per cell for
  // more; each cell's values 0 to min(R, C).
  int32_t lookups = cols == 2 ? 1 : cols;
  size_t entries = 0;
  for (int32_t i = 0; i < rows; i++)
    for (int32_t j = 0; j < lookups; j++)
      entries +=
          static_cast<size_t>(std::min(acc->rowsum[i], acc->colsum[j])) + 1;
  // Past the limit no ranks are laid out, and each table's residuals are computed afresh: slower,
  // with the same thresholds.
  acc->laid = entries <= maxentries;
  acc->at.reset();
  acc->rank.reset();
  if (acc->laid) {
    auto at = std::make_shared<std::vector<int64_t>>(static_cast<size_t>(rows) *
                                                     lookups);
    auto rank = std::make_shared<std::vector<int32_t>>(entries);
    // q runs on across cells: one whose counts go up to 3 takes entries 0 to 3, and the next
    // starts at 4.
    int64_t q = 0;
    for (int32_t i = 0; i < rows; i++)
      for (int32_t j = 0; j < lookups; j++) {
        (*at)[static_cast<size_t>(i) * lookups + j] = q;
        int64_t top = std::min(acc->rowsum[i], acc->colsum[j]);
        for (int64_t k = 0; k <= top; k++)
          (*rank)[q++] = rankof(acc, cellstat(acc, i, j, k));
      }
    acc->at = at;
    acc->rank = rank;
  }
  // Ranks run from 0 (no threshold reached) to rows (all reached), hence one more bin than rows.
  acc->hist.assign(static_cast<size_t>(rows) + 1, 0);
  acc->tables = 0;
}

int32_t maxtrankplain(const maxtacc* acc, const int64_t* cells) {
  double s = 0;
  for (int32_t i = 0; i < acc->rows; i++) {
    double v = rowstat(acc, cells, i);
    if (v > s) s = v;
  }
  return rankof(acc, s);
}

namespace {

// A table's rank from the laid-out ranks, one lookup a row (two columns:
// its first cell) or a cell, for cells of any width; without the ranks
// laid out, from the residuals of the cells widened.
template <typename T>
int32_t rankof(const maxtacc* acc, const T* cells) {
  size_t n = static_cast<size_t>(acc->rows) * acc->cols;
  if (!acc->laid) {
    std::vector<int64_t> wide(cells, cells + n);
    return maxtrankplain(acc, wide.data());
  }
  const int64_t* at = acc->at->data();
  const int32_t* rank = acc->rank->data();
  // A rank never falls as the statistic grows, so the largest rank of the cells is the rank of the
  // largest statistic.
  int32_t best = 0;
  if (acc->cols == 2) {
    for (int32_t i = 0; i < acc->rows; i++) {
      int32_t r = rank[at[i] + cells[2 * i]];
      if (r > best) best = r;
    }
    return best;
  }
  for (size_t q = 0; q < n; q++) {
    // The count itself is the index, so it must lie within 0 to min(R, C) or the lookup lands in
    // another cell's entries.
    int32_t r = rank[at[q] + cells[q]];
    if (r > best) best = r;
  }
  return best;
}

}  // namespace

int32_t maxtrank16(const maxtacc* acc, const int16_t* cells) {
  return rankof(acc, cells);
}

int32_t maxtrank32(const maxtacc* acc, const int32_t* cells) {
  return rankof(acc, cells);
}

int32_t maxtrank64(const maxtacc* acc, const int64_t* cells) {
  // Cells already 64 bits wide go straight to the plain way, without the widening copy.
  if (!acc->laid) return maxtrankplain(acc, cells);
  return rankof(acc, cells);
}

void maxtadd16(maxtacc* acc, const int16_t* cells) {
  count(acc, maxtrank16(acc, cells));
}

void maxtadd32(maxtacc* acc, const int32_t* cells) {
  count(acc, maxtrank32(acc, cells));
}

void maxtadd64(maxtacc* acc, const int64_t* cells) {
  count(acc, maxtrank64(acc, cells));
}

// Bins are added one by one, which means something only when both sides have the same thresholds.
void maxtmerge(maxtacc* into, const maxtacc* from) {
  for (size_t q = 0; q < into->hist.size(); q++) into->hist[q] += from->hist[q];
  into->tables += from->tables;
}

uint64_t maxtcount(const maxtacc* acc, int32_t i) {
  uint64_t n = 0;
  for (size_t q = static_cast<size_t>(acc->pos[i]) + 1; q < acc->hist.size();
       q++)
    n += acc->hist[q];
  return n;
}

void maxtlimits(uint64_t count, uint64_t tables, double* p, double* lower,
                double* upper) {
  *p = *lower = *upper = 0;
  // With no tables all three stay 0, and nothing is divided by 0.
  if (tables == 0) return;
  *p = static_cast<ext>(count) / tables;
  // sqrt takes and returns a double, as in pvalue().
  double q = ((1 - static_cast<ext>(*p)) * *p) / tables;
  // The normal 95% half-width: 20 of 100 tables give p = 0.2, a standard error of 0.04 and limits
  // 0.1216 and 0.2784. A count of 0 gives a width of 0.
  ext w = 1.96 * static_cast<ext>(std::sqrt(q));
  *lower = *p - w;
  if (*lower < 0) *lower = 0;
  *upper = *p + w;
  if (*upper > 1) *upper = 1;
}

void maxtresult(const maxtacc* acc, double* p, double* lower, double* upper) {
  // Counts from the top rank down: category i's is the sum above pos[i].
  std::vector<uint64_t> above(acc->hist.size() + 1, 0);
  // The extra last slot stays 0 and starts the sums. Bins 5, 3, 2 give 10, 5, 2, 0, so a category
  // at position 0 reads 5, as maxtcount() would, but in one pass for all categories.
  for (size_t q = acc->hist.size(); q-- > 0;)
    above[q] = above[q + 1] + acc->hist[q];
  for (int32_t i = 0; i < acc->rows; i++)
    maxtlimits(above[static_cast<size_t>(acc->pos[i]) + 1], acc->tables, &p[i],
               &lower[i], &upper[i]);
}
