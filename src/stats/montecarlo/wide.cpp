/*
 * Tests an r x c table by simulation: widebuild() checks the counts and fixes the totals, expected
 * counts, threshold and sampler, widestart() sizes the scratch from them, and widemc() then loops
 * over draw, statistic and comparison. The table is read-only once built, while the widestate
 * changes with every draw, so each concurrent run needs its own. Both samplers leave row-major
 * cells behind the pointer widedrawsome() hands back, so the loop need not know which one ran.
 */
#include "stats/montecarlo/wide.h"

#include <cmath>

#include "stats/montecarlo/cancel.h"
#include "stats/tables/hypergeom.h"
#include "stats/tables/patefield.h"
#include "stats/tables/patefieldlanes.h"
#include "stats/tables/wideshuffle.h"

typedef long double ext;

int32_t widebuild(widetable* t, const int64_t* counts, int32_t rows,
                  int32_t cols) {
  if (rows < 1) return kWideNoRows;
  if (cols < 2) return kWideNoColumns;
  const int64_t cells = static_cast<int64_t>(rows) * cols;
  t->rows = rows;
  t->cols = cols;
  t->counts.assign(cells, 0);
  t->rowtot.assign(rows, 0);
  t->coltot.assign(cols, 0);
  // q / cols is the row and q % cols the column: with 3 columns, q = 5 adds to row 1 and column 2.
  for (int64_t q = 0; q < cells; q++) {
    if (counts[q] < 0 || counts[q] > INT32_MAX) return kWideBadCount;
    t->counts[q] = static_cast<int32_t>(counts[q]);
    t->rowtot[q / cols] += counts[q];
    t->coltot[q % cols] += counts[q];
  }
  t->total = 0;
  for (int32_t i = 0; i < rows; i++) {
    // Empty rows and columns are refused before the divisions below, where r c = 0 would leave 1 /
    // E without a finite value.
    if (t->rowtot[i] == 0) return kWideEmptyRow;
    t->total += t->rowtot[i];
  }
  for (int32_t j = 0; j < cols; j++) {
    if (t->coltot[j] == 0) return kWideEmptyColumn;
    if (t->coltot[j] > INT32_MAX) return kWideColumnTooBig;
  }
  // r c has at most 64 bits, held exactly in long double.
  t->expected.assign(cells, 0);
  t->inverse.assign(cells, 0);
  t->logexpected.assign(cells, 0);
  for (int32_t i = 0; i < rows; i++) {
    for (int32_t j = 0; j < cols; j++) {
      ext rc = static_cast<ext>(t->rowtot[i]) * static_cast<ext>(t->coltot[j]);
      int64_t q = static_cast<int64_t>(i) * cols + j;
      t->expected[q] = rc / static_cast<ext>(t->total);
      t->inverse[q] = static_cast<ext>(t->total) / rc;
      t->logexpected[q] = logl(t->expected[q]);
    }
  }
  // Must follow the loop above, since the statistic reads the expected counts, and t->stat must be
  // chosen before the build.
  t->x2 = t->stat->widevalue(t, t->counts.data());
  // Subtracting a share of the absolute value lowers the threshold for a negative statistic too:
  // 10 gives 9.99999999, -10 gives -10.00000001.
  t->x2min =
      static_cast<double>(t->x2 - 1e-9 * std::fabs(static_cast<ext>(t->x2)));
  t->sampler = widechoose(rows, cols, t->total);
  return kWideOK;
}

widesampler widechoose(int32_t rows, int32_t cols, int64_t total) {
  int64_t drawn = static_cast<int64_t>(rows - 1) * (cols - 1);
  // For 3 x 2, drawn is 2 and the limit 72: 72 mutants are shuffled, 73 go to Patefield's.
  if (total <= kShuffleMax && total <= 20 * drawn + 32) return kWideShuffle;
  return kWidePatefield;
}

uint64_t widedrawsper(const widetable* t) {
  if (t->sampler == kWideShuffle) return static_cast<uint64_t>(t->total);
  return patefielddraws(t->rows, t->cols);
}

void widestart(const widetable* t, widestate* s) {
  const int64_t rc = static_cast<int64_t>(t->rows) * t->cols;
  const int32_t tables = patefieldlanestables(t->rows, t->cols, t->total);
  // Lanes need all three conditions; otherwise lanes is 1 and group stays empty, as widedraw()
  // fills cells instead.
  s->lanes = t->sampler == kWidePatefield && patefieldlanesfast() &&
                     rc * tables <= kWideLanesCells
                 ? tables
                 : 1;
  if (s->lanes > 1)
    patefieldlanesstart(&s->lanework, t->rows, t->cols, t->total);
  s->cells.assign(static_cast<size_t>(rc), 0);
  s->x2.assign(s->lanes, 0.0);
  s->group.assign(s->lanes > 1 ? static_cast<size_t>(rc) * s->lanes : 0, 0);
  s->colrem.assign(t->cols, 0);
  s->uniforms.assign(t->sampler == kWidePatefield
                         ? patefielduniforms(t->rows, t->cols) * s->lanes
                         : 0,
                     0.0);
  if (t->sampler == kWideShuffle) {
    s->labels.assign(t->total, 0);
    s->scratch.assign(t->total, 0);
    shufflestart(t->coltot.data(), t->cols, s->labels.data());
  } else {
    s->labels.clear();
    s->scratch.clear();
  }
}

void widedraw(const widetable* t, widestate* s) {
  if (t->sampler == kWideShuffle) {
    shuffletable(s->labels.data(), s->scratch.data(), t->total,
                 t->rowtot.data(), t->rows, t->cols, s->cells.data());
  } else {
    hyperuniforms(s->uniforms.data(),
                  static_cast<int64_t>(patefielduniforms(t->rows, t->cols)));
    patefield(t->rowtot.data(), t->rows, t->coltot.data(), t->cols,
              s->uniforms.data(), s->colrem.data(), s->cells.data());
  }
}

int32_t widedrawsome(const widetable* t, widestate* s, uint64_t most,
                     const int32_t** cells) {
  // A remainder smaller than a full group is drawn singly, so the generator never runs past the
  // tables asked for: with 4 lanes and 10 tables, two groups and then two single draws.
  if (s->lanes == 1 || most < static_cast<uint64_t>(s->lanes)) {
    widedraw(t, s);
    *cells = s->cells.data();
    return 1;
  }
  hyperuniformsclosed(s->uniforms.data(),
                      static_cast<int64_t>(s->uniforms.size()));
  patefieldlanes(t->rowtot.data(), t->rows, t->coltot.data(), t->cols,
                 s->uniforms.data(), &s->lanework, s->group.data());
  *cells = s->group.data();
  return s->lanes;
}

uint64_t widemc(const widetable* t, uint64_t iterations, wideobserve table,
                widepass pass, void* ctx, std::vector<int32_t>* carry) {
  widestate s;
  widestart(t, &s);
  const bool carried = carry != nullptr && t->sampler == kWideShuffle;
  // An arrangement of another length, such as an empty one, is ignored and the run starts from
  // widestart()'s.
  if (carried && carry->size() == s.labels.size()) s.labels = *carry;
  const int64_t rc = static_cast<int64_t>(t->rows) * t->cols;
  uint64_t count = 0;
  // Cancelling is noticed only between groups, and the count returned then covers just the tables
  // drawn so far.
  for (uint64_t done = 0; done < iterations && !cancelasked();) {
    const int32_t* group;
    const int32_t drawn = widedrawsome(t, &s, iterations - done, &group);
    t->stat->widevalues(t, group, drawn, s.x2.data());
    for (int32_t k = 0; k < drawn; k++, done++) {
      if (pass != nullptr) pass(ctx, done + 1);
      const int32_t* cells = group + k * rc;
      const double x2 = s.x2[k];
      count += widecounts(t, x2);
      if (table != nullptr) table(ctx, cells, x2);
    }
  }
  if (carried) *carry = s.labels;
  return count;
}
