// --compare --effect-intervals through the built program, on cases whose
// answer is known apart from it: the null's interval of a small table
// against the distribution of the cosine and the distance over every
// table of its margins, the bootstrap's against every pair of resampled
// spectra, and for spectra of many mutants against the spread that
// sampling alone gives; the same bytes for every count of workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "batchrun.h"

namespace {

// A and B few mutants (the classic tables); C and D the same shares and
// 5000 mutants each, E other shares (the tables of any size).
// F and G 30 and 37 mutants over eight categories, whose tables are many
// (their distributions' steps small, so that the quantiles are sharp).
const char kTable[] =
    "cat\tA\tB\tC\tD\tE\tF\tG\n"
    "c1\t5\t1\t1250\t1250\t2000\t4\t3\n"
    "c2\t3\t4\t1250\t1250\t500\t5\t4\n"
    "c3\t0\t6\t1250\t1250\t1500\t3\t7\n"
    "c4\t2\t2\t1250\t1250\t1000\t6\t2\n"
    "c5\t0\t0\t0\t0\t0\t2\t6\n"
    "c6\t0\t0\t0\t0\t0\t4\t4\n"
    "c7\t0\t0\t0\t0\t0\t3\t6\n"
    "c8\t0\t0\t0\t0\t0\t3\t5\n";

// A distribution: values and their probabilities.
typedef std::vector<std::pair<double, double>> dist;

void sizes(const std::vector<int>& a, const std::vector<int>& b, double* cos,
           double* tvd) {
  double ab = 0, aa = 0, bb = 0, ta = 0, tb = 0, d = 0;
  for (size_t i = 0; i < a.size(); i++) {
    ab += 1.0 * a[i] * b[i], aa += 1.0 * a[i] * a[i], bb += 1.0 * b[i] * b[i];
    ta += a[i], tb += b[i];
  }
  for (size_t i = 0; i < a.size(); i++) d += std::fabs(a[i] / ta - b[i] / tb);
  *cos = ab / (std::sqrt(aa) * std::sqrt(bb));
  *tvd = d / 2;
}

double logfact(int n) { return std::lgamma(n + 1.0); }

// Every way of putting n into parts[i] <= cap[i] (cap -1: no cap), in turn.
void compositions(int n, const std::vector<int>& cap,
                  const std::function<void(const std::vector<int>&)>& each) {
  std::vector<int> x(cap.size(), 0);
  std::function<void(size_t, int)> walk = [&](size_t i, int left) {
    if (i + 1 == cap.size()) {
      if (cap[i] >= 0 && left > cap[i]) return;
      x[i] = left;
      each(x);
      return;
    }
    for (int v = 0; v <= left && (cap[i] < 0 || v <= cap[i]); v++)
      x[i] = v, walk(i + 1, left - v);
  };
  walk(0, n);
}

// The cosine's and the distance's distributions over the tables of the
// margins of a and b (each first column x weighted by prod C(r_i, x_i) /
// C(N, n1)).
void nulldists(const std::vector<int>& a, const std::vector<int>& b, dist* cos,
               dist* tvd) {
  std::vector<int> r;
  int n1 = 0, n = 0;
  for (size_t i = 0; i < a.size(); i++) {
    r.push_back(a[i] + b[i]);
    n1 += a[i], n += a[i] + b[i];
  }
  compositions(n1, r, [&](const std::vector<int>& x) {
    double w = logfact(n1) + logfact(n - n1) - logfact(n);
    std::vector<int> y(r.size());
    for (size_t i = 0; i < r.size(); i++) {
      y[i] = r[i] - x[i];
      w += logfact(r[i]) - logfact(x[i]) - logfact(y[i]);
    }
    double c, d;
    sizes(x, y, &c, &d);
    cos->push_back({c, std::exp(w)});
    tvd->push_back({d, std::exp(w)});
  });
}

// Their distributions over the pairs of spectra resampled from a's and
// b's own shares (each a multinomial of its total).
void bootdists(const std::vector<int>& a, const std::vector<int>& b, dist* cos,
               dist* tvd) {
  auto multinomial = [](const std::vector<int>& c) {
    std::vector<std::pair<std::vector<int>, double>> out;
    int n = 0;
    for (int v : c) n += v;
    std::vector<int> cap;
    for (int v : c) cap.push_back(v == 0 ? 0 : -1);
    compositions(n, cap, [&](const std::vector<int>& x) {
      double w = logfact(n);
      for (size_t i = 0; i < c.size(); i++) {
        if (c[i] > 0) w += x[i] * std::log(1.0 * c[i] / n) - logfact(x[i]);
      }
      out.push_back({x, std::exp(w)});
    });
    return out;
  };
  for (const auto& x : multinomial(a)) {
    for (const auto& y : multinomial(b)) {
      double c, d;
      sizes(x.first, y.first, &c, &d);
      cos->push_back({c, x.second * y.second});
      tvd->push_back({d, x.second * y.second});
    }
  }
}

// P(T < t) and P(T <= t), values within 1e-12 of t taken as t.
double below(const dist& d, double t, bool orequal) {
  double p = 0;
  for (const auto& v : d) {
    if (v.first < t - 1e-12 || (orequal && v.first <= t + 1e-12)) p += v.second;
  }
  return p;
}

// An interval of the 2.5% and 97.5% quantiles of n draws of d: each end
// where the distribution puts those shares, within tol.
void expectquantiles(const dist& d, double lo, double hi, double tol,
                     const char* what) {
  EXPECT_LE(below(d, lo, false), 0.025 + tol) << what << " " << lo;
  EXPECT_GE(below(d, lo, true), 0.025 - tol) << what << " " << lo;
  EXPECT_LE(below(d, hi, false), 0.975 + tol) << what << " " << hi;
  EXPECT_GE(below(d, hi, true), 0.975 - tol) << what << " " << hi;
}

// The mean distance between two spectra of na and nb mutants whose
// category i holds m_i of the first's mutants and k_i of all N (the
// hypergeometric spread of m_i, fixed margins), by the normal
// approximation: sum over i of E|m_i / na - (k_i - m_i) / nb| / 2.
double meandistance(const std::vector<double>& k, double na, double nb) {
  double n = na + nb, mean = 0;
  for (double ki : k) {
    double var = na * (ki / n) * (1 - ki / n) * (n - na) / (n - 1);
    double sd = std::sqrt(var) * (1 / na + 1 / nb);
    mean += sd * std::sqrt(2 / M_PI) / 2;
  }
  return mean;
}

TEST(EffectBatchTest, IntervalsAreTheNullsAndTheBootstrapsQuantiles) {
  Scratch s;
  s.put("t.tsv", kTable);
  s.put("c.csv", "a,b\nA,B\nC,D\nC,E\nF,G\n");
  auto runj = [&](const char* j) {
    return runprogram(
        s.dir(),
        {"-n", "10000", "-s", "5", "-f", "t.tsv", "--compare", "c.csv",
         "--format", "json", "--effect-intervals", "-j", j},
        "");
  };
  Outcome o = runj("1");
  ASSERT_EQ(o.status, 0) << o.err;
  const JValue list = json(o)["comparisons"];
  ASSERT_EQ(list.arr.size(), 4u);
  const JValue &ab = list.arr[0], &cd = list.arr[1], &ce = list.arr[2];
  const JValue& fg = list.arr[3];

  // The null's ends against every table of the margins (10^4 tables: the
  // share below an end is within 0.006 of 2.5%, four of its standard
  // deviations), the bootstrap's against every resampled pair (10^3
  // pairs: within 0.015, three).
  const std::vector<int> a = {5, 3, 0, 2}, b = {1, 4, 6, 2};
  const std::vector<int> f = {4, 5, 3, 6, 2, 4, 3, 3};
  const std::vector<int> g = {3, 4, 7, 2, 6, 4, 6, 5};
  const struct {
    const JValue* c;
    std::vector<int> a, b;
  } nulls[] = {{&ab, a, b}, {&fg, f, g}};
  for (const auto& n : nulls) {
    dist nc, nt;
    nulldists(n.a, n.b, &nc, &nt);
    double total = 0;
    for (const auto& v : nt) total += v.second;
    ASSERT_NEAR(total, 1, 1e-9);
    const JValue& c = *n.c;
    expectquantiles(nc, c["cosine_null_lower"].num, c["cosine_null_upper"].num,
                    0.006, "null cosine");
    expectquantiles(nt, c["tvd_null_lower"].num, c["tvd_null_upper"].num, 0.006,
                    "null tvd");
  }
  dist bc, bt;
  bootdists(a, b, &bc, &bt);
  expectquantiles(bc, ab["cosine_boot_lower"].num, ab["cosine_boot_upper"].num,
                  0.015, "bootstrap cosine");
  expectquantiles(bt, ab["tvd_boot_lower"].num, ab["tvd_boot_upper"].num, 0.015,
                  "bootstrap tvd");

  // C and D, the same shares of 5000 mutants each: cosine 1 and distance
  // 0 observed, the resampled pairs a little apart (cosine just below 1,
  // the distance around its mean for two samples of the same shares,
  // 0.0138 by the normal approximation), and so are the null's tables.
  EXPECT_EQ(cd["cosine"].num, 1);
  EXPECT_EQ(cd["tvd"].num, 0);
  const double same = meandistance({2500, 2500, 2500, 2500}, 5000, 5000);
  EXPECT_NEAR(same, 0.0138, 0.0001);
  for (const char* kind : {"null", "boot"}) {
    std::string k = kind;
    EXPECT_GT(cd["cosine_" + k + "_lower"].num, 0.995) << k;
    EXPECT_LT(cd["cosine_" + k + "_upper"].num, 1) << k;
    EXPECT_GT(cd["tvd_" + k + "_lower"].num, 0) << k;
    EXPECT_LT(cd["tvd_" + k + "_lower"].num, same) << k;
    EXPECT_GT(cd["tvd_" + k + "_upper"].num, same) << k;
    EXPECT_LT(cd["tvd_" + k + "_upper"].num, 3 * same) << k;
  }
  // C and E differ: the bootstrap's intervals hold the observed values,
  // and the null's lie far from them (the spectra's margins pooled would
  // give a distance around 0.0136).
  const double pooled = meandistance({3250, 1750, 2750, 2250}, 5000, 5000);
  EXPECT_LT(ce["tvd_null_lower"].num, pooled);
  EXPECT_GT(ce["tvd_null_upper"].num, pooled);
  EXPECT_LT(ce["tvd_null_upper"].num, ce["tvd"].num);
  EXPECT_GT(ce["cosine_null_lower"].num, ce["cosine"].num);
  for (const char* v : {"cosine", "tvd"}) {
    std::string k = v;
    EXPECT_LT(ce[k + "_boot_lower"].num, ce[k].num) << k;
    EXPECT_GT(ce[k + "_boot_upper"].num, ce[k].num) << k;
  }
  // The same bytes for every count of workers.
  for (const char* j : {"2", "3", "8"}) EXPECT_EQ(runj(j).out, o.out) << j;
}

}  // namespace
