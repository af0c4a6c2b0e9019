#include "stats/tables/boyett.h"

#include "core/cpu.h"
#include "core/errcodes.h"
#include "stats/tables/boyett_kernel.h"

a1 a_1;
int16_t rc_counter = 0;

namespace {

// Cumulative totals are formed in 32 bits and kept in the program's ints;
// one past 16 bits can only mean far more than 1000 mutants, so it is held
// at the largest int, which the mutant limit then refuses.
int16_t clamp16(int32_t v) {
  return v > INT16_MAX   ? INT16_MAX
         : v < INT16_MIN ? INT16_MIN
                         : static_cast<int16_t>(v);
}

}  // namespace

// The first pass copies and tests the totals, in this order, and numbers
// the labels. Returns 0 or the failure code.
int16_t rcprepare(a1* labels, Table* t) {
  int32_t* nvect = labels->nvect;
  int16_t* rc_nrowt = t->rc_nrowt;
  int16_t* rc_ncolt = t->rc_ncolt;
  int16_t* rc_nsubt = t->rc_nsubt;

  int32_t rc_nrow = t->rows;
  int32_t rc_ncol = t->cols;
  for (int32_t i = 0; i < rc_nrow; i++) rc_nrowt[i] = t->irow[i];
  for (int32_t j = 0; j < rc_ncol; j++) {
    rc_ncolt[j] = t->icol[j];
    rc_nsubt[j] = t->iwork[j];
  }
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
  labels->ntotal = rc_nsubt[rc_ncol - 1];
  if (labels->ntotal > kMaxMutants || t->toobig) return E_TOOMANY;
  for (int32_t i = 0; i < labels->ntotal; i++) nvect[i] = i + 1;
  return E_OK;
}

namespace {

// The process's labels, prepared once.
int16_t prepare(Table* t) {
  rc_counter = 1;
  return rcprepare(&a_1, t);
}

// The drawing of a table, for processors without SSE4.1 and FMA.
void draw_plain(a1* labels, Table* t, rcwork* w) { drawtable(labels, t, w); }
void shuffle_plain(a1* labels, rcwork* w) { shuffletable(labels, w); }

drawfn drawing = nullptr;  // chosen at the first table
shufflefn shuffling = nullptr;

}  // namespace

void rcdraw(a1* labels, Table* t, rcwork* w) {
  if (drawing == nullptr) usedrawing(bestdrawing());
  drawing(labels, t, w);
}

void rcshuffle(a1* labels, rcwork* w) {
  if (shuffling == nullptr) usedrawing(bestdrawing());
  shuffling(labels, w);
}

// The copies built for newer instructions run only on processors that
// have them.
bool has_sse41() { return kDrawSSE41Built && cpuhas(kCpuSSE41); }

bool has_fma() { return kDrawFMABuilt && cpuhas(kCpuAVX2FMA); }

Drawing bestdrawing() {
  return has_fma() ? kDrawFMA : has_sse41() ? kDrawSSE41 : kDrawPlain;
}

void rcchoose() {
  if (drawing == nullptr) usedrawing(bestdrawing());
}

bool usedrawing(Drawing d) {
  switch (d) {
    case kDrawPlain:
      drawing = draw_plain;
      shuffling = shuffle_plain;
      return true;
    case kDrawSSE41:
      if (!has_sse41()) return false;
      drawing = draw_sse41;
      shuffling = shuffle_sse41;
      return true;
    case kDrawFMA:
      if (!has_fma()) return false;
      drawing = draw_fma;
      shuffling = shuffle_fma;
      return true;
  }
  return false;
}

int16_t rcont(Table* t, rcwork* w) {
  if (rc_counter != 1) {
    int16_t code = prepare(t);
    if (code != E_OK) return code;
  }
  rcdraw(&a_1, t, w);
  return E_OK;
}
