// The histogram of the random tables' statistics: its bins against a
// count made value by value, its growth, its merging, and the chi-square
// density against closed forms.
#include "stats/montecarlo/histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A small generator of its own, so that the values do not depend on the
// program's generators.
struct lcg {
  uint64_t s;
  double next() {  // uniform on [0, 1)
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
};

// The count of values in [lo, hi), one by one.
uint64_t among(const std::vector<double>& v, double lo, double hi) {
  uint64_t n = 0;
  for (double x : v) n += x >= lo && x < hi;
  return n;
}

// Every bin holds exactly the values between its edges, under and over
// the rest.
void expectbins(const histogram& h, const std::vector<double>& v) {
  for (int k = 0; k < kHistBins; k++) {
    ASSERT_EQ(h.count[k], among(v, histedge(h, k), histedge(h, k + 1)))
        << "bin " << k;
  }
  uint64_t under = 0;
  for (double x : v) under += x < h.lo;
  EXPECT_EQ(h.under, under);
  EXPECT_EQ(histtotal(h), v.size());
}

// The round numbers a width may be.
bool roundwidth(double w) {
  double p = std::pow(10.0, std::floor(std::log10(w)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (std::fabs(w - m * p) <= 1e-12 * w) return true;
  }
  return false;
}

TEST(HistogramTest, BinsSpanTheNullAndTheObservedStatistic) {
  struct {
    double x2, df;
    bool x2inside;  // the observed statistic lies within the bins
  } cases[] = {
      {35.2, 31, true},                    // the bundled example
      {0.5, 1, true},                      // one degree of freedom
      {3.0, 1, true},     {80, 31, true},  // in the tail, not far out
      {2000, 31, false},                   // far out: left beyond the bins
      {1600, 1535, true},                  // 1536 categories
      {1000, 1535, true},                  // far below the bulk
      {0, 95, true},
  };
  for (const auto& c : cases) {
    histogram h;
    histinit(&h, c.x2, c.df);
    double spread = std::sqrt(2 * c.df);
    EXPECT_GE(h.lo, 0) << c.x2 << " " << c.df;
    EXPECT_TRUE(roundwidth(h.width)) << h.width;
    EXPECT_NEAR(std::remainder(h.lo, h.width), 0, 1e-9 * h.width);
    // The bulk of the chi-square distribution fits with room to spare.
    EXPECT_LE(h.lo, std::max(0.0, c.df - 6 * spread));
    EXPECT_GE(histedge(h, kHistBins), c.df + 6 * spread);
    EXPECT_LE(histedge(h, kHistBins) - h.lo,
              2 * std::max(12 * spread, c.x2 * 1.04 - h.lo) + 2 * h.width)
        << "bins too wide to show the shape";
    bool inside = c.x2 >= h.lo && c.x2 < histedge(h, kHistBins);
    EXPECT_EQ(inside, c.x2inside) << c.x2 << " " << c.df;
    EXPECT_EQ(histtotal(h), 0u);
  }
}

TEST(HistogramTest, EachValueInTheBinBetweenItsEdges) {
  histogram h;
  histinit(&h, 40, 31);
  std::vector<double> v;
  lcg g{7};
  for (int i = 0; i < 20000; i++) v.push_back(g.next() * 110);
  // Values on the edges themselves, and a hair either side.
  for (int k = 0; k <= kHistBins; k += 3) {
    double e = histedge(h, k);
    v.push_back(e);
    v.push_back(std::nextafter(e, -1.0));
    v.push_back(std::nextafter(e, 1e9));
  }
  for (double x : v) histadd(&h, x);
  EXPECT_EQ(h.doublings, 0);  // everything fits the first bins
  EXPECT_EQ(h.over, 0u);
  expectbins(h, v);
  // An edge value is in the bin it opens.
  histogram one;
  histinit(&one, 40, 31);
  histadd(&one, histedge(one, 17));
  EXPECT_EQ(one.count[17], 1u);
}

TEST(HistogramTest, WidthDoublesForValuesPastTheBinsWhateverTheOrder) {
  histogram h;
  histinit(&h, 35, 31);
  double end0 = histedge(h, kHistBins);
  std::vector<double> v;
  lcg g{11};
  for (int i = 0; i < 5000; i++) v.push_back(g.next() * 80);
  v.push_back(end0 * 3.1);  // needs two doublings
  v.push_back(-1);          // under
  for (double x : v) histadd(&h, x);
  EXPECT_EQ(h.doublings, 2);
  EXPECT_EQ(h.width, 4 * h.width0);
  EXPECT_EQ(h.under, 1u);
  expectbins(h, v);

  // The same values backwards, and added in two halves then merged: the
  // same bins, to the count.
  histogram back, first, second;
  histinit(&back, 35, 31);
  histinit(&first, 35, 31);
  histinit(&second, 35, 31);
  for (size_t i = v.size(); i-- > 0;) histadd(&back, v[i]);
  for (size_t i = 0; i < v.size(); i++) {
    histadd(i % 3 == 0 ? &first : &second, v[i]);
  }
  ASSERT_TRUE(histmerge(&first, second));
  for (const histogram* o : {&back, &first}) {
    EXPECT_EQ(o->doublings, h.doublings);
    EXPECT_EQ(o->under, h.under);
    EXPECT_EQ(o->over, h.over);
    for (int k = 0; k < kHistBins; k++) ASSERT_EQ(o->count[k], h.count[k]) << k;
  }
}

TEST(HistogramTest, ValuesPastTheWidestBinsAreOver) {
  histogram h;
  histinit(&h, 35, 31);
  double widest = histedge(h, kHistBins) * (1 << kHistDoublings);
  std::vector<double> v = {1, 2, widest * 2, INFINITY, NAN, 30};
  for (double x : v) histadd(&h, x);
  EXPECT_EQ(h.doublings, kHistDoublings);
  EXPECT_EQ(h.over, 3u);  // twice the widest end, infinity, NaN
  EXPECT_EQ(h.under, 0u);
  EXPECT_EQ(histtotal(h), v.size());
  std::vector<double> finite = {1, 2, 30};
  for (int k = 0; k < kHistBins; k++) {
    ASSERT_EQ(h.count[k], among(finite, histedge(h, k), histedge(h, k + 1)));
  }
}

TEST(HistogramTest, OnlyHistogramsOfTheSameBinsMerge) {
  histogram a, b;
  histinit(&a, 35, 31);
  histinit(&b, 35, 95);
  histadd(&a, 10);
  histadd(&b, 10);
  EXPECT_FALSE(histmerge(&a, b));
  EXPECT_EQ(histtotal(a), 1u);
}

// Closed forms: df 1 is exp(-x/2) / sqrt(2 pi x), df 2 exp(-x/2) / 2,
// df 3 sqrt(x) exp(-x/2) / sqrt(2 pi), df 4 x exp(-x/2) / 4.
TEST(HistogramTest, ChiSquareDensity) {
  const double kPi = 3.14159265358979323846;
  for (double x : {0.01, 0.5, 1.0, 3.0, 10.0, 40.0}) {
    double e = std::exp(-x / 2);
    EXPECT_NEAR(chisqdensity(x, 1), e / std::sqrt(2 * kPi * x), 1e-13);
    EXPECT_NEAR(chisqdensity(x, 2), e / 2, 1e-14);
    EXPECT_NEAR(chisqdensity(x, 3), std::sqrt(x) * e / std::sqrt(2 * kPi),
                1e-14);
    EXPECT_NEAR(chisqdensity(x, 4), x * e / 4, 1e-14);
  }
  EXPECT_EQ(chisqdensity(-1, 3), 0);
  EXPECT_EQ(chisqdensity(0, 2), 0.5);
  EXPECT_EQ(chisqdensity(0, 5), 0);
  EXPECT_TRUE(std::isinf(chisqdensity(0, 1)));
  // With many degrees of freedom it neither overflows nor vanishes: it
  // integrates to 1 (midpoint rule) and peaks near df - 2.
  for (double df : {95.0, 1535.0}) {
    double sum = 0, peak = 0, at = 0;
    for (double x = 0.05; x < df * 3; x += 0.1) {
      double f = chisqdensity(x, df);
      sum += f * 0.1;
      if (f > peak) {
        peak = f;
        at = x;
      }
    }
    EXPECT_NEAR(sum, 1, 1e-6) << df;
    EXPECT_NEAR(at, df - 2, 0.1) << df;
  }
}

}  // namespace
