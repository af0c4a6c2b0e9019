// patefieldlanes() compiled for AVX2; see patefieldlanes_kernel.h.
#include "stats/tables/patefieldlanes_kernel.h"

// Runs the same lanesbody() as patefieldlanesplain(), compiled with this file's instruction set,
// so patefieldlanes() comes here only after patefieldlanesfast() says yes.
void patefieldlanesavx2(const int64_t* rowtot, int32_t rows,
                        const int64_t* coltot, int32_t cols, const double* u,
                        patefieldlanework* w, int32_t* cells) {
  lanesbody(rowtot, rows, coltot, cols, u, w, cells);
}

void hyperproblanesavx2(const int64_t* N, const int64_t* K, const int64_t* n,
                        const int64_t* x, double* p) {
  probsome(N, K, n, x, p);
}

void hyperdrawlanesavx2(const int64_t* N, const int64_t* K, const int64_t* n,
                        const double* u, int64_t* x) {
  drawsome(N, K, n, u, x);
}

void hyperuniformsavx2(double* out, int64_t count) { uniformsbody(out, count); }

#if defined(__AVX2__)
// Tells only what the compiler targeted; patefieldlanesavx2usable() also asks the processor, and
// both must hold before any function here is called.
extern const bool kPatefieldLanesAVX2Built = true;
#else
extern const bool kPatefieldLanesAVX2Built = false;  // built without AVX2
#endif
