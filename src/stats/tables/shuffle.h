// One step of the shuffle that makes a random table, and eight of them
// written out. The table drawing and the bench's floor share them, so
// that the floor is the drawing's own shuffle, step for step.
#ifndef MCSPECTRA_STATS_TABLES_SHUFFLE_H_
#define MCSPECTRA_STATS_TABLES_SHUFFLE_H_

#include <cstdint>

// Step i of the shuffle of n labels: it takes the label at rc_noct (from
// 0) of those not yet taken, and the last of them fills its place.
static inline void shufflestep(int32_t* nvect, int32_t* rc_nnvect, int32_t n,
                               int32_t i, int32_t rc_noct) {
  nvect[i] = rc_nnvect[rc_noct];
  rc_nnvect[rc_noct] = rc_nnvect[n - 1 - i];
}

// Steps i to i + 7, written out (the steps of shufflestep, with the
// labels that fill the taken places addressed from the last): in a loop,
// the loop's own counting and addressing are as many instructions as the
// steps' loads and stores.
static inline void shuffle8(int32_t* nvect, int32_t* rc_nnvect, int32_t n,
                            int32_t i, const int32_t* at) {
  int32_t* out = nvect + i;
  const int32_t* pick = at + i;
  int32_t* last = rc_nnvect + (n - 1 - i);
  for (int j = 0; j < 8; j++) {
    int32_t* p = rc_nnvect + pick[j];
    out[j] = *p;
    *p = last[-j];
  }
}

#endif  // MCSPECTRA_STATS_TABLES_SHUFFLE_H_
