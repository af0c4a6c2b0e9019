#include "stats/tables/wideshuffle.h"

#include <cstring>

#include "stats/rng/ranlag.h"
#include "stats/rng/ranmar.h"

// u = mant 2^-shift with a 53-bit mant; m mant has at most 85 bits.
uint32_t shufflepick(uint32_t m, double u) {
  uint64_t bits;
  std::memcpy(&bits, &u, sizeof bits);
  int32_t e = static_cast<int32_t>((bits >> 52) & 0x7FF);
  if (e == 0) return 0;  // 0, or too small for m u to reach 1
  uint64_t mant = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  int32_t shift = 1075 - e;
  if (shift >= 86) return 0;
  unsigned __int128 p = static_cast<unsigned __int128>(mant) * m;
  return static_cast<uint32_t>(p >> shift);
}

void shufflestart(const int64_t* coltot, int32_t cols, int32_t* labels) {
  int64_t at = 0;
  for (int32_t j = 0; j < cols; j++) {
    for (int64_t k = 0; k < coltot[j]; k++) labels[at++] = j;
  }
}

// The numbers are drawn in blocks by stats/rng/ranlag.h's steps (amrand_'s
// numbers without its branches, times 2^63), each block's picks made as
// it is drawn.
void shufflelabels(int32_t* labels, int32_t* scratch, int64_t n) {
  std::memcpy(scratch, labels, sizeof(int32_t) * n);
  constexpr int32_t kBlock = 2048;
  double lag[97 + kBlock];
  const ranreg cd = rr(raset1_.cd * kPassScale),
               cm = rr(raset1_.cm * kPassScale), one = rr(kPassScale);
  for (int64_t i = 0; i < n;) {
    int32_t b = n - i < kBlock ? static_cast<int32_t>(n - i) : kBlock;
    ranreg c = amlagfirst_(cd, cm), cused = c;
    amlagopen_(lag);
    for (int32_t k = 0; k < b; k++, i++) {
      double u = amlagnext_(lag, k, &c, &cused, cd, cm, one) * 0x1p-63;
      uint32_t at = shufflepick(static_cast<uint32_t>(n - i), u);
      labels[i] = scratch[at];
      scratch[at] = scratch[n - 1 - i];
    }
    amlagclose_(lag, b, rd(cused));
  }
}

void shufflecells(const int32_t* labels, const int64_t* rowtot, int32_t rows,
                  int32_t cols, int32_t* cells) {
  std::memset(cells, 0, sizeof(int32_t) * static_cast<size_t>(rows) * cols);
  const int32_t* next = labels;
  for (int32_t i = 0; i < rows; i++) {
    int32_t* row = cells + static_cast<int64_t>(i) * cols;
    for (int64_t k = 0; k < rowtot[i]; k++) row[*next++]++;
  }
}

void shuffletable(int32_t* labels, int32_t* scratch, int64_t n,
                  const int64_t* rowtot, int32_t rows, int32_t cols,
                  int32_t* cells) {
  shufflelabels(labels, scratch, n);
  shufflecells(labels, rowtot, rows, cols, cells);
}
