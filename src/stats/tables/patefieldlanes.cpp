/*
 * Chooses how many tables a call draws, sizes the work area for that, and sends each call to the
 * AVX2 or the baseline build of the shared kernel. patefieldlanesstart() must run before
 * patefieldlanes(), which reads the table count, scratch and kept probabilities from w. Both
 * dispatchers share one processor check.
 */
#include "stats/tables/patefieldlanes.h"

#include "core/cpu.h"
#include "stats/tables/patefieldlanes_kernel.h"

int32_t patefieldlanestables(int32_t rows, int32_t cols, int64_t total) {
  const int64_t rc = static_cast<int64_t>(rows) * cols;
  if (rc > kPateManyCells) return kPateVector;
  // A 6 x 6 table has 36 cells, so below 1152 mutants it goes four at a time; a negative total
  // skips this test.
  if (rc > kPateFewCells && total >= 0 && total < kPateSparse * rc)
    return kPateVector;
  return kPateLanes;
}

void patefieldlanesstart(patefieldlanework* w, int32_t rows, int32_t cols,
                         int64_t total) {
  w->tables = patefieldlanestables(rows, cols, total);
  w->colrem.assign(static_cast<size_t>(cols) * w->tables, 0);
  const int64_t kept = rows > 1 ? rows - 1 : 0;
  const int64_t perslot = sizeof(int64_t) + sizeof(double);
  // A slot takes 16 bytes, so 2048 a row fit the 4 MiB limit up to 128 kept rows; 129 rows get
  // 1024, and past 1024 rows even 256 do not fit and nothing is kept.
  int64_t slots = 2048;
  while (slots >= 256 && kept * slots * perslot > kPateLanesKept) slots /= 2;
  w->slots = kept > 0 && slots >= 256 ? slots : 0;
  // No real total is -1, so a row's first use finds a mismatch and sets its slots up.
  w->rowN.assign(w->slots > 0 ? kept : 0, -1);
  w->rown.assign(w->slots > 0 ? kept : 0, -1);
  w->keys.assign(static_cast<size_t>(kept * w->slots), -1);
  w->probs.assign(static_cast<size_t>(kept * w->slots), 0.0);
}

void patefieldlanesplain(const int64_t* rowtot, int32_t rows,
                         const int64_t* coltot, int32_t cols, const double* u,
                         patefieldlanework* w, int32_t* cells) {
  lanesbody(rowtot, rows, coltot, cols, u, w, cells);
}

void hyperproblanesplain(const int64_t* N, const int64_t* K, const int64_t* n,
                         const int64_t* x, double* p) {
  probsome(N, K, n, x, p);
}

void hyperdrawlanesplain(const int64_t* N, const int64_t* K, const int64_t* n,
                         const double* u, int64_t* x) {
  drawsome(N, K, n, u, x);
}

void hyperuniformsplain(double* out, int64_t count) {
  uniformsbody(out, count);
}

bool patefieldlanesavx2usable() {
  return kPatefieldLanesAVX2Built && cpuhas(kCpuAVX2);
}

bool patefieldlanesfast() {
  static const bool avx2 = patefieldlanesavx2usable();  // asked once
  return avx2;
}

void patefieldlanes(const int64_t* rowtot, int32_t rows, const int64_t* coltot,
                    int32_t cols, const double* u, patefieldlanework* w,
                    int32_t* cells) {
  if (patefieldlanesfast())
    patefieldlanesavx2(rowtot, rows, coltot, cols, u, w, cells);
  else
    patefieldlanesplain(rowtot, rows, coltot, cols, u, w, cells);
}

void hyperuniformsclosed(double* out, int64_t count) {
  if (patefieldlanesfast())
    hyperuniformsavx2(out, count);
  else
    hyperuniformsplain(out, count);
}
