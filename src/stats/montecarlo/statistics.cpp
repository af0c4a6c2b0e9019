#include "stats/montecarlo/statistics.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/wide.h"
#include "stats/tables/table.h"

typedef long double ext;

namespace {

// Sets the observed value v of the classic table and its threshold.
void observe(Chisq* x, double v, const mcstatistic* stat) {
  x->x2 = v;
  x->x2min = x->x2 - 1e-9 * std::fabs(static_cast<ext>(x->x2));
  x->axpval = 0;
  x->stat = stat;
}

// --- G ---

// One cell's term of G, 2 k ln(k / e), in extended precision; 0 for k = 0.
// (Whole counts are exact in double and in extended precision alike.)
ext gterm(double count, double e) {
  const ext k = count;
  if (k == 0) return 0;
  return 2 * k * logl(k / e);
}

void gobserved(Table* t, Chisq* x) {
  observed(t, x);  // the totals and the expected counts
  double g = 0;
  for (int j = 0; j < t->cols; j++) {
    for (long i = 0; i < t->rows; i++) g = g + gterm(t->y[i][j], t->e[i][j]);
  }
  observe(x, g, &kLikelihood);
}

void gplain(const Table* t, Chisq* x) {
  double g = 0;
  for (int j = 0; j < t->cols; j++) {
    for (long i = 0; i < t->rows; i++) g = g + gterm(t->itab[i][j], t->e[i][j]);
  }
  x2count(x, g);
}

void gfast(const Table* t, Chisq* x) {
  if (!x->terms.ready) layterms(t, &x->terms, gterm);
  double g = 0;
  const int n = t->rows * t->cols;
  const int16_t* cells = t->itab[0];
  for (int cell = 0; cell < n; cell++) {
    g = g + x2termof(&x->terms, cells, cell);
  }
  x2count(x, g);
}

// ln k for the counts below kLogs, made once: the fast path's, the same
// long doubles logl() gives.
constexpr int32_t kLogs = 4096;
const ext* logs() {
  static const std::vector<ext> table = [] {
    std::vector<ext> v(kLogs, 0);
    for (int32_t k = 1; k < kLogs; k++) v[k] = logl(static_cast<ext>(k));
    return v;
  }();
  return table.data();
}

double widelikelihood(const widetable* t, const int32_t* cells) {
  const int64_t n = static_cast<int64_t>(t->rows) * t->cols;
  const ext* le = t->logexpected.data();
  ext sum = 0;
  for (int64_t q = 0; q < n; q++) {
    if (cells[q] == 0) continue;
    const ext k = cells[q];
    sum += 2 * k * (logl(k) - le[q]);
  }
  return static_cast<double>(sum);
}

void widelikelihoods(const widetable* t, const int32_t* cells, int32_t tables,
                     double* values) {
  const int64_t n = static_cast<int64_t>(t->rows) * t->cols;
  const ext* le = t->logexpected.data();
  const ext* lk = logs();
  for (int32_t m = 0; m < tables; m++) {
    const int32_t* c = cells + m * n;
    ext sum = 0;
    for (int64_t q = 0; q < n; q++) {
      const int32_t x = c[q];
      if (x == 0) continue;
      const ext k = x;
      sum += 2 * k * ((x < kLogs ? lk[x] : logl(k)) - le[q]);
    }
    values[m] = static_cast<double>(sum);
  }
}

// --- the cosine distance ---

// The classic table's columns: its first cells at 2 i, its second at
// 2 i + 1, from `cells` on.
double cosineplainof(const int16_t* cells, long rows) {
  int64_t dot = 0, aa = 0, bb = 0;
  for (long i = 0; i < rows; i++) {
    const int64_t a = cells[2 * i], b = cells[2 * i + 1];
    dot += a * b;
    aa += a * a;
    bb += b * b;
  }
  return cosinedistance(dot, aa, bb);
}

void cobserved(Table* t, Chisq* x) {
  observed(t, x);
  // In extended precision: the counts are whole numbers, so the sums are
  // those of a random table of the same cells, but a count the first
  // table will refuse (negative, too large) cannot wrap them.
  ext dot = 0, aa = 0, bb = 0;
  for (long i = 0; i < t->rows; i++) {
    const ext a = t->y[i][0], b = t->y[i][1];
    dot += a * b;
    aa += a * a;
    bb += b * b;
  }
  observe(x, cosinedistance(dot, aa, bb), &kCosine);
}

void cplain(const Table* t, Chisq* x) {
  int64_t dot = 0, aa = 0, bb = 0;
  for (long i = 0; i < t->rows; i++) {
    const int64_t a = t->itab[i][0], b = t->itab[i][1];
    dot += a * b;
    aa += a * a;
    bb += b * b;
  }
  x2count(x, cosinedistance(dot, aa, bb));
}

void cfast(const Table* t, Chisq* x) {
  x2count(x, cosineplainof(t->itab[0], t->rows));
}

// The mean pairwise distance, with each column's |a|^2 in norms.
double widecosinewith(const widetable* t, const int32_t* cells,
                      int64_t* norms) {
  const int32_t rows = t->rows, cols = t->cols;
  for (int32_t j = 0; j < cols; j++) {
    int64_t s = 0;
    for (int32_t i = 0; i < rows; i++) {
      const int64_t a = cells[static_cast<int64_t>(i) * cols + j];
      s += a * a;
    }
    norms[j] = s;
  }
  ext sum = 0;
  for (int32_t j = 0; j < cols; j++) {
    for (int32_t k = j + 1; k < cols; k++) {
      int64_t dot = 0;
      for (int32_t i = 0; i < rows; i++) {
        const int32_t* row = cells + static_cast<int64_t>(i) * cols;
        dot += static_cast<int64_t>(row[j]) * row[k];
      }
      sum += cosinedistance(dot, norms[j], norms[k]);
    }
  }
  const ext pairs = static_cast<ext>(cols) * (cols - 1) / 2;
  return static_cast<double>(sum / pairs);
}

double widecosine(const widetable* t, const int32_t* cells) {
  std::vector<int64_t> norms(t->cols);
  return widecosinewith(t, cells, norms.data());
}

void widecosines(const widetable* t, const int32_t* cells, int32_t tables,
                 double* values) {
  const int64_t n = static_cast<int64_t>(t->rows) * t->cols;
  std::vector<int64_t> norms(t->cols);
  for (int32_t k = 0; k < tables; k++) {
    values[k] = widecosinewith(t, cells + k * n, norms.data());
  }
}

struct named {
  const char* key;
  const mcstatistic* stat;
};

const named kNamed[] = {
    {"chisq", &kPearson}, {"g", &kLikelihood}, {"cosine", &kCosine}};

}  // namespace

const mcstatistic kLikelihood = {
    "G (likelihood ratio)", gobserved,      gplain, gfast,
    widelikelihood,         widelikelihoods};

const mcstatistic kCosine = {"cosine distance", cobserved,  cplain, cfast,
                             widecosine,        widecosines};

double cosinedistance(long double dot, long double aa, long double bb) {
  if (aa == 0 || bb == 0) return 0;
  return static_cast<double>(1 - dot / sqrtl(aa * bb));
}

const mcstatistic* statisticnamed(const char* name) {
  for (const named& n : kNamed) {
    if (std::strcmp(name, n.key) == 0) return n.stat;
  }
  return nullptr;
}

const char* statistickey(const mcstatistic* s) {
  for (const named& n : kNamed) {
    if (s == n.stat) return n.key;
  }
  return "chisq";
}
