#include "stats/montecarlo/chisq.h"

#include <cmath>
#include <cstdint>

#include "stats/montecarlo/wide.h"

typedef long double ext;  // the extended precision of the evaluation

namespace {

// A total truncated toward zero into the program's int. One that does not
// fit is held at the nearest end of the range, with its sign, and marks the
// table so that the first random table fails with "Too many samples"
// instead of working on a total that wrapped; a total that is not a number
// (counts of opposite infinite size) becomes 0.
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

// One cell's term as the statistic defines it, in extended precision.
ext term(double ymij, double eij) {
  double ye = static_cast<ext>(ymij) / eij;
  return (static_cast<ext>(ye) - 1) * ymij;
}

}  // namespace

void layterms(const Table* t, x2terms* terms,
              long double (*term)(double k, double e)) {
  int32_t q = 0, cell = 0;
  for (int j = 0; j < t->cols; j++) {
    for (long i = 0; i < t->rows; i++) {
      terms->at[cell] = q;
      terms->pos[cell++] = static_cast<int32_t>(i * t->cols + j);
      for (int32_t k = 0; k <= t->irow[i]; k++, q++) {
        ext v = term(k, t->e[i][j]);
        terms->hi[q] = static_cast<double>(v);
        terms->lo[q] = static_cast<double>(v - terms->hi[q]);  // exact
      }
    }
  }
  terms->ready = true;
}

namespace {

// Lays out each row's terms for the fast sum, and its bound.
void makefast(const Table* t, Chisq* x) {
  x2fast* f = &x->fast;
  if (!x->terms.ready) layterms(t, &x->terms, term);
  long double sizes = 0;  // the sum of each row's largest term size
  int32_t q = 0;
  for (long i = 0; i < t->rows; i++) {
    f->at[i] = q;
    long double largest = 0;
    for (int32_t k = 0; k <= t->irow[i]; k++, q++) {
      ext t0 = term(k, t->e[i][0]), t1 = term(t->irow[i] - k, t->e[i][1]);
      f->row[q] = static_cast<double>(t0 + t1);
      long double size = std::fabs(t0) + std::fabs(t1);
      if (size > largest) largest = size;
    }
    sizes += largest;
  }
  // Additions: the program's, one a cell; the fast sum's, one a row, and
  // one for each row's term; generously counted, with the threshold's own
  // size for the comparison.
  long cells = static_cast<long>(t->rows) * t->cols;
  f->bound =
      static_cast<double>((4.0L * cells + 4.0L * t->rows + 16) * 0x1p-53L *
                          (sizes + std::fabs(static_cast<ext>(x->x2min))));
  f->ready = true;
}

}  // namespace

void observed(Table* t, Chisq* x) {
  t->sum = static_cast<ext>(t->n[0]) + t->n[1];
  t->icol[0] = toint(t->n[0], &t->toobig);
  t->icol[1] = toint(t->n[1], &t->toobig);
  for (long i = 0; i < t->rows; i++) {
    double* yi = t->y[i];
    if (beyondlong(yi[0]) || beyondlong(yi[1])) t->toobig = true;
    t->rowsum[i] = static_cast<ext>(yi[0]) + yi[1];
    t->irow[i] = toint(t->rowsum[i], &t->toobig);
    t->e[i][0] = static_cast<ext>(t->rowsum[i]) * t->n[0] / t->sum;
    t->e[i][1] = static_cast<ext>(t->rowsum[i]) * t->n[1] / t->sum;
  }

  x->x2 = 0;
  for (long i = 0; i < t->rows; i++) {
    for (int j = 0; j < t->cols; j++) {
      if (t->y[i][j] == 0) continue;
      double ye = static_cast<ext>(t->y[i][j]) / t->e[i][j];
      x->x2 = x->x2 + static_cast<ext>(t->y[i][j]) * (static_cast<ext>(ye) - 1);
    }
  }
  x->x2min = x->x2 - 1e-9 * std::fabs(static_cast<ext>(x->x2));
  x->axpval = 0;
  x->stat = &kPearson;
}

int x2cells(const Table* t, Chisq* x) {
  if (!x->terms.ready) layterms(t, &x->terms, term);
  return t->rows * t->cols;
}

void x2count(Chisq* x, double x2m) {
  x->x2m = x2m;
  if (x->x2m >= x->x2min) x->axpval += 1;
}

void countpass(const Table* t, Chisq* x) {
  double x2m = 0;
  int ncells = x2cells(t, x);
  for (int cell = 0; cell < ncells; cell++) x2m = x2m + x2term(x, t, cell);
  x2count(x, x2m);
}

void fastcount(const Table* t, Chisq* x) {
  x2fast* f = &x->fast;
  if (!f->ready) makefast(t, x);
  // Four sums side by side, so that no addition waits for the one before.
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  const int32_t rows = t->rows;
  const int16_t* cells = t->itab[0];  // row i's first cell at 2 i
  int32_t i = 0;
  for (; i + 4 <= rows; i += 4) {
    s0 += f->row[f->at[i] + cells[2 * i]];
    s1 += f->row[f->at[i + 1] + cells[2 * i + 2]];
    s2 += f->row[f->at[i + 2] + cells[2 * i + 4]];
    s3 += f->row[f->at[i + 3] + cells[2 * i + 6]];
  }
  for (; i < rows; i++) s0 += f->row[f->at[i] + cells[2 * i]];
  double sum = (s0 + s1) + (s2 + s3);
  // Written so that a sum or bound that is not a number falls through to
  // the program's own sum.
  if (sum - x->x2min > f->bound) {
    x->x2m = sum;
    x->axpval += 1;
  } else if (x->x2min - sum > f->bound) {
    x->x2m = sum;
  } else {
    f->exact++;
    countpass(t, x);
  }
}

void pvalue(Chisq* x, uint32_t NUMSIMS) {
  if (NUMSIMS == 0) return;
  x->axrat = static_cast<ext>(x->axpval) / NUMSIMS;
  // sqrt takes and returns a double, as the library routine does.
  double q = ((1 - static_cast<ext>(x->axrat)) * x->axrat) / NUMSIMS;
  ext w = 1.96 * static_cast<ext>(std::sqrt(q));
  x->lowerConfid = x->axrat - w;
  if (x->lowerConfid < 0) x->lowerConfid = 0;
  x->upperConfid = x->axrat + w;
  if (x->upperConfid > 1) x->upperConfid = 1;
}

double widex2(const widetable* t, const int32_t* cells) {
  const int64_t n = static_cast<int64_t>(t->rows) * t->cols;
  const ext* e = t->expected.data();
  const ext* inv = t->inverse.data();
  ext sum = 0;
  for (int64_t q = 0; q < n; q++) {
    ext d = static_cast<ext>(cells[q]) - e[q];
    sum += d * d * inv[q];
  }
  return static_cast<double>(sum);
}

void widex2tables(const widetable* t, const int32_t* cells, int32_t count,
                  double* x2) {
  const int64_t n = static_cast<int64_t>(t->rows) * t->cols;
  const ext* e = t->expected.data();
  const ext* inv = t->inverse.data();
  int32_t k = 0;
  for (; k + 2 <= count; k += 2) {
    const int32_t* c0 = cells + k * n;
    const int32_t* c1 = c0 + n;
    ext s0 = 0, s1 = 0;
    for (int64_t q = 0; q < n; q++) {
      const ext eq = e[q], iq = inv[q];
      const ext d0 = static_cast<ext>(c0[q]) - eq;
      const ext d1 = static_cast<ext>(c1[q]) - eq;
      s0 += d0 * d0 * iq;
      s1 += d1 * d1 * iq;
    }
    x2[k] = static_cast<double>(s0);
    x2[k + 1] = static_cast<double>(s1);
  }
  for (; k < count; k++) x2[k] = widex2(t, cells + k * n);
}

const mcstatistic kPearson = {"Pearson's X^2", observed, countpass,
                              fastcount,       widex2,   widex2tables};
