/*
 * Offers the lane-wise table sampler in a portable build and picks between it and the AVX2 one at
 * run time. The plain functions wrap the shared templates of the included body, and
 * patefieldlanes() passes its arguments unchanged to whichever version patefieldlanesfast()
 * selects.
 */
#include "stats/patefieldlanes.h"

#include "stats/patefieldlanes_body.h"

int64_t patefieldlanesscratch(int32_t cols) {
  // One int64 per lane for each column, counted in elements, not bytes.
  return static_cast<int64_t>(cols) * kPateLanes;
}

void patefieldlanesplain(const int64_t* rowtot, int32_t rows,
                         const int64_t* coltot, int32_t cols, const double* u,
                         int64_t* scratch, int32_t* cells) {
  lanesbody(rowtot, rows, coltot, cols, u, scratch, cells);
}

void hyperproblanesplain(const int64_t* N, const int64_t* K, const int64_t* n,
                      const int64_t* x, double* p) {
  probsome(N, K, n, x, p);
}

void hyperdrawlanesplain(const int64_t* N, const int64_t* K, const int64_t* n,
                         const double* u, int64_t* x) {
  drawsome(N, K, n, u, x);
}

bool patefieldlanesavx2usable() {
#if defined(__x86_64__) || defined(_M_X64)
  __builtin_cpu_init();
  // Both are needed: the AVX2 code must be in the program and the processor must support it.
  return kPatefieldLanesAVX2Built && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool patefieldlanesfast() {
  // A static local is initialized once even when several threads arrive together, so the choice
  // cannot change during a run.
  static const bool avx2 = patefieldlanesavx2usable();  // asked once
  return avx2;
}

void patefieldlanes(const int64_t* rowtot, int32_t rows, const int64_t* coltot,
                    int32_t cols, const double* u, int64_t* scratch,
                    int32_t* cells) {
  if (patefieldlanesfast())
    patefieldlanesavx2(rowtot, rows, coltot, cols, u, scratch, cells);
  else
    patefieldlanesplain(rowtot, rows, coltot, cols, u, scratch, cells);
}
