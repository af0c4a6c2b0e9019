// The Dirichlet-multinomial model: its likelihood against exact fractions
// and an independent long-double evaluation, its fit against a plain
// Nelder-Mead search written here, the multinomial limit, the chi-square
// tail, and the bootstrap test (the same for every count of threads, and
// its size on simulated null designs).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "dmsample.h"
#include "stats/model/dm.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// The log-likelihood straight from its definition, every lgamma in long
// double: log n!/prod x_k! + lgamma(theta) - lgamma(theta + n)
// + sum_k lgamma(theta p_k + x_k) - lgamma(theta p_k).
long double refloglik(const std::vector<int64_t>& x,
                      const std::vector<double>& p, double theta) {
  long double n = 0, l = 0;
  for (size_t k = 0; k < x.size(); k++) {
    long double xk = static_cast<long double>(x[k]);
    long double a = static_cast<long double>(theta) * p[k];
    n += xk;
    l -= lgammal(xk + 1);
    if (x[k] > 0) l += lgammal(a + xk) - lgammal(a);
  }
  long double t = theta;
  return l + lgammal(n + 1) + lgammal(t) - lgammal(t + n);
}

// The probability with whole alphas as an exact fraction: n!/prod x_k!
// prod_k alpha_k^(x_k rising) / theta^(n rising), in integers.
double exactlog(const std::vector<int64_t>& x, const std::vector<int64_t>& a) {
  int64_t num = 1, den = 1, n = 0, theta = 0;
  for (size_t k = 0; k < x.size(); k++) {
    theta += a[k];
    for (int64_t j = 0; j < x[k]; j++) {
      num *= a[k] + j;
      num *= ++n;    // n! built up along the way
      den *= j + 1;  // x_k!
    }
  }
  for (int64_t j = 0; j < n; j++) den *= theta + j;
  return std::log(static_cast<double>(num) / static_cast<double>(den));
}

TEST(DmLoglik, ExactFractionsOfWholeAlphas) {
  struct tc {
    std::vector<int64_t> x, a;
  } cases[] = {
      {{1, 1}, {1, 1}},        // uniform beta-binomial: 1/3
      {{2, 0, 1}, {1, 2, 3}},  // 3/56
      {{0, 4, 1}, {2, 1, 1}},
      {{3, 3}, {5, 2}},
  };
  for (const tc& c : cases) {
    double theta = 0;
    for (int64_t a : c.a) theta += static_cast<double>(a);
    std::vector<double> p;
    for (int64_t a : c.a) p.push_back(static_cast<double>(a) / theta);
    double got = dmloglik(c.x.data(), 1, static_cast<int32_t>(c.x.size()),
                          p.data(), theta);
    EXPECT_NEAR(got, exactlog(c.x, c.a), 1e-14);
  }
  std::vector<int64_t> x{1, 1};
  std::vector<double> half{0.5, 0.5};
  EXPECT_NEAR(dmloglik(x.data(), 1, 2, half.data(), 2.0), std::log(1.0 / 3),
              1e-15);
  // theta = 1 (alphas 1/2): P(1, 1) = 2 B(3/2, 3/2) / B(1/2, 1/2) = 1/4.
  EXPECT_NEAR(dmloglik(x.data(), 1, 2, half.data(), 1.0), std::log(0.25),
              1e-15);
  EXPECT_NEAR(dmloglik(x.data(), 1, 2, half.data(), kInf), std::log(0.5),
              1e-15);
}

// A term lgamma(theta p + x) - lgamma(theta p) - x log theta, summed,
// shifted and by Stirling's series, against the long-double lgamma (whose
// own error is below 1e-18 of the terms), to a few ulps of the term; the
// whole log-likelihood the same way, within a few ulps of its largest
// lgamma (the multinomial coefficient's, a constant of the data, and
// n log n); and
// every table of 7 mutants over 3 categories summing to probability 1.
TEST(DmLoglik, AgreesWithLongDoubleAndSumsToOne) {
  for (int64_t x : {1, 5, 64, 65, 100, 1000, 20000})
    for (double p : {0.001, 0.05, 0.3, 1.0})
      for (double theta : {0.01, 0.7, 3.0, 45.0, 800.0, 2e4, 1e9}) {
        // The definition term by term in long double; and where theta p
        // is small enough for lgammal to keep its digits, lgammal too.
        long double ref = 0, a = static_cast<long double>(theta) * p;
        for (int64_t j = 0; j < x; j++)
          ref += logl(static_cast<long double>(p) +
                      static_cast<long double>(j) / theta);
        double got = dmlgshift(p, theta, x);
        // Summed to a few ulps of the result; past the summed range to a
        // few ulps of the parts' size, x log x.
        double xd = static_cast<double>(x);
        double tol = 8e-16 * std::fabs(static_cast<double>(ref)) + 1e-15 +
                     (x > 64 ? 2e-16 * xd * std::log(xd) : 0.0);
        EXPECT_NEAR(got, static_cast<double>(ref), tol)
            << x << " " << p << " " << theta;
        if (a < 100) {
          long double viag = lgammal(a + x) - lgammal(a) -
                             static_cast<long double>(x) * logl(theta);
          EXPECT_NEAR(got, static_cast<double>(viag), tol);
        }
      }
  std::vector<int64_t> xs[] = {
      {0, 3, 17, 1}, {70, 2, 0, 300}, {65, 64, 1, 0}, {1000, 30, 500, 2}};
  std::vector<double> p{0.1, 0.2, 0.3, 0.4};
  for (const auto& x : xs)
    for (double theta : {0.01, 0.7, 3.0, 45.0, 800.0, 2e4}) {
      long double ref = refloglik(x, p, theta);
      double n = 0;
      for (int64_t c : x) n += static_cast<double>(c);
      double got = dmloglik(x.data(), 1, 4, p.data(), theta);
      EXPECT_NEAR(got, static_cast<double>(ref),
                  4e-16 * (std::lgamma(n + 1) + n * std::log(n)) + 1e-14)
          << "theta " << theta << " x0 " << x[0];
    }
  std::vector<double> q{0.2, 0.5, 0.3};
  for (double theta : {0.3, 4.0, 1e9, kInf}) {
    double total = 0;
    for (int64_t a = 0; a <= 7; a++)
      for (int64_t b = 0; a + b <= 7; b++) {
        std::vector<int64_t> x{a, b, 7 - a - b};
        total += std::exp(dmloglik(x.data(), 1, 3, q.data(), theta));
      }
    EXPECT_NEAR(total, 1.0, 1e-13) << theta;
  }
  // Past the summed range with theta p >= 30 (Stirling's difference): a
  // huge precision approaches the multinomial as c / theta, without the
  // noise a difference of lgammas near 2.6e13 would have.
  std::vector<int64_t> big{400, 900, 700};
  double lm = dmloglik(big.data(), 1, 3, q.data(), kInf);
  double l10 = dmloglik(big.data(), 1, 3, q.data(), 1e10);
  double l12 = dmloglik(big.data(), 1, 3, q.data(), 1e12);
  EXPECT_NEAR(l12, lm, 1e-7);
  EXPECT_NEAR((l10 - lm) / (l12 - lm), 100.0, 0.01);
}

// A plain Nelder-Mead maximiser, restarted until it stops improving.
std::vector<double> neldermead(const std::function<double(const double*)>& f,
                               std::vector<double> x0, double* best) {
  size_t n = x0.size();
  for (int restart = 0; restart < 6; restart++) {
    std::vector<std::vector<double>> s(n + 1, x0);
    for (size_t i = 0; i < n; i++) s[i + 1][i] += 0.5;
    std::vector<double> v(n + 1);
    for (size_t i = 0; i <= n; i++) v[i] = f(s[i].data());
    for (int it = 0; it < 20000; it++) {
      size_t hi = 0, lo = 0;
      for (size_t i = 1; i <= n; i++) {
        if (v[i] > v[hi]) hi = i;
        if (v[i] < v[lo]) lo = i;
      }
      if (v[hi] - v[lo] < 1e-14 * std::fabs(v[hi])) break;
      std::vector<double> c(n, 0.0);
      for (size_t i = 0; i <= n; i++)
        if (i != lo)
          for (size_t k = 0; k < n; k++) c[k] += s[i][k] / n;
      auto along = [&](double t) {
        std::vector<double> y(n);
        for (size_t k = 0; k < n; k++) y[k] = c[k] + t * (s[lo][k] - c[k]);
        return y;
      };
      std::vector<double> r = along(-1);
      double fr = f(r.data());
      if (fr > v[hi]) {
        std::vector<double> e = along(-2);
        double fe = f(e.data());
        if (fe > fr) r = e, fr = fe;
        s[lo] = r, v[lo] = fr;
      } else if (fr > v[lo]) {
        s[lo] = r, v[lo] = fr;
      } else {
        std::vector<double> k = along(0.5);
        double fk = f(k.data());
        if (fk > v[lo]) {
          s[lo] = k, v[lo] = fk;
        } else {
          for (size_t i = 0; i <= n; i++)
            if (i != hi) {
              for (size_t k2 = 0; k2 < n; k2++)
                s[i][k2] = s[hi][k2] + 0.5 * (s[i][k2] - s[hi][k2]);
              v[i] = f(s[i].data());
            }
        }
      }
    }
    size_t hi = 0;
    for (size_t i = 1; i <= n; i++)
      if (v[i] > v[hi]) hi = i;
    x0 = s[hi];
    *best = v[hi];
  }
  return x0;
}

// Parameters for the search: log theta per group, then K - 1 logits per
// mean (the last category's logit 0).
double searchloglik(const groupdesign& d, bool shared, const double* z) {
  int32_t K = d.rows, G = d.groups, M = shared ? 1 : G;
  std::vector<double> p(static_cast<size_t>(M) * K);
  for (int32_t m = 0; m < M; m++) {
    double sum = 0;
    for (int32_t k = 0; k < K; k++) {
      double e = k < K - 1 ? std::exp(z[G + m * (K - 1) + k]) : 1.0;
      p[m * K + k] = e;
      sum += e;
    }
    for (int32_t k = 0; k < K; k++) p[m * K + k] /= sum;
  }
  long double l = 0;
  for (int32_t s = 0; s < d.samples; s++) {
    int32_t g = d.group[s];
    std::vector<int64_t> x(K);
    for (int32_t k = 0; k < K; k++) x[k] = d.counts[k * d.samples + s];
    std::vector<double> ps(p.begin() + (shared ? 0 : g) * K,
                           p.begin() + (shared ? 0 : g) * K + K);
    l += refloglik(x, ps, std::exp(z[g]));
  }
  return static_cast<double>(l);
}

TEST(DmFit, MatchesAnIndependentSearch) {
  struct tc {
    groupdesign d;
    bool shared;
  } cases[] = {
      {designof(3, {{12, 5, 3}, {4, 9, 7}, {15, 2, 8}, {6, 6, 1}},
                {0, 0, 0, 0}),
       true},
      {designof(3,
                {{12, 5, 3},
                 {4, 9, 7},
                 {15, 2, 8},
                 {6, 6, 1},
                 {2, 20, 9},
                 {1, 14, 3}},
                {0, 0, 0, 1, 1, 1}),
       true},
      {designof(3,
                {{12, 5, 3},
                 {4, 9, 7},
                 {15, 2, 8},
                 {6, 6, 1},
                 {2, 20, 9},
                 {1, 14, 3}},
                {0, 0, 0, 1, 1, 1}),
       false},
  };
  for (const tc& c : cases) {
    dmfit f;
    ASSERT_TRUE(dmfitdesign(c.d, c.shared, &f));
    EXPECT_TRUE(f.converged);
    int32_t M = c.shared ? 1 : c.d.groups;
    std::vector<double> z0(c.d.groups + M * (c.d.rows - 1), 0.0);
    for (int32_t g = 0; g < c.d.groups; g++) z0[g] = 1.0;
    double best = 0;
    std::vector<double> z = neldermead(
        [&](const double* v) { return searchloglik(c.d, c.shared, v); }, z0,
        &best);
    EXPECT_NEAR(f.loglik, best, 1e-8 * std::fabs(best));
    EXPECT_GE(f.loglik, best - 1e-9 * std::fabs(best));
    if (!c.shared) {  // the alternative started from the null's fit
      dmfit null, from;
      ASSERT_TRUE(dmfitdesign(c.d, true, &null));
      ASSERT_TRUE(dmfitdesign(c.d, false, &from, &null));
      EXPECT_TRUE(from.converged);
      EXPECT_NEAR(from.loglik, best, 1e-8 * std::fabs(best));
    }
    for (int32_t g = 0; g < c.d.groups; g++)
      EXPECT_NEAR(std::log(f.theta[g]), z[g], 2e-3) << g;
    for (int32_t m = 0; m < M; m++) {
      double sum = 1;
      for (int32_t k = 0; k < c.d.rows - 1; k++)
        sum += std::exp(z[c.d.groups + m * (c.d.rows - 1) + k]);
      for (int32_t k = 0; k < c.d.rows - 1; k++)
        EXPECT_NEAR(f.p[m * c.d.rows + k],
                    std::exp(z[c.d.groups + m * (c.d.rows - 1) + k]) / sum,
                    1e-4);
    }
  }
}

// The same six samples fitted by R's optim (Nelder-Mead, then BFGS
// restarted five times at reltol 1e-16) on the likelihood written out in R
// with lgamma, each group's log theta and the spectra's logits against the
// last category as its parameters: tests/tools/dm_optim.R, run once with
// R 4.2.2, its figures written here as it printed them.
TEST(DmFit, MatchesROptim) {
  groupdesign d = designof(
      3, {{12, 5, 3}, {4, 9, 7}, {15, 2, 8}, {6, 6, 1}, {2, 20, 9}, {1, 14, 3}},
      {0, 0, 0, 1, 1, 1});
  struct expect {
    bool shared;
    double loglik, theta[2], p[2][3];
  } cases[] = {
      {true,
       -31.5696954158842,
       {8.49185158932368, 4.21094948734357},
       {{0.337422778805646, 0.382906962083202, 0.279670259111153}}},
      {false,
       -27.9630535884422,
       {15.4856495633157, 17.3788472961656},
       {{0.462641368739621, 0.248722934974364, 0.288635696286015},
        {0.153649741905604, 0.642797493633647, 0.203552764460749}}},
  };
  dmfit null;
  for (const expect& e : cases) {
    dmfit f;
    ASSERT_TRUE(dmfitdesign(d, e.shared, &f, e.shared ? nullptr : &null));
    EXPECT_TRUE(f.converged);
    EXPECT_NEAR(f.loglik, e.loglik, 1e-9);
    for (int g = 0; g < 2; g++)
      EXPECT_NEAR(f.theta[g], e.theta[g], 1e-5 * e.theta[g]) << g;
    for (int m = 0; m < (e.shared ? 1 : 2); m++)
      for (int k = 0; k < 3; k++) EXPECT_NEAR(f.p[m * 3 + k], e.p[m][k], 1e-6);
    if (e.shared) null = f;
  }
  // The likelihood-ratio statistic R's two fits give.
  dmfit alt;
  ASSERT_TRUE(dmfitdesign(d, false, &alt, &null));
  EXPECT_NEAR(2 * (alt.loglik - null.loglik), 7.21328365488397, 2e-9);
}

// Samples less varied than mutations (here each one the same shares), and
// a group of one sample, are the multinomial: theta +inf, converged, l the
// multinomial's at the pooled shares; an empty category is left out.
TEST(DmFit, MultinomialLimit) {
  groupdesign d = designof(
      4, {{10, 0, 20, 30}, {20, 0, 40, 60}, {5, 0, 10, 15}}, {0, 0, 0});
  dmfit f;
  ASSERT_TRUE(dmfitdesign(d, true, &f));
  EXPECT_TRUE(f.converged);
  EXPECT_TRUE(std::isinf(f.theta[0]));
  ASSERT_EQ(f.categories, 3);
  EXPECT_EQ(f.used, (std::vector<int32_t>{0, 2, 3}));
  double p[] = {1.0 / 6, 2.0 / 6, 3.0 / 6}, l = 0;
  for (int32_t s = 0; s < 3; s++) {
    std::vector<int64_t> x{d.counts[0 * 3 + s], d.counts[2 * 3 + s],
                           d.counts[3 * 3 + s]};
    l += dmloglik(x.data(), 1, 3, p, kInf);
  }
  EXPECT_NEAR(f.loglik, l, 1e-12 * std::fabs(l));
  for (int k = 0; k < 3; k++) EXPECT_NEAR(f.p[k], p[k], 1e-9);

  groupdesign one = designof(3, {{7, 2, 5}, {1, 9, 9}, {3, 3, 0}}, {0, 1, 1});
  ASSERT_TRUE(dmfitdesign(one, false, &f));
  EXPECT_TRUE(f.converged);
  EXPECT_TRUE(std::isinf(f.theta[0]));
  EXPECT_FALSE(std::isinf(f.theta[1]));
}

// A fit cut short says so, and keeps the likelihood it reached (at least
// its start's, every step raising it); given its rounds, it converges.
TEST(DmFit, ACutShortFitIsNotConverged) {
  groupdesign d =
      designof(3, {{12, 5, 3}, {4, 9, 7}, {15, 2, 8}, {6, 6, 1}}, {0, 0, 0, 0});
  dmfit two, all;
  ASSERT_TRUE(dmfitdesign(d, true, &two, nullptr, 2));
  ASSERT_TRUE(dmfitdesign(d, true, &all));
  EXPECT_FALSE(two.converged);
  EXPECT_EQ(two.rounds, 2);
  EXPECT_TRUE(all.converged);
  EXPECT_GT(all.rounds, 2);
  EXPECT_LT(two.loglik, all.loglik);
}

TEST(DmTest, ChiSquareTail) {
  for (double x : {0.1, 1.0, 3.84, 10.0, 40.0}) {
    EXPECT_NEAR(chisqupper(x, 2), std::exp(-x / 2), 1e-15);
    EXPECT_NEAR(chisqupper(x, 1), std::erfc(std::sqrt(x / 2)), 1e-14);
    EXPECT_NEAR(chisqupper(x, 4), std::exp(-x / 2) * (1 + x / 2), 1e-14);
  }
}

// Samples of 3 vs 3 (or more) over C categories of one spectrum.
groupdesign nulldesign(std::mt19937_64* gen, int per, int C, double rho) {
  std::vector<double> p(C);
  double sum = 0;
  for (int k = 0; k < C; k++) sum += (p[k] = 0.2 + std::fmod(k * 0.37, 1.0));
  for (double& v : p) v /= sum;
  std::vector<std::vector<int64_t>> s;
  std::vector<int32_t> g;
  std::uniform_int_distribution<int64_t> n(50, 2000);
  for (int j = 0; j < 2 * per; j++) {
    s.push_back(dmsample(gen, p.data(), C, (1 - rho) / rho, n(*gen)));
    g.push_back(j < per ? 0 : 1);
  }
  return designof(C, s, g);
}

TEST(DmTest, SameForEveryCountOfThreads) {
  std::mt19937_64 gen(5);
  groupdesign d = nulldesign(&gen, 3, 12, 0.05);
  dmtest one, many;
  ASSERT_TRUE(dmtestrun(d, 40, 17, 1, &one));
  ASSERT_TRUE(dmtestrun(d, 40, 17, 7, &many));
  EXPECT_EQ(one.count, many.count);
  EXPECT_EQ(one.lrt, many.lrt);
  EXPECT_EQ(one.unsettled, many.unsettled);
  EXPECT_EQ(one.pplusone,
            (static_cast<double>(one.count) + 1) / (one.bootstrap + 1));
  EXPECT_EQ(one.df, 11);
  EXPECT_LE(one.cplower, one.p);
  EXPECT_GE(one.cpupper, one.p);
}

}  // namespace

namespace {

// The size on sparse null designs (3 vs 3 samples, 96 categories of a
// spectrum whose shares span a factor of 20, 50 to 2000 mutants a sample,
// overdispersion 0.2): far too few tables for a measure of the size to
// two digits (README.md gives that, 200 designs of 99 tables each), but
// enough to tell a calibrated test (about 3 of 60 designs rejected at
// 0.05) from the plain ML null's (about 1 in 3 rejected). Also: the
// bootstrap's mean is shrunk here, where many rows are empty.
TEST(DmTest, HoldsItsSizeOnSparseSpectra) {
  std::mt19937_64 gen(11);
  const int C = 96, per = 3;
  std::vector<double> p(C);
  double sum = 0;
  for (int k = 0; k < C; k++)
    sum += (p[k] = std::exp(-3.0 * std::fmod(k * 0.618, 1.0)));
  for (double& v : p) v /= sum;
  int rejected = 0, shrunk = 0;
  for (int r = 0; r < 60; r++) {
    std::vector<std::vector<int64_t>> s;
    std::vector<int32_t> g;
    std::uniform_int_distribution<int64_t> n(50, 2000);
    for (int j = 0; j < 2 * per; j++) {
      s.push_back(dmsample(&gen, p.data(), C, 4.0, n(gen)));
      g.push_back(j < per ? 0 : 1);
    }
    dmtest t;
    ASSERT_TRUE(dmtestrun(designof(C, s, g), 39, r + 1, 4, &t));
    if (t.pplusone <= 0.05) rejected++;
    if (t.shrink > 0) shrunk++;
  }
  RecordProperty("rejected", rejected);
  EXPECT_LE(rejected, 8);
  EXPECT_GE(shrunk, 50);
}

}  // namespace
