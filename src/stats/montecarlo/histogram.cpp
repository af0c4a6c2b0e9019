#include "stats/montecarlo/histogram.h"

#include <cmath>

namespace {

// The smallest of 1, 2 and 5 times a power of ten that is at least r > 0.
double roundwidth(double r) {
  double p = std::pow(10.0, std::floor(std::log10(r)));
  static const double kSteps[] = {1, 2, 5, 10, 20};
  for (double m : kSteps) {
    if (m * p >= r) return m * p;
  }
  return 20 * p;
}

// Merges adjacent bins in pairs: the width doubles, and every new edge is
// an old one (k * (2w) is 2k * w, both rounded once from the same product).
void grow(histogram* h) {
  for (int i = 0; i < kHistBins / 2; i++) {
    h->count[i] = h->count[2 * i] + h->count[2 * i + 1];
  }
  for (int i = kHistBins / 2; i < kHistBins; i++) h->count[i] = 0;
  h->width *= 2;
  h->invwidth = 1 / h->width;
  h->doublings++;
}

}  // namespace

void histinit(histogram* h, double x2, double df) {
  if (!(df >= 1)) df = 1;
  double spread = std::sqrt(2 * df);  // the chi-square's standard deviation
  double bottom = df - 6 * spread;
  double top = df + 6 * spread;
  if (bottom < 0) bottom = 0;
  // The observed statistic in range unless it lies far out in the tail,
  // where it would squeeze the distribution into a few bins: the page then
  // shows it beyond the scale.
  if (std::isfinite(x2) && x2 >= 0) {
    if (x2 < bottom) bottom = x2 * 0.95;
    if (x2 > top && x2 <= df + 15 * spread) top = x2 + 0.04 * (x2 - bottom);
  }
  // About 100 of the bins over the span, the rest room to grow into.
  double width = roundwidth((top - bottom) / 100);
  h->lo = std::floor(bottom / width) * width;
  h->width = width;
  h->width0 = width;
  h->invwidth = 1 / width;
  h->doublings = 0;
  h->under = 0;
  h->over = 0;
  for (int k = 0; k < kHistBins; k++) h->count[k] = 0;
}

double histedge(const histogram& h, int k) { return h.lo + k * h.width; }

void histadd(histogram* h, double x) {
  if (!(x >= h->lo)) {
    if (x < h->lo) {
      h->under++;
    } else {
      h->over++;  // NaN
    }
    return;
  }
  for (;;) {
    double u = (x - h->lo) * h->invwidth;
    if (u < kHistBins + 1.0) {
      // u is within a rounding of the true quotient: at most one bin off.
      int k = static_cast<int>(u);
      if (k > 0 && x < histedge(*h, k)) {
        k--;
      } else if (x >= histedge(*h, k + 1)) {
        k++;
      }
      if (k < kHistBins) {
        h->count[k]++;
        return;
      }
    }
    if (h->doublings == kHistDoublings) {
      h->over++;
      return;
    }
    grow(h);
  }
}

bool histmerge(histogram* into, const histogram& from) {
  if (into->lo != from.lo || into->width0 != from.width0) return false;
  histogram add = from;
  while (add.doublings < into->doublings) grow(&add);
  while (into->doublings < add.doublings) grow(into);
  for (int k = 0; k < kHistBins; k++) into->count[k] += add.count[k];
  into->under += add.under;
  into->over += add.over;
  return true;
}

uint64_t histtotal(const histogram& h) {
  uint64_t n = h.under + h.over;
  for (int k = 0; k < kHistBins; k++) n += h.count[k];
  return n;
}

double chisqdensity(double x, double df) {
  if (x < 0 || !(df > 0)) return 0;
  double half = df / 2;
  if (x == 0) return half < 1 ? INFINITY : half == 1 ? 0.5 : 0;
  double logf = (half - 1) * std::log(x) - x / 2 - half * std::log(2.0) -
                std::lgamma(half);
  return std::exp(logf);
}
