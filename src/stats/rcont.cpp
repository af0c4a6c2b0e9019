#include "stats/rcont.h"

#include "run/errors.h"
#include "stats/rcont_draw.h"

a1 a_1;
int16_t rc_counter = 0;

int32_t rc_nrow;
int32_t rc_ncol;

// Cumulative totals are formed in 32 bits and kept in the program's ints;
// one past 16 bits can only mean far more than 1000 mutants, so it is held
// at the largest int, which the mutant limit then refuses.
static int16_t clamp16(int32_t v) {
  return v > INT16_MAX   ? INT16_MAX
         : v < INT16_MIN ? INT16_MIN
                         : static_cast<int16_t>(v);
}

// Steps 1 to 9: the first pass copies and tests the totals and numbers
// the labels. Returns 0 or the failure code.
static int16_t prepare(Run* r) {
  int32_t* nvect = a_1.nvect;
  int16_t* rc_nrowt = r->rc_nrowt;
  int16_t* rc_ncolt = r->rc_ncolt;
  int16_t* rc_nsubt = r->rc_nsubt;

  rc_nrow = r->rows;
  rc_ncol = r->cols;
  for (int32_t i = 0; i < rc_nrow; i++) rc_nrowt[i] = r->irow[i];
  for (int32_t j = 0; j < rc_ncol; j++) {
    rc_ncolt[j] = r->icol[j];
    rc_nsubt[j] = r->iwork[j];
  }
  rc_counter = 1;
  if (rc_nrow <= 0) return E_NOROWS;
  if (rc_ncol <= 1) return E_NOCOLS;
  for (int32_t i = 0; i < rc_nrow; i++) {
    if (rc_nrowt[i] <= 0) return E_ROWTOTAL;
  }
  if (rc_ncolt[0] <= 0) return E_COL0TOTAL;
  rc_nsubt[0] = rc_ncolt[0];
  for (int32_t j = 1; j < rc_ncol; j++) {
    if (rc_ncolt[j] <= 0) return E_COLTOTAL;
    rc_nsubt[j] = clamp16(int32_t{rc_nsubt[j - 1]} + rc_ncolt[j]);
  }
  a_1.ntotal = rc_nsubt[rc_ncol - 1];
  if (a_1.ntotal > kMaxMutants || r->toobig) return E_TOOMANY;
  for (int32_t i = 0; i < a_1.ntotal; i++) nvect[i] = i + 1;
  return E_OK;
}

// The drawing of a table, for processors without SSE4.1 and FMA.
static void draw_plain(Run* r, int32_t ncells, double* sum) {
  drawpass(r, ncells, sum);
}

static void (*drawing)(Run*, int32_t,
                       double*) = nullptr;  // chosen at the first table

// The processor's features are asked for here, in code built for any
// x86-64: the copies built for newer instructions run only once it is
// known the processor has them.
bool has_sse41() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return kDrawSSE41Built && __builtin_cpu_supports("sse4.1");
#else
  return false;
#endif
}

bool has_fma() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return kDrawFMABuilt && __builtin_cpu_supports("avx") &&
         __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

Drawing bestdrawing() {
  return has_fma() ? kDrawFMA : has_sse41() ? kDrawSSE41 : kDrawPlain;
}

bool usedrawing(Drawing d) {
  switch (d) {
    case kDrawPlain:
      drawing = draw_plain;
      return true;
    case kDrawSSE41:
      if (!has_sse41()) return false;
      drawing = draw_sse41;
      return true;
    case kDrawFMA:
      if (!has_fma()) return false;
      drawing = draw_fma;
      return true;
  }
  return false;
}

static void draw(Run* r, int32_t ncells, double* sum) {
  if (drawing == nullptr) usedrawing(bestdrawing());
  drawing(r, ncells, sum);
}

int16_t rcont(Run* r) {
  if (rc_counter != 1) {
    int16_t code = prepare(r);
    if (code != E_OK) return code;
  }
  draw(r, 0, nullptr);
  return E_OK;
}

int16_t countrcont(Run* r) {
  int32_t ncells = rc_counter == 1 ? x2cells(r) : 0;
  if (ncells == 0) {
    countpass(r);
    return rcont(r);
  }
  double x2m;
  draw(r, ncells, &x2m);
  x2count(r, x2m);
  return E_OK;
}
