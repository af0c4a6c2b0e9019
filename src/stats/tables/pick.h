// The shuffle's pick: the integer part of the exact ntemp * uvno, plus one,
// for ntemp in 1..1000 and uvno in [0, 1). The product has at most 10 + 53
// significant bits, so the extended product holds it exactly where a double
// product could round up to the next whole number.
//
// The same in integer arithmetic: uvno * 2^63 is a whole number whenever
// uvno >= 2^-10 (its last bit weighs at least 2^-62), and below that the
// product is under 1 either way. So the integer part of ntemp * uvno is
// the high word of (uvno * 2^63) * (2 * ntemp), a 64 x 64-bit product.
#ifndef MCSPECTRA_STATS_TABLES_PICK_H_
#define MCSPECTRA_STATS_TABLES_PICK_H_

#include <cstdint>

// A pass holds its numbers times 2^63 (stats/rng/ranlag.h), so its pick takes
// the scaled number and gives the index from 0.
static inline uint64_t pickindex(int32_t ntemp, double scaled) {
  uint64_t whole = static_cast<uint64_t>(static_cast<int64_t>(scaled));
  unsigned __int128 p =
      static_cast<unsigned __int128>(whole) * static_cast<uint64_t>(2 * ntemp);
  return static_cast<uint64_t>(p >> 64);
}

// The pick of an unscaled number, from 1 (rc_noct).
static inline int32_t labelindex(int32_t ntemp, double uvno) {
  return static_cast<int32_t>(pickindex(ntemp, uvno * 0x1p63)) + 1;
}

#endif  // MCSPECTRA_STATS_TABLES_PICK_H_
