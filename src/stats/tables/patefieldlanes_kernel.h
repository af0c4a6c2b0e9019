// The body of patefieldlanes() (stats/tables/patefieldlanes.h), compiled once
// for each instruction set by the file that includes it. Everything here is
// static, so that no copy built for AVX2 can stand in for the baseline's;
// the scalar code it falls back on (bd0, hyperprob) is the baseline's own.
//
// Each step mirrors one of stats/tables/hypergeom.cpp, lane by lane: the same
// operations on the same operands in the same order. A vector of
// kPateLanes doubles is the GNU vector extension's, whose operations are
// lane-wise IEEE 754 double arithmetic (with -ffp-contract=off, never
// fused), so a lane's bits are the scalar code's.
#ifndef MCSPECTRA_STATS_TABLES_PATEFIELDLANES_KERNEL_H_
#define MCSPECTRA_STATS_TABLES_PATEFIELDLANES_KERNEL_H_

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "stats/rng/ranlag.h"
#include "stats/tables/hypergeom.h"
#include "stats/tables/patefieldlanes.h"
#include "stats/tables/patefieldlanes_vectors.h"

namespace {

// What a row's first cell keeps from table to table: its N and n are the
// same in every table, so the probability at the mode depends on K alone,
// and K keeps to a narrow range. Slot K & mask holds K and that
// probability (an empty slot -1); null keys: nothing kept.
struct rowcache {
  int64_t* keys;
  double* probs;
  int64_t mask;
};

LANES_INLINE vi drawlanes(const vi& caseN, const vi& caseK, const vi& casen,
                          const vd& u, const double* table,
                          const rowcache& cache) {
  vi N = caseN, K = caseK, n = casen;
  const vi over = n - (N - K);
  const vi lo = over > 0 ? over : 0;
  const vi hi = n < K ? n : K;
  vi live = lo < hi;
  if (!anyof(live)) return lo;
  // Lanes with one value take a drawing lane's case, so that every lane
  // works on a valid one.
  int first = 0;
  while (!live[first]) first++;
  N = live ? N : N[first];
  K = live ? K : K[first];
  n = live ? n : n[first];
  vi m = modelanes(N, K, n);
  const vi clo = live ? lo : lo[first], chi = live ? hi : hi[first];
  m = m < clo ? clo : m;
  m = m > chi ? chi : m;
  vd pm;
  if (cache.keys != nullptr) {
    const vi slot = K & cache.mask;
    if (!anyof(gatherint(cache.keys, slot) != K)) {
      pm = gather(cache.probs, slot);
    } else {
      pm = problanes(N, K, n, m, table);
      for (int l = 0; l < kL; l++) {
        cache.keys[slot[l]] = K[l];
        cache.probs[slot[l]] = pm[l];
      }
    }
  } else {
    pm = problanes(N, K, n, m, table);
  }
  const vi taken = live;
  live = live & ~(u < pm);
  // The value drawn is m + the signed round it was found in (0: m).
  vd found = {};
  if (anyof(live)) {
    vd w = u - pm;
    const vd dm = todouble(m), dd = todouble(N - K - n), dK = todouble(K),
             dn = todouble(n);
    // The factors of the walk's two sides, above and below the mode, at its
    // first round; at round r they are these less or plus r - 1 (whole
    // numbers, so exactly hyperdraw's, which steps them by 1 a round).
    const vd au = dK - dm, ad = dm;
    const vd bu = dn - dm, bd = dd + dm;
    const vd cu = dm + 1, cd = dK - dm + 1;
    const vd eu = dd + dm + 1, ed = dn - dm + 1;
    vd pu = pm, pd = pm;
    // A round's ratios (hyperdraw's, one division for both sides) are made
    // a round ahead, so that the chain of probabilities and sums need not
    // wait for their division.
    vd ru, rd;
    auto ratios = [&](const vd& k) {
      const vd nu = (au - k) * (bu - k), du = (cu + k) * (eu + k);
      const vd nd = (ad - k) * (bd - k), dv = (cd + k) * (ed + k);
      const vd inv = 1.0 / (du * dv);
      ru = (nu * dv) * inv;
      rd = (nd * du) * inv;
    };
    vd k = {};  // round - 1
    ratios(k);
    for (int64_t round = 1;; round++) {
      const vd r = k + 1;
      if (round % kHyperAnchor == 0) {
        for (int l = 0; l < kL; l++) {
          if (!live[l]) continue;
          pu[l] = hyperprob(N[l], K[l], n[l], m[l] + round);
          pd[l] = hyperprob(N[l], K[l], n[l], m[l] - round);
        }
      } else {
        pu = pu * ru;
        pd = pd * rd;
      }
      ratios(r);
      const vd both = pu + pd;
      // A lane stopping here (its uniform within both): above the mode
      // when it falls in pu, else below. A lane goes on while both > 0.
      const vi stops = live & (w < both);
      found = pick(stops, pick(w < pu, r, -r), found);
      live = andnot(stops, live) & (both > 0);
      if (!anyof(live)) break;
      w = w - both;
      k = r;
    }
    // A lane stopped by its sum falling short takes the mode (its found
    // still 0).
  }
  const vi res =
      m + (reinterpret_cast<vi>(found + kMagic) - 0x4338000000000000);
  return taken ? res : lo;
}

// The order in which a cell's draws of the kT tables are taken, kL at a
// time: by their uniforms, roughly (by their first bits). A draw's walk
// from the mode is the longer the greater its uniform (it is an inversion),
// and a vector walks until its longest lane ends, so lanes of like
// uniforms waste fewer rounds. Any order gives the same tables: every
// lane's arithmetic is its own.
template <int kT>
LANES_INLINE void orderby(const double* u, int32_t* order) {
  int32_t count[kT + 1] = {};
  int32_t bucket[kT];
  for (int t = 0; t < kT; t++) {
    bucket[t] = static_cast<int32_t>(u[t] * kT);  // u in [0, 1)
    count[bucket[t] + 1]++;
  }
  for (int b = 1; b <= kT; b++) count[b] += count[b - 1];
  for (int t = 0; t < kT; t++) order[count[bucket[t]]++] = t;
}

// patefield() of stats/tables/patefield.cpp for kT tables at once, kL at a
// time; w->colrem holds each column's kT tables together.
template <int kT>
LANES_INLINE void lanesof(const int64_t* rowtot, int32_t rows,
                          const int64_t* coltot, int32_t cols, const double* u,
                          patefieldlanework* w, int32_t* cells) {
  const double* table = stirlerrtable();
  const int64_t per =
      rows > 1 && cols > 1 ? static_cast<int64_t>(rows - 1) * (cols - 1) : 0;
  const int64_t rc = static_cast<int64_t>(rows) * cols;
  int64_t* colrem = w->colrem.data();
  const int64_t slots = w->slots;
  const rowcache none{nullptr, nullptr, 0};
  int64_t left = 0;
  for (int32_t j = 0; j < cols; j++) {
    for (int t = 0; t < kT; t++) colrem[j * kT + t] = coltot[j];
    left += coltot[j];
  }
  int64_t n[kT], pool[kT];
  double ut[kT];
  int32_t order[kT];
  for (int32_t i = 0; i + 1 < rows; i++) {
    for (int t = 0; t < kT; t++) n[t] = rowtot[i], pool[t] = left;
    const int64_t at = static_cast<int64_t>(i) * cols;
    rowcache first = none;
    if (slots > 0) {
      // Kept for this row's N and n, or emptied for them.
      if (w->rowN[i] != left || w->rown[i] != rowtot[i]) {
        w->rowN[i] = left;
        w->rown[i] = rowtot[i];
        std::fill(w->keys.begin() + i * slots,
                  w->keys.begin() + (i + 1) * slots, int64_t{-1});
      }
      first = rowcache{w->keys.data() + i * slots, w->probs.data() + i * slots,
                       slots - 1};
    }
    for (int32_t j = 0; j + 1 < cols; j++) {
      const int64_t q = static_cast<int64_t>(i) * (cols - 1) + j;
      int64_t* K = colrem + j * kT;
      for (int t = 0; t < kT; t++) ut[t] = u[t * per + q];
      if (kT > kL) {
        orderby<kT>(ut, order);
      } else {
        for (int t = 0; t < kT; t++) order[t] = t;
      }
      for (int g = 0; g < kT; g += kL) {
        vi vN, vK, vn;
        vd vu;
        for (int l = 0; l < kL; l++) {
          const int32_t t = order[g + l];
          vN[l] = pool[t];
          vK[l] = K[t];
          vn[l] = n[t];
          vu[l] = ut[t];
        }
        const vi x = drawlanes(vN, vK, vn, vu, table, j == 0 ? first : none);
        for (int l = 0; l < kL; l++) {
          const int32_t t = order[g + l];
          cells[t * rc + at + j] = static_cast<int32_t>(x[l]);
          K[t] = vK[l] - x[l];
          n[t] -= x[l];
          pool[t] -= vK[l];
        }
      }
    }
    int64_t* last = colrem + (cols - 1) * kT;
    for (int t = 0; t < kT; t++) {
      cells[t * rc + at + cols - 1] = static_cast<int32_t>(n[t]);
      last[t] -= n[t];
    }
    left -= rowtot[i];
  }
  const int64_t last = static_cast<int64_t>(rows - 1) * cols;
  for (int t = 0; t < kT; t++)
    for (int32_t j = 0; j < cols; j++)
      cells[t * rc + last + j] = static_cast<int32_t>(colrem[j * kT + t]);
}

LANES_INLINE void lanesbody(const int64_t* rowtot, int32_t rows,
                            const int64_t* coltot, int32_t cols,
                            const double* u, patefieldlanework* w,
                            int32_t* cells) {
  if (w->tables == kPateLanes)
    lanesof<kPateLanes>(rowtot, rows, coltot, cols, u, w, cells);
  else
    lanesof<kL>(rowtot, rows, coltot, cols, u, w, cells);
}

// hyperdraw for kPateLanes cases at once, kL at a time.
LANES_INLINE void drawsome(const int64_t* N, const int64_t* K, const int64_t* n,
                           const double* u, int64_t* x) {
  for (int g = 0; g < kPateLanes; g += kL) {
    vd w;
    std::memcpy(&w, u + g, sizeof w);
    storelanes(x + g,
               drawlanes(loadlanes(N + g), loadlanes(K + g), loadlanes(n + g),
                         w, stirlerrtable(), rowcache{nullptr, nullptr, 0}));
  }
}

// hyperprob for kPateLanes cases at once, each with lo < hi.
LANES_INLINE void probsome(const int64_t* N, const int64_t* K, const int64_t* n,
                           const int64_t* x, double* p) {
  for (int g = 0; g < kPateLanes; g += kL) {
    const vd out =
        problanes(loadlanes(N + g), loadlanes(K + g), loadlanes(n + g),
                  loadlanes(x + g), stirlerrtable());
    std::memcpy(p + g, &out, sizeof out);
  }
}

// hyperuniforms() by the generator's closed form (stats/rng/ranlag.h) where it
// holds for a block, else by hyperuniforms() itself. The double steps of
// the correction term c are a chain of a subtraction, a compare and an
// addition a number, which set hyperuniforms()' pace (about 8 cycles a
// number); here c is A 2^-24 + B 2^-54 with A and B stepped in integers
// (a chain of a subtraction and a pick), and the rest has no chain: the
// lag table's new entries (33 apart from what they come from) and each
// number's double operations, amrand_'s last two on the same values
// ((U - A) 2^-24 less B 2^-54, rounded once, plus 1 where below 0), so
// the same number and the same first 24 bits.
LANES_INLINE void uniformsbody(double* out, int64_t count) {
  constexpr int32_t kBlock = 1024;  // uniforms a block
  // kL longer: the last kL numbers may pass an odd count's end.
  int32_t U[97 + 2 * kBlock + kL], A[2 * kBlock + kL], B[2 * kBlock + kL],
      top[2 * kBlock + kL];
  for (int64_t done = 0; done < count;) {
    const int32_t n =
        count - done < kBlock ? static_cast<int32_t>(count - done) : kBlock;
    const int32_t draws = 2 * n;
    int32_t a, b;
    if (!amformopen_(U, draws, &a, &b)) {
      hyperuniforms(out + done, n);
      done += n;
      continue;
    }
    // The new entries modulo 2^32: their low 24 bits are the entries.
    for (int32_t d = 0; d < draws; d++)
      U[97 + d] = static_cast<int32_t>(static_cast<uint32_t>(U[d]) -
                                       static_cast<uint32_t>(U[d + 64]));
    // A steps down by kFormStep modulo kFormModulus: eight chains, each
    // eight steps at once (no chain from one number to the next), then B's
    // growth at each step to a new A (formgrowth(), in a loop of its own:
    // in the chain of A and B GCC branches on its comparisons, which the
    // processor cannot predict well), then B, its running sum.
    constexpr int32_t kStep8 = static_cast<int32_t>(
        (8 * static_cast<int64_t>(kFormStep)) % kFormModulus);
    for (int32_t d = 0; d < 8; d++) {
      A[d] = a;
      a -= kFormStep;
      a += kFormModulus & (a >> 31);
    }
    for (int32_t d = 8; d < draws; d++) {
      const int32_t v = A[d - 8] - kStep8;
      A[d] = v + (kFormModulus & (v >> 31));
    }
    for (int32_t d = 1; d < draws; d++) B[d] = formgrowth(A[d]);
    B[0] = b;
    for (int32_t d = 1; d < draws; d++) B[d] += B[d - 1];
    // kL numbers at a time, without a branch (a number's sign is random);
    // past an odd count's end, two numbers of zeros.
    for (int32_t d = draws; d < draws + kL; d++) U[97 + d] = A[d] = B[d] = 0;
    for (int32_t d = 0; d < draws; d += kL) {
      v4i u4, a4, b4;
      std::memcpy(&u4, U + 97 + d, sizeof u4);
      std::memcpy(&a4, A + d, sizeof a4);
      std::memcpy(&b4, B + d, sizeof b4);
      const v4i unew = u4 & static_cast<int32_t>(kLagMask);
      vd x = __builtin_convertvector(unew - a4, vd) * 0x1p-24 -
             __builtin_convertvector(b4, vd) * 0x1p-54;
      x = pick(x < 0.0, x + 1.0, x);
      const v4i t4 = __builtin_convertvector(x * 0x1p24, v4i);
      std::memcpy(top + d, &t4, sizeof t4);
    }
    for (int32_t k = 0; k < n; k++)
      out[done + k] =
          static_cast<double>((static_cast<int64_t>(top[2 * k]) << 24) |
                              top[2 * k + 1]) *
          0x1p-48;
    amformclose_(U, draws, A[draws - 1], B[draws - 1]);
    done += n;
  }
}

#undef LANES_INLINE

}  // namespace

#endif  // MCSPECTRA_STATS_TABLES_PATEFIELDLANES_KERNEL_H_
