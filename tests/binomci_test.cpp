// The exact binomial interval against limits computed apart, the closed
// forms at no and at every success, and the incomplete beta against exact
// fractions.
#include "stats/montecarlo/binomci.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// How far a is from b in units of b's last place.
double ulpsapart(double a, double b) {
  if (a == b) return 0;
  double mag = std::fabs(b);
  return std::fabs(a - b) / (std::nextafter(mag, 2 * mag + 1) - mag);
}

// 95% limits made by a Python script with the decimal module at 60
// digits, from exact binomial sums, not from the beta function: lo is
// the p at which P(X >= k) = 0.025 and hi the p at which P(X <= k) =
// 0.025 for X ~ Binomial(n, p), each found by bisection to 40 digits, the
// sum taken over the shorter side and the terms from math.comb(n, j)
// p^j (1 - p)^(n - j). Shown as the nearest double (Python's repr). The
// rows at n = 10 agree with the published R binom.test intervals (0.1870860
// to 0.8129140 for 5 of 10).
struct Limits {
  uint64_t k, n;
  double lo, hi;
};
const Limits kLimits[] = {
    {0, 10, 0.0, 0.30849710781876083},
    {1, 10, 0.0025285785444617843, 0.44501611702819543},
    {5, 10, 0.18708602844739852, 0.8129139715526015},
    {9, 10, 0.5549838829718046, 0.9974714214555382},
    {10, 10, 0.6915028921812392, 1.0},
    {0, 1000, 0.0, 0.003682083896865672},
    {1, 1000, 2.531748749129404e-05, 0.005558924279826673},
    {500, 1000, 0.46854917297179194, 0.531450827028208},
    {999, 1000, 0.9944410757201734, 0.9999746825125088},
    {1000, 1000, 0.9963179161031344, 1.0},
    {0, 65535, 0.0, 5.628710818587796e-05},
    {1, 65535, 3.8632491178514677e-07, 8.501486319108241e-05},
    {32767, 65535, 0.49615672848992126, 0.5038280131638516},
    {65534, 65535, 0.9999149851368089, 0.9999996136750882},
    {65535, 65535, 0.9999437128918142, 1.0},
    {0, 1000000, 0.0, 3.688872650206489e-06},
    {1, 1000000, 2.5317807663794178e-08, 5.571630655172244e-06},
    // Here the bisection started from +-1e-9 round the limits this code
    // gives, once the sums had confirmed that the root lay within.
    {500000, 1000000, 0.49901951919531184, 0.5009804808046882},
    {999999, 1000000, 0.9999944283693448, 0.9999999746821924},
    {1000000, 1000000, 0.9999963111273498, 1.0},
    {7, 20, 0.15390920478454115, 0.5921885345328282},
    {2, 3, 0.09429932405024608, 0.9915962413403874},
    {1700, 1700, 0.9978324235035121, 1.0},
    {17, 1700, 0.005835854514864271, 0.015962831689416895},
    // The most iterations a run takes.
    {1, 4294967295, 5.894761530242398e-12, 1.2972493165337637e-09},
    {2, 4294967295, 5.6393742240435904e-11, 1.6821286792428677e-09},
    {4294967294, 4294967295, 0.9999999987027507, 0.9999999999941053},
};

// Within one unit in the last place of the figures above (on x86-64 with
// glibc they come out exactly; another C library's long double functions
// may round the last bit otherwise).
TEST(ClopperPearsonTest, AgreesWithExactBinomialSums) {
  for (const Limits& c : kLimits) {
    double lo, hi;
    clopperpearson(c.k, c.n, 0.95, &lo, &hi);
    EXPECT_LE((ulpsapart(lo, c.lo)), 1)
        << c.k << "/" << c.n << " lo " << lo << " want " << c.lo;
    EXPECT_LE((ulpsapart(hi, c.hi)), 1)
        << c.k << "/" << c.n << " hi " << hi << " want " << c.hi;
  }
}

// At no success the upper limit solves (1 - p)^n = alpha / 2, at every
// success the lower one p^n = alpha / 2. The closed forms here are
// evaluated in double, good to a few units in the last place.
TEST(ClopperPearsonTest, ClosedFormsAtTheEnds) {
  for (uint64_t n : {1ull, 2ull, 10ull, 99ull, 1000ull, 65535ull, 1000000ull,
                     4294967295ull}) {
    double lo, hi;
    double root = std::exp(std::log(0.025) / static_cast<double>(n));
    clopperpearson(0, n, 0.95, &lo, &hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_NEAR(hi, -std::expm1(std::log(0.025) / static_cast<double>(n)),
                4e-16 * hi)
        << n;
    clopperpearson(n, n, 0.95, &lo, &hi);
    EXPECT_EQ(hi, 1.0);
    EXPECT_NEAR(lo, root, 4e-16) << n;
  }
  // Other levels: 99% and 50%.
  double lo, hi;
  clopperpearson(0, 100, 0.99, &lo, &hi);
  EXPECT_NEAR(hi, -std::expm1(std::log(0.005) / 100), 4e-16 * hi);
  clopperpearson(100, 100, 0.5, &lo, &hi);
  EXPECT_NEAR(lo, std::pow(0.25, 0.01), 4e-16);
}

// One success in one trial: the lower limit solves p = alpha / 2; and the
// interval of k is the mirror of that of n - k.
TEST(ClopperPearsonTest, OneTrialAndMirrorImages) {
  double lo, hi;
  clopperpearson(1, 1, 0.95, &lo, &hi);
  EXPECT_EQ(lo, 0.025);
  EXPECT_EQ(hi, 1.0);
  clopperpearson(0, 1, 0.95, &lo, &hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 0.975);
  for (uint64_t n : {7ull, 100ull, 12345ull}) {
    for (uint64_t k : {uint64_t{1}, n / 3, n / 2, n - 2}) {
      double lo1, hi1, lo2, hi2;
      clopperpearson(k, n, 0.95, &lo1, &hi1);
      clopperpearson(n - k, n, 0.95, &lo2, &hi2);
      EXPECT_NEAR(lo1, 1 - hi2, 2e-16) << k << "/" << n;
      EXPECT_NEAR(hi1, 1 - lo2, 2e-16) << k << "/" << n;
      EXPECT_LT(lo1, static_cast<double>(k) / n);
      EXPECT_GT(hi1, static_cast<double>(k) / n);
    }
  }
}

TEST(ClopperPearsonTest, NoTrialsAndNonsense) {
  double lo, hi;
  clopperpearson(0, 0, 0.95, &lo, &hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 1.0);
  clopperpearson(3, 2, 0.95, &lo, &hi);
  EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
  for (double level :
       {0.0, 1.0, -0.5, 2.0, std::numeric_limits<double>::quiet_NaN()}) {
    clopperpearson(1, 2, level, &lo, &hi);
    EXPECT_TRUE(std::isnan(lo) && std::isnan(hi)) << level;
  }
}

// I_x(a, b) at binary fractions x, against the exact sum of binomial
// terms with Python's fractions.Fraction, shown as the nearest double.
TEST(BetaIncTest, AgreesWithExactFractions) {
  struct {
    uint64_t a, b;
    long double x;
    double i, complement;
  } cases[] = {
      {3, 5, 0.375L, 0.5246529579162598, 0.47534704208374023},
      {1, 1, 0.25L, 0.25, 0.75},
      {10, 20, 0.375L, 0.6964969653733003, 0.30350303462669975},
      {50, 50, 0.5L, 0.5, 0.5},
      {200, 7, 0.96875L, 0.5352944668165139, 0.4647055331834861},
      {2, 3000, 0x1p-10L, 0.7904009873739065, 0.20959901262609348},
      {3000, 2, 1 - 0x1p-10L, 0.20959901262609348, 0.7904009873739065},
      {1, 400, 0x1p-12L, 0.09305019562130065, 0.9069498043786993},
  };
  for (const auto& c : cases) {
    long double comp;
    long double i = betainc(c.a, c.b, c.x, &comp);
    EXPECT_LE((ulpsapart(static_cast<double>(i), c.i)), 1) << c.a << " " << c.b;
    EXPECT_LE((ulpsapart(static_cast<double>(comp), c.complement)), 1)
        << c.a << " " << c.b;
  }
  long double comp;
  EXPECT_EQ(betainc(4, 4, 0, &comp), 0);
  EXPECT_EQ(comp, 1);
  EXPECT_EQ(betainc(4, 4, 1, &comp), 1);
  EXPECT_EQ(comp, 0);
}

}  // namespace
