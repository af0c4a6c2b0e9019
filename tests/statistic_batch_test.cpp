// --statistic end to end: the Monte Carlo p value of G and of the cosine
// distance against the exact p value by enumeration of every table with
// the observed margins, on the classic tables and on those of any size;
// the chi-square by name is today's run; the output names the statistic;
// what counts by the chi-square alone is refused beside another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "batchrun.h"

namespace {

using Cells = std::vector<std::vector<int64_t>>;

// The statistics as their definitions say, written here apart from the
// program's code.
double gstat(const Cells& t, const std::vector<int64_t>& R,
             const std::vector<int64_t>& C, int64_t N) {
  double g = 0;
  for (size_t i = 0; i < R.size(); i++) {
    for (size_t j = 0; j < C.size(); j++) {
      if (t[i][j] == 0) continue;
      double e = static_cast<double>(R[i]) * C[j] / N;
      g += 2 * t[i][j] * std::log(t[i][j] / e);
    }
  }
  return g;
}

double cosstat(const Cells& t, const std::vector<int64_t>&,
               const std::vector<int64_t>& C, int64_t) {
  double sum = 0;
  int pairs = 0;
  for (size_t a = 0; a < C.size(); a++) {
    for (size_t b = a + 1; b < C.size(); b++, pairs++) {
      double d = 0, na = 0, nb = 0;
      for (const auto& row : t) {
        d += static_cast<double>(row[a]) * row[b];
        na += static_cast<double>(row[a]) * row[a];
        nb += static_cast<double>(row[b]) * row[b];
      }
      sum += 1 - d / std::sqrt(na * nb);
    }
  }
  return sum / pairs;
}

double x2stat(const Cells& t, const std::vector<int64_t>& R,
              const std::vector<int64_t>& C, int64_t N) {
  double x2 = 0;
  for (size_t i = 0; i < R.size(); i++) {
    for (size_t j = 0; j < C.size(); j++) {
      double e = static_cast<double>(R[i]) * C[j] / N;
      x2 += (t[i][j] - e) * (t[i][j] - e) / e;
    }
  }
  return x2;
}

typedef std::function<double(const Cells&, const std::vector<int64_t>&,
                             const std::vector<int64_t>&, int64_t)>
    statfn;

// The exact p value: every table with the observed row and column totals,
// filled cell by cell, each weighted by its probability under fixed
// margins, prod R! prod C! / (N! prod x!); those whose statistic reaches
// the observed one (within a relative 1e-7, for ties apart by rounding)
// are added.
struct enumeration {
  std::vector<int64_t> R, C;
  int64_t N = 0;
  statfn f;
  double observed = 0, p = 0, logconst = 0;
  Cells t;
  std::vector<int64_t> colleft;

  void cell(size_t i, size_t j, int64_t rowleft) {
    const size_t r = R.size(), c = C.size();
    if (i == r - 1) {  // the last row is what the columns leave
      t[i] = colleft;
      double lp = logconst;
      for (const auto& row : t)
        for (int64_t x : row) lp -= std::lgamma(x + 1.0);
      if (f(t, R, C, N) >= observed - 1e-7 * std::fabs(observed))
        p += std::exp(lp);
      return;
    }
    if (j == c - 1) {  // the row's last cell is what the row leaves
      if (rowleft > colleft[j]) return;
      t[i][j] = rowleft;
      colleft[j] -= rowleft;
      cell(i + 1, 0, R[i + 1]);
      colleft[j] += rowleft;
      return;
    }
    for (int64_t x = 0; x <= std::min(rowleft, colleft[j]); x++) {
      t[i][j] = x;
      colleft[j] -= x;
      cell(i, j + 1, rowleft - x);
      colleft[j] += x;
    }
  }

  double exactp(const Cells& obs, statfn stat) {
    R.assign(obs.size(), 0);
    C.assign(obs[0].size(), 0);
    N = 0;
    for (size_t i = 0; i < obs.size(); i++) {
      for (size_t j = 0; j < obs[i].size(); j++) {
        R[i] += obs[i][j];
        C[j] += obs[i][j];
        N += obs[i][j];
      }
    }
    f = stat;
    observed = f(obs, R, C, N);
    logconst = -std::lgamma(N + 1.0);
    for (int64_t v : R) logconst += std::lgamma(v + 1.0);
    for (int64_t v : C) logconst += std::lgamma(v + 1.0);
    t = obs;
    colleft = C;
    p = 0;
    cell(0, 0, R[0]);
    return p;
  }
};

std::string csv(const Cells& t) {
  std::string s = "category";
  for (size_t j = 0; j < t[0].size(); j++) s += ",S" + std::to_string(j + 1);
  s += "\n";
  for (size_t i = 0; i < t.size(); i++) {
    s += "c" + std::to_string(i + 1);
    for (int64_t x : t[i]) s += "," + std::to_string(x);
    s += "\n";
  }
  return s;
}

// The count of n random tables lies within 4.5 standard deviations of n
// times the exact p value (a chance below 1e-5 for a right program, and the
// seed is fixed); each case's exact p value of the chi-square lies outside
// those limits, so that a program counting by the chi-square fails.
TEST(StatisticBatchTest, PValuesAgreeWithEveryTableEnumerated) {
  const struct {
    const char* what;
    Cells table;
    const char* iterations;
  } cases[] = {
      {"two spectra, the classic tables",
       {{5, 1}, {2, 6}, {3, 3}, {0, 4}},
       "100000"},
      {"three spectra, the shuffle's tables",
       {{3, 0, 1}, {1, 3, 1}, {0, 1, 4}, {2, 1, 0}},
       "100000"},
      {"two spectra of 1110 mutants, Patefield's tables",
       {{12, 3}, {540, 520}, {20, 15}},
       "400000"},
  };
  const struct {
    const char* name;
    statfn f;
  } stats[] = {{"g", gstat}, {"cosine", cosstat}};
  for (const auto& c : cases) {
    enumeration e;
    const double pchisq = e.exactp(c.table, x2stat);
    for (const auto& s : stats) {
      const double want = e.exactp(c.table, s.f);
      const double n = std::stod(c.iterations);
      const double limit = 4.5 * std::sqrt(n * want * (1 - want));
      ASSERT_GT(std::fabs(pchisq - want) * n, limit)
          << c.what << " " << s.name << ": the case cannot tell";
      // Two workers and one: the same tables, the same count.
      double count[2];
      for (int k = 0; k < 2; k++) {
        Outcome o =
            runfile("t.csv", csv(c.table),
                    {"-n", c.iterations, "-s", "4242", "--statistic", s.name,
                     "-j", k == 0 ? "1" : "2", "--format", "json"});
        ASSERT_EQ(o.status, 0) << o.err;
        JValue v = json(o);
        EXPECT_EQ(v["statistic_name"].str, s.name);
        count[k] = v["count"].num;
      }
      EXPECT_NEAR(count[0], n * want, limit)
          << c.what << " " << s.name << ": exact p " << want;
      EXPECT_EQ(count[0], count[1]) << c.what << " " << s.name;
    }
  }
}

const char kClassic[] = "5 1\n2 6\n3 3\n0 4\n";
const char kLabelled[] = "category,A,B\nw,5,1\nx,2,6\ny,3,3\nz,0,4\n";

// The chi-square by name is the run without the option, byte for byte in
// the categories' table and field for field in the JSON object.
TEST(StatisticBatchTest, TheChiSquareByNameIsTheRunWithoutIt) {
  for (const char* file : {kClassic, kLabelled}) {
    std::vector<std::string> base = {"-n", "3000", "-s", "11", "--categories"};
    std::vector<std::string> named = base;
    named.insert(named.end(), {"--statistic", "chisq"});
    for (const char* format : {"tsv", "json"}) {
      std::vector<std::string> a = base, b = named;
      for (auto* v : {&a, &b}) v->insert(v->end(), {"--format", format});
      Outcome without = runfile("t.csv", file, a);
      Outcome with = runfile("t.csv", file, b);
      ASSERT_EQ(without.status, 0) << without.err;
      ASSERT_EQ(with.status, 0) << with.err;
      if (format[0] == 't') {
        EXPECT_EQ(with.out, without.out);
        continue;
      }
      JValue x = json(without), y = json(with);
      EXPECT_EQ(y["statistic_name"].kind, JValue::NUL);
      for (const char* key : {"chi_square", "count", "p_value"})
        EXPECT_EQ(x[key].num, y[key].num) << key;
    }
  }
}

// Another statistic orders the same random tables: the categories' max-T
// p values, gathered from those tables, are those of the chi-square's run
// to the byte, on the classic tables and on those of three spectra.
TEST(StatisticBatchTest, AnotherStatisticDrawsTheSameTables) {
  const char kThree[] = "category,A,B,C\nw,5,1,2\nx,2,6,1\ny,3,3,4\nz,0,4,2\n";
  for (const char* file : {kLabelled, kThree}) {
    std::vector<std::string> base = {
        "-n", "3000", "-s", "12", "-j", "2", "--categories", "--format", "tsv"};
    Outcome chisq = runfile("t.csv", file, base);
    ASSERT_EQ(chisq.status, 0) << chisq.err;
    for (const char* name : {"g", "cosine"}) {
      std::vector<std::string> args = base;
      args.insert(args.end(), {"--statistic", name});
      Outcome other = runfile("t.csv", file, args);
      ASSERT_EQ(other.status, 0) << other.err;
      EXPECT_EQ(other.out, chisq.out) << name;
    }
  }
}

// The classic data file and the labelled table of the same counts draw
// the same tables, so G counts the same there; the output names it and
// keeps the chi-square beside it.
TEST(StatisticBatchTest, TheOutputNamesTheStatisticAndKeepsTheChiSquare) {
  const std::vector<std::string> args = {"-n", "5000",        "-s",
                                         "99", "--statistic", "g"};
  std::vector<std::string> j = args;
  j.insert(j.end(), {"--format", "json"});
  Outcome classic = runfile("c.d8t", kClassic, j);
  Outcome labelled = runfile("t.csv", kLabelled, j);
  Outcome chisq = runfile("t.csv", kLabelled,
                          {"-n", "5000", "-s", "99", "--format", "json"});
  ASSERT_EQ(classic.status, 0) << classic.err;
  ASSERT_EQ(labelled.status, 0) << labelled.err;
  JValue a = json(classic), b = json(labelled), c = json(chisq);
  EXPECT_EQ(a["count"].num, b["count"].num);
  EXPECT_NE(b["count"].num, c["count"].num);  // another order of tables
  EXPECT_EQ(b["chi_square"].num, c["chi_square"].num);
  // By Python 3.11: 2 * sum(o * math.log(o * N / (R * C))).
  EXPECT_NEAR(b["statistic_value"].num, 9.879413780577302, 1e-12);
  EXPECT_EQ(b["statistic_name"].str, "g");
  Outcome text = runfile("t.csv", kLabelled, args);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(has(text.out,
                  "Random tables ordered by: G (likelihood ratio) "
                  "= 9.87941 (--statistic g)\n"))
      << text.out;
}

TEST(StatisticBatchTest, WhatCountsByTheChiSquareAloneIsRefusedBeside) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"-n", "10", "--statistic", "gg"}, "invalid statistic 'gg'"},
      {{"--statistic", "g"}, "the prompt (without -n)"},
      {{"-n", "10", "--statistic", "g", "--exact"}, "--exact counts by"},
      {{"-n", "10", "--statistic", "cosine", "--groups", "s.csv"},
       "--groups counts by"},
      {{"-n", "10", "--statistic", "cosine", "--report", "r.html"},
       "--report counts by"},
  };
  for (const auto& c : cases) {
    Outcome o = runfile("t.csv", kLabelled, c.args);
    EXPECT_EQ(o.status, 64) << c.args[c.args.size() - 1];
    EXPECT_TRUE(has(o.err, c.says)) << o.err;
    EXPECT_TRUE(o.out.empty()) << o.out;
  }
  // With --exact and the chi-square by name, the exact p value is had.
  Outcome o = runfile(
      "t.csv", kLabelled,
      {"-n", "100", "--statistic", "chisq", "--exact", "--format", "json"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(json(o)["exact"].kind, JValue::OBJ);
}

}  // namespace
