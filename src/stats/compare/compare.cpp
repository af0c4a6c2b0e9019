/*
 * Numbers the comparisons of a list so that each can be built from its number alone:
 * comparecount() gives the range and comparisonat() turns a number into two sides. compareseed()
 * works from the sides' names and the run's seed, not from the number. Once the tests are done,
 * comparetestp() picks the p value of a comparison and compareadjust() adjusts the collected
 * values together.
 */
#include "stats/compare/compare.h"

#include <algorithm>

#include "stats/categories/padjust.h"
#include "stats/rng/ranmar.h"

namespace {

compareside single(const comparelist& l, int32_t k) {
  compareside s;
  s.name = l.names[k];
  if (l.units.empty()) {
    s.spectra.push_back(k);
  } else {
    s.spectra = l.units[k];
  }
  return s;
}

// Every spectrum but k, pooled, named by their names joined with '+'.
compareside others(const comparelist& l, int32_t k) {
  compareside s;
  int32_t n = static_cast<int32_t>(l.names.size());
  for (int32_t j = 0; j < n; j++) {
    if (j == k) continue;
    if (!s.spectra.empty()) s.name += '+';
    s.name += l.names[j];
    if (l.units.empty()) {
      s.spectra.push_back(j);
    } else {
      s.spectra.insert(s.spectra.end(), l.units[j].begin(), l.units[j].end());
    }
  }
  // Units can interleave: {0, 3} and {1, 2} are appended as 0, 3, 1, 2, while a side's columns
  // must be ascending.
  std::sort(s.spectra.begin(), s.spectra.end());
  return s;
}

}  // namespace

int64_t comparecount(const comparelist& l) {
  int64_t n = static_cast<int64_t>(l.names.size());
  switch (l.mode) {
    case kComparePairs:
      return n * (n - 1) / 2;
    case kCompareRest:
      return n;
    case kCompareVs:
      return n > 0 ? n - 1 : 0;
    case kCompareList:
      return static_cast<int64_t>(l.given.size() / 2);
  }
  return 0;
}

void comparisonat(const comparelist& l, int64_t k, compareside* a,
                  compareside* b) {
  int32_t n = static_cast<int32_t>(l.names.size());
  switch (l.mode) {
    // With n = 4 and k = 4, row 0 takes 3 and leaves k = 1; row 1 holds 2 pairs, so the sides are
    // 1 and 1 + 1 + 1 = 3.
    case kComparePairs: {
      // Row i of the triangle holds the n - 1 - i pairs (i, j > i).
      int32_t i = 0;
      while (k >= n - 1 - i) k -= n - 1 - i, i++;
      *a = single(l, i);
      *b = single(l, i + 1 + static_cast<int32_t>(k));
      return;
    }
    case kCompareRest:
      *a = single(l, static_cast<int32_t>(k));
      *b = others(l, static_cast<int32_t>(k));
      return;
    // The reference is stepped over: with reference 1 of 4 units, k = 0, 1, 2 gives units 0, 2, 3.
    case kCompareVs: {
      int32_t j = static_cast<int32_t>(k);
      *a = single(l, j < l.reference ? j : j + 1);
      *b = single(l, l.reference);
      return;
    }
    case kCompareList:
      *a = l.given[2 * k];
      *b = l.given[2 * k + 1];
      return;
  }
}

uint64_t fnv1a64(const void* bytes, size_t n, uint64_t h) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < n; i++) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

int32_t compareseed(int32_t seed, const std::string& a, const std::string& b) {
  const char nul = '\0';
  uint64_t h = fnv1a64(a.data(), a.size());
  // Without the NUL, "AB" against "C" and "A" against "BC" would hash the same bytes and share a
  // seed.
  h = fnv1a64(&nul, 1, h);
  h = fnv1a64(b.data(), b.size(), h);
  h = fnv1a64(&nul, 1, h);
  std::string s = std::to_string(seed);
  h = fnv1a64(s.data(), s.size(), h);
  return static_cast<int32_t>(h % (uint64_t{kSeedMax} + 1));
}

double comparetestp(double pplusone, bool exactmade, bool exactgiven,
                    double pexact, double exactupper) {
  if (!exactmade) return pplusone;
  return exactgiven ? pexact : exactupper;
}

void compareadjust(const std::vector<double>& p, std::vector<double>* q,
                   std::vector<double>* holm) {
  int32_t n = static_cast<int32_t>(p.size());
  q->assign(p.size(), 0);
  holm->assign(p.size(), 0);
  if (n == 0) return;
  padjustbh(p.data(), n, q->data());
  padjustholm(p.data(), n, holm->data());
}
