#include "stats/chisq.h"

#include <cmath>
#include <cstdint>

#include "run/run.h"

typedef long double ext;  // the extended precision of the evaluation

namespace {

// A total truncated toward zero into the program's int. One that does not
// fit is held at the nearest end of the range, with its sign, and marks the
// run so that the first table fails with "Too many samples" instead of
// working on a total that wrapped; a total that is not a number (counts
// of opposite infinite size) becomes 0.
int16_t toint(double v, bool* toobig) {
  if (!(v == v)) {
    *toobig = true;
    return 0;
  }
  if (v >= 32768.0) {
    *toobig = true;
    return INT16_MAX;
  }
  if (v <= -32769.0) {
    *toobig = true;
    return INT16_MIN;
  }
  return static_cast<int16_t>(v);
}

// Counts the program's longs could not hold.
bool beyondlong(double v) { return !(std::fabs(v) <= 2147483647.0); }

}  // namespace

void observed(Run* r) {
  r->sum = static_cast<ext>(r->n[0]) + r->n[1];
  r->icol[0] = toint(r->n[0], &r->toobig);
  r->icol[1] = toint(r->n[1], &r->toobig);
  for (long i = 0; i < r->rows; i++) {
    double* yi = r->y[i];
    if (beyondlong(yi[0]) || beyondlong(yi[1])) r->toobig = true;
    r->rowsum[i] = static_cast<ext>(yi[0]) + yi[1];
    r->irow[i] = toint(r->rowsum[i], &r->toobig);
    r->e[i][0] = static_cast<ext>(r->rowsum[i]) * r->n[0] / r->sum;
    r->e[i][1] = static_cast<ext>(r->rowsum[i]) * r->n[1] / r->sum;
  }

  r->x2 = 0;
  for (long i = 0; i < r->rows; i++) {
    for (int j = 0; j < r->cols; j++) {
      if (r->y[i][j] == 0) continue;
      double ye = static_cast<ext>(r->y[i][j]) / r->e[i][j];
      r->x2 = r->x2 + static_cast<ext>(r->y[i][j]) * (static_cast<ext>(ye) - 1);
    }
  }
  r->x2min = r->x2 - 1e-9 * std::fabs(static_cast<ext>(r->x2));
  r->axpval = 0;
}

// One cell's term as the statistic defines it, in extended precision.
static ext term(double ymij, double eij) {
  double ye = static_cast<ext>(ymij) / eij;
  return (static_cast<ext>(ye) - 1) * ymij;
}

// Lays out the terms of every cell value; false when the table is larger
// than the layout holds.
static bool maketerms(Run* r) {
  long entries = 0;
  for (long i = 0; i < r->rows; i++) {
    if (r->irow[i] < 0) return false;
    entries += r->irow[i] + 1;
  }
  if (r->rows > kMaxMutants || r->cols != 2 || 2 * entries > 4 * kMaxMutants)
    return false;
  int32_t q = 0, cell = 0;
  for (int j = 0; j < r->cols; j++) {
    for (long i = 0; i < r->rows; i++) {
      r->x2at[cell] = q;
      r->x2pos[cell++] = static_cast<int32_t>(i * r->cols + j);
      for (int32_t k = 0; k <= r->irow[i]; k++, q++) {
        ext t = term(k, r->e[i][j]);
        r->x2hi[q] = static_cast<double>(t);
        r->x2lo[q] = static_cast<double>(t - r->x2hi[q]);  // exact
      }
    }
  }
  r->x2ready = true;
  return true;
}

int x2cells(Run* r) {
  if (!r->x2ready && !maketerms(r)) return 0;
  return r->rows * r->cols;
}

void x2count(Run* r, double x2m) {
  r->x2m = x2m;
  if (r->x2m >= r->x2min) r->axpval += 1;
}

void countpass(Run* r) {
  double x2m = 0;
  int ncells = x2cells(r);
  if (ncells > 0) {
    for (int cell = 0; cell < ncells; cell++) x2m = x2m + x2term(r, cell);
  } else {
    for (int j = 0; j < r->cols; j++) {
      for (long i = 0; i < r->rows; i++) {
        x2m = x2m + term(r->itab[i][j], r->e[i][j]);
      }
    }
  }
  x2count(r, x2m);
}

void pvalue(Run* r) {
  if (r->NUMSIMS == 0) return;
  r->axrat = static_cast<ext>(r->axpval) / r->NUMSIMS;
  // sqrt takes and returns a double, as the library routine does.
  double q = ((1 - static_cast<ext>(r->axrat)) * r->axrat) / r->NUMSIMS;
  ext w = 1.96 * static_cast<ext>(std::sqrt(q));
  r->lowerConfid = r->axrat - w;
  if (r->lowerConfid < 0) r->lowerConfid = 0;
  r->upperConfid = r->axrat + w;
  if (r->upperConfid > 1) r->upperConfid = 1;
}
