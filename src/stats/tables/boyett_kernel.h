// The drawing of one table (the shuffle of the labels and the fill of the
// rows), kept in a header because it is compiled three times: for any
// x86-64 (boyett.cpp), for processors with SSE4.1 (boyett_sse41.cpp) and for
// processors with AVX2 and FMA (boyett_fma.cpp). All give the same tables;
// the table generator picks one at run time. Everything here is static, so
// no copy can stand in for another, and takes all it works on as
// arguments.
//
// With AVX2 and FMA a pass's draws and picks are made eight at a time,
// none waiting for another (the closed form of stats/rng/ranlag.h), during the
// shuffle of the pass before: what is left in series is the shuffle
// itself. The other copies, and every pass past the closed form's range,
// make the draws one after another with the double steps, each step of the
// shuffle right after its draw.
#ifndef MCSPECTRA_STATS_TABLES_BOYETT_KERNEL_H_
#define MCSPECTRA_STATS_TABLES_BOYETT_KERNEL_H_

#include <cstring>

#include "stats/rng/ranlag.h"
#include "stats/tables/pick.h"
#include "stats/tables/shuffle.h"
#include "stats/tables/table.h"

// One table from the labels into t->itab, for rows whose totals are
// rc_nrowt and a first column of rc_nsubt[0] labels; and the shuffle of
// the labels alone.
typedef void (*drawfn)(a1* labels, Table* t, rcwork* w);
typedef void (*shufflefn)(a1* labels, rcwork* w);

// The SSE4.1 and FMA copies, and whether they were built for their
// instructions (not where the compiler does not know them).
void draw_sse41(a1* labels, Table* t, rcwork* w);
void draw_fma(a1* labels, Table* t, rcwork* w);
void shuffle_sse41(a1* labels, rcwork* w);
void shuffle_fma(a1* labels, rcwork* w);
extern const bool kDrawSSE41Built, kDrawFMABuilt;

// in[i]: how many of the first i + 1 shuffled labels belong to the first
// column (are at most rc_nsubt[0]).
#if defined(__AVX2__)
// Running sums of eight lanes, lane j holding v[0] + ... + v[j].
static inline __m256i prefix8(__m256i v) {
  v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
  v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
  return _mm256_add_epi32(
      v, _mm256_blend_epi32(
             _mm256_setzero_si256(),
             _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(3)), 0xF0));
}

// Eight at a time, block by block, so that the shuffle can count the
// blocks it wrote a while ago (a block just stored, label by label, cannot
// be loaded whole until the stores are done).
struct count8 {
  const int32_t* nvect;
  int32_t* in;
  __m256i limit, carry;
  // taken: the first-column labels before the first block counted.
  void start(const int32_t* nvect_, int32_t* in_, int32_t first,
             int32_t taken) {
    nvect = nvect_, in = in_;
    limit = _mm256_set1_epi32(first + 1);
    carry = _mm256_set1_epi32(taken);
  }
  inline void step(int32_t i) {  // labels i to i + 7
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nvect + i));
    // 1 or 0 for each label, summed along the block.
    __m256i g = prefix8(
        _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_cmpgt_epi32(limit, v)));
    g = _mm256_add_epi32(g, carry);
    carry = _mm256_permutevar8x32_epi32(g, _mm256_set1_epi32(7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(in + i), g);
  }
};
#endif

// in[from, n), with in[0, from) counted already.
static void countfirst(const a1* labels, const Table* t, rcwork* w,
                       int32_t from = 0) {
  const int32_t* nvect = labels->nvect;
  const int32_t n = labels->ntotal, first = t->rc_nsubt[0];
  int32_t* in = w->rc_in;
  int32_t i = from, taken = from > 0 ? in[from - 1] : 0;
#if defined(__AVX2__)
  count8 c;
  c.start(nvect, in, first, taken);
  for (; i + 8 <= n; i += 8) c.step(i);
  if (i > from) taken = in[i - 1];
#endif
  for (; i < n; i++) {
    taken += nvect[i] <= first;
    in[i] = taken;
  }
}

// The rows take the shuffled labels in order, rc_nrowt[i] each; a row's
// first cell is the count of first-column labels among its own, its
// second cell the rest. Rows from i on, with rc_ii labels and before
// first-column ones in the rows before. The table's fields are read once:
// a store into itab could otherwise be taken to change rows, and every row
// would read it again.
static void filltable(const rcwork* w, Table* t, int32_t i = 0,
                      int32_t rc_ii = 0, int32_t before = 0) {
  const int32_t rc_nrow = t->rows;
  const int16_t* rc_nrowt = t->rc_nrowt;
  int16_t** itab = t->itab;
  const int32_t* in = w->rc_in;
  for (; i < rc_nrow; i++) {
    int32_t rc_limit = rc_nrowt[i];
    rc_ii = rc_ii + rc_limit;
    int32_t upto = in[rc_ii - 1];
    itab[i][0] = static_cast<int16_t>(upto - before);
    itab[i][1] = static_cast<int16_t>(rc_limit - (upto - before));
    before = upto;
  }
}

#if defined(__AVX2__)
// filltable eight rows at a time: the rows' ends as running sums of their
// totals, the first-column counts at the ends gathered, less each one's
// before it; a row's two cells stored as one 32-bit pair (the cells lie
// row after row from itab[0], as fastcount reads them).
static void filltable8(const rcwork* w, Table* t) {
  const int32_t rc_nrow = t->rows;
  const int16_t* rc_nrowt = t->rc_nrowt;
  int16_t* cells = t->itab[0];
  const int32_t* in = w->rc_in;
  const __m256i one = _mm256_set1_epi32(1), last = _mm256_set1_epi32(7),
                back = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
  // Every lane: the last row's end, and the count there.
  __m256i ends = _mm256_setzero_si256(), ups = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= rc_nrow; i += 8) {
    __m256i r = _mm256_cvtepi16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(rc_nrowt + i)));
    __m256i e = _mm256_add_epi32(prefix8(r), ends);
    ends = _mm256_permutevar8x32_epi32(e, last);
    __m256i up = _mm256_i32gather_epi32(in, _mm256_sub_epi32(e, one), 4);
    __m256i before =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(up, back), ups, 0x01);
    ups = _mm256_permutevar8x32_epi32(up, last);
    __m256i first = _mm256_sub_epi32(up, before);
    __m256i pair = _mm256_or_si256(
        first, _mm256_slli_epi32(_mm256_sub_epi32(r, first), 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cells + 2 * i), pair);
  }
  filltable(w, t, i, _mm256_cvtsi256_si32(ends), _mm256_cvtsi256_si32(ups));
}
#endif

// The table from the counts, eight rows at a time where AVX2 is.
static inline void fillrows(const rcwork* w, Table* t) {
#if defined(__AVX2__)
  filltable8(w, t);
#else
  filltable(w, t);
#endif
}

#if defined(__AVX2__) && defined(__FMA__)
// The shuffle's pick from an unscaled draw: the integer part of the exact
// ntemp * uni, from 0. The rounded product and its exact error give it:
// the product rounds to a whole number from below only when the error is
// negative.
static inline int32_t pickof(int32_t ntemp, double uni) {
  double nt = ntemp;
  double x = nt * uni;
  double err = __builtin_fma(nt, uni, -x);
  int32_t k = static_cast<int32_t>(x);
  return k - (static_cast<double>(k) == x && err < 0.0);
}

// The draw of step k with A and B of its correction term, and its pick
// from it: amrand_'s last two operations on these values ((U - A) * 2^-24
// - B * 2^-54 is the exact u - c, rounded once as amrand_ rounds it).
static inline int32_t formpick(int32_t n, int32_t k, int32_t Unew, int32_t a,
                               int32_t b) {
  ranreg uni = rwrap(rsub(rr(static_cast<double>(Unew - a) * 0x1p-24),
                          rr(static_cast<double>(b) * 0x1p-54)),
                     rr(1.0));
  return pickof(n - k, rd(uni));
}

// The closed form eight draws at a time, in 32-bit integers alone. With D =
// (U - A) mod 2^24 a draw is D * 2^-24 less B * 2^-54 (and at most one
// rounding, of 2^-53), so ntemp times it is ntemp * D / 2^24 less at most
// ntemp * (B + 2) * 2^-54: its integer part is that of ntemp * D / 2^24,
// unless the remainder r of ntemp * D modulo 2^24 is that small, below
// ntemp * (B + 2) * 2^-30 (about one draw in 10^5 late in a long run).
// Draws whose remainder may be that small by its top 16 bits alone (a
// few more) are made again in double, exactly; the rest need neither B
// nor a double. The pass's draws go block by block (step), so that another
// loop can make them alongside its own work.
struct form8 {
  int32_t n, a0, b0;
  int32_t* U;   // the lag table in draw order; new entries from U[97]
  int32_t* at;  // the picks
  __m256i A, ntemp, checked;                 // checked: in units of 2^8
  int32_t redo[kMaxMutants / 8 + 1], nredo;  // blocks with a small r

  void start(int32_t n_, int32_t a0_, int32_t b0_, int32_t* U_, int32_t* at_) {
    n = n_, a0 = a0_, b0 = b0_, U = U_, at = at_;
    // B never grows by more than 2 a draw: a bound on the remainders to
    // check, for the whole pass.
    const int64_t bmax = static_cast<int64_t>(b0) + 2 * n + 2;
    const int32_t small = static_cast<int32_t>(
        (static_cast<int64_t>(n) * bmax + (int64_t{1} << 30) - 1) >> 30);
    checked = _mm256_set1_epi32((small >> 8) + 1);
    alignas(32) int32_t first[8];
    for (int j = 0, a = a0; j < 8; j++) {
      first[j] = a;
      a -= kFormStep;
      if (a < 0) a += kFormModulus;
    }
    A = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
    ntemp = _mm256_sub_epi32(_mm256_set1_epi32(n),
                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    nredo = 0;
  }

  // Draws k to k + 7.
  // whole: all eight draws within the pass (every block but a last part
  // one), so that no lane past its end needs leaving out.
  template <bool whole = false>
  inline void step(int32_t k) {
    const __m256i mask = _mm256_set1_epi32(static_cast<int32_t>(kLagMask)),
                  low8 = _mm256_set1_epi32(0xFF),
                  low16 = _mm256_set1_epi32(0xFFFF);
    // The lag table's new entries (33 apart, so eight never need another),
    // kept modulo 2^32: their low 24 bits are the entries, which is all
    // that is read of them.
    __m256i u8 = _mm256_sub_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(U + k)),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(U + k + 64)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(U + 97 + k), u8);
    // ntemp * D in two parts of 32 bits: D = Dh * 2^8 + Dl.
    __m256i D = _mm256_and_si256(_mm256_sub_epi32(u8, A), mask);
    __m256i ph = _mm256_mullo_epi32(ntemp, _mm256_srli_epi32(D, 8));
    __m256i pl = _mm256_mullo_epi32(ntemp, _mm256_and_si256(D, low8));
    __m256i s8 = _mm256_add_epi32(ph, _mm256_srli_epi32(pl, 8));  // P >> 8
    __m256i q = _mm256_srli_epi32(s8, 16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + k), q);
    // r's top 16 bits (r >> 8) at most small >> 8 in some lane of the
    // pass (past its end ntemp is 0 or less, and so would r be).
    __m256i small = _mm256_cmpgt_epi32(checked, _mm256_and_si256(s8, low16));
    if (!_mm256_testz_si256(
            small,
            whole ? small : _mm256_cmpgt_epi32(ntemp, _mm256_setzero_si256())))
      redo[nredo++] = k;
    const __m256i step8 = _mm256_set1_epi32(static_cast<int32_t>(
        (8 * static_cast<int64_t>(kFormStep)) % kFormModulus));
    // A - step, or that plus the modulus where it went below 0: then it
    // is the smaller of the two as unsigned numbers.
    __m256i v = _mm256_sub_epi32(A, step8);
    A = _mm256_min_epu32(v,
                         _mm256_add_epi32(v, _mm256_set1_epi32(kFormModulus)));
    ntemp = _mm256_sub_epi32(ntemp, _mm256_set1_epi32(8));
  }

  // After the last block: the last draw's correction term, and the draws
  // with a small remainder made again.
  void finish(int32_t* alast, int32_t* blast, long* redone) {
    *alast = formaof(a0, n - 1);
    *blast = formblast(a0, b0, n);
    // The blocks with a small remainder somewhere: their draws again.
    for (int32_t j = 0; j < nredo; j++) {
      for (int32_t k = redo[j]; k < redo[j] + 8 && k < n; k++) {
        at[k] = formpick(n, k, U[97 + k] & static_cast<int32_t>(kLagMask),
                         formaof(a0, k), formblast(a0, b0, k + 1));
        ++*redone;
      }
    }
  }
};

// The pass's draws and picks by the closed form, into rc_ulag and rc_at,
// the generator moved on past them; false when the form does not hold for
// them.
static bool drawsform(int32_t n, rcwork* w) {
  int32_t a0, b0, alast, blast;
  if (!amformopen_(w->rc_ulag, n, &a0, &b0)) return false;
  form8 f;
  f.start(n, a0, b0, w->rc_ulag, w->rc_at);
  for (int32_t k = 0; k < n; k += 8) f.step(k);
  f.finish(&alast, &blast, &w->rc_redone);
  amformclose_(w->rc_ulag, n, alast, blast);
  return true;
}
#endif

// A pass whose draws are made one after another with the double steps,
// each step of the shuffle right after its draw (the draws' chain of c is
// then the pass's cost, and the shuffle runs in its shadow).
static void drawserial(a1* labels, rcwork* w) {
  int32_t* nvect = labels->nvect;
  int32_t* rc_nnvect = w->rc_nnvect;
  const int32_t n = labels->ntotal;
  std::memcpy(rc_nnvect, nvect, sizeof(int32_t) * n);
  double* lag = w->rc_lag;
  const ranreg cd = rr(raset1_.cd * kPassScale),
               cm = rr(raset1_.cm * kPassScale), one = rr(kPassScale);
  ranreg c = amlagfirst_(cd, cm), cused = c;
  amlagopen_(lag);
  for (int32_t i = 0; i < n; i++) {
    double rc_uvno = amlagnext_(lag, i, &c, &cused, cd, cm, one);  // * 2^63
    shufflestep(nvect, rc_nnvect, n, i,
                static_cast<int32_t>(pickindex(n - i, rc_uvno)));
  }
  amlagclose_(lag, n, rd(cused));
}

#if defined(__AVX2__) && defined(__FMA__)
// A pass whose draws were made during the last one, or are made now, and
// whose shuffle makes the next pass's draws alongside: the shuffle is
// bound by its stores, and the draws have the other units of the
// processor to themselves. False (nothing done) when the closed form does
// not hold for this pass. Without `table` the pass only shuffles (t is not
// read).
template <bool table>
static bool drawahead(a1* labels, Table* t, rcwork* w) {
  const int32_t n = labels->ntotal;
  int32_t* lag[2] = {w->rc_ulag, w->rc_ulag2};
  int32_t* picks[2] = {w->rc_at, w->rc_at2};
  int side;
  if (w->rc_aheadn == n && w->rc_aheadseed == amseedings() &&
      w->rc_aheaddrawn == raset1_.drawn) {
    side = w->rc_aheadside;
    amformclose_(lag[side], n, w->rc_aheada, w->rc_aheadb);
  } else {
    if (!drawsform(n, w)) return false;  // into rc_ulag and rc_at
    side = 0;
  }
  w->rc_aheadn = 0;
  const int32_t* at = picks[side];
  int32_t* nvect = labels->nvect;
  int32_t* rc_nnvect = w->rc_nnvect;
  std::memcpy(rc_nnvect, nvect, sizeof(int32_t) * n);
  int32_t a0, b0;
  if (amformopen_(nullptr, n, &a0, &b0)) {  // from the state after this pass
    int other = side ^ 1;
    std::memcpy(lag[other], lag[side] + n, 97 * sizeof(int32_t));
    form8 f;
    f.start(n, a0, b0, lag[other], picks[other]);
    count8 c;
    if (table) c.start(nvect, w->rc_in, t->rc_nsubt[0], 0);
    // The count runs four blocks behind the shuffle.
    const int32_t full = n / 8 * 8;
    int32_t k = 0;
    for (; k < full && k < 32; k += 8) {
      shuffle8(nvect, rc_nnvect, n, k, at);
      f.step<true>(k);
    }
    for (; k < full; k += 8) {
      shuffle8(nvect, rc_nnvect, n, k, at);
      f.step<true>(k);
      if (table) c.step(k - 32);
    }
    for (int32_t i = k; i < n; i++) shufflestep(nvect, rc_nnvect, n, i, at[i]);
    if (k < n) f.step(k);
    f.finish(&w->rc_aheada, &w->rc_aheadb, &w->rc_redone);
    if (table) countfirst(labels, t, w, k < 32 ? 0 : k - 32);  // the rest
    w->rc_aheadn = n;
    w->rc_aheadside = other;
    w->rc_aheadseed = amseedings();
    w->rc_aheaddrawn = raset1_.drawn;
  } else {
    for (int32_t i = 0; i < n; i++) shufflestep(nvect, rc_nnvect, n, i, at[i]);
    if (table) countfirst(labels, t, w);
  }
  if (table) fillrows(w, t);
  return true;
}
#endif

static void drawtable(a1* labels, Table* t, rcwork* w) {
#if defined(__AVX2__) && defined(__FMA__)
  if (drawahead<true>(labels, t, w)) return;
#endif
  drawserial(labels, w);
  countfirst(labels, t, w);
  fillrows(w, t);
}

// A pass's shuffle alone: the labels rearranged and the generator moved
// on as drawtable leaves them, no table made (the Monte Carlo's workers
// compose the passes' permutations with it).
static void shuffletable(a1* labels, rcwork* w) {
#if defined(__AVX2__) && defined(__FMA__)
  if (drawahead<false>(labels, nullptr, w)) return;
#endif
  drawserial(labels, w);
}

#endif  // MCSPECTRA_STATS_TABLES_BOYETT_KERNEL_H_
