// The built program, run as a user runs it: a data file in the current
// folder, the iteration count typed on standard input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "program.h"

namespace {

bool endswith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

Outcome run(const std::string& data, const std::string& typed,
            std::vector<std::string> args = {"Position"}) {
  Scratch s;
  s.data(data);
  return runprogram(s.dir(), args, typed);
}

TEST(ProgramTest, ProgressLinesAndResultScreen) {
  Outcome o = run("12 4\n3 6\n0 3\n8 10\n5 2\n", "60\n", {"POSITION"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(
      o.out.find("\n\nIterations remaining: 60\nIterations remaining: 35\n"
                 "Iterations remaining: 10\n----"),
      std::string::npos)
      << o.out;
  EXPECT_EQ(o.out.find("\x1b"),
            std::string::npos);  // no control bytes in a pipe
  EXPECT_NE(o.out.find("based on the POSITION of the mutations."),
            std::string::npos);
  EXPECT_NE(o.out.find("Time to execute 60 iterations with 53 mutants = \n"),
            std::string::npos);
  EXPECT_TRUE(endswith(o.out, "  Hit any key to continue ..."));
  EXPECT_NE(o.out.find("\nRandom number generator seeded with "),
            std::string::npos);
}

// A file whose lines hold three numbers is read as pairs, as the format
// has it, and the result screen says so before the probability; a file of
// one pair a line says nothing.
TEST(ProgramTest, TheResultScreenSaysHowLinesOfThreeNumbersWereRead) {
  Outcome three = run("1 12 4\n2 3 6\n3 0 3\n4 8 10\n5 5 2\n6 1 1\n", "30\n");
  EXPECT_EQ(three.status, 0);
  size_t note = three.out.find(
      "\nNote: in the data file every line holds 3 numbers: read as pairs in "
      "order (with -n and --columns the file is read as a labelled table, one "
      "category a line).\n");
  ASSERT_NE(note, std::string::npos) << three.out;
  EXPECT_LT(note, three.out.find("The probability that the two spectra"));
  EXPECT_GT(note, three.out.find("-----"));  // on the result screen
  EXPECT_NE(three.out.find("Reading 9 rows of data."), std::string::npos);
  Outcome pairs = run("12 4\n3 6\n0 3\n8 10\n5 2\n", "30\n");
  EXPECT_EQ(pairs.out.find("Note:"), std::string::npos);
}

// A spreadsheet where the classic data file belongs: the message, then the
// way to read it; a file of letters that is no table gets the message alone.
TEST(ProgramTest, ASpreadsheetAtThePromptIsToldTheWayToReadIt) {
  Outcome csv = run("c,a,b\nx,1,2\ny,3,4\nz,0,5\n", "");
  EXPECT_EQ(csv.status, 11);
  EXPECT_TRUE(endswith(
      csv.out,
      "\n\n Wrong characters in input data file (check for A-Z, periods, "
      "commas, etc.).\n It reads as a spreadsheet's table (3 categories, 2 "
      "spectra): spreadsheets are read\n with -n, as in: mcspectra -n 10000 "
      "-f c5ne491g.d8t\nHit any key to continue..."))
      << csv.out;
  Outcome words = run("not a table at all\n", "");
  EXPECT_EQ(words.status, 11);
  EXPECT_TRUE(endswith(words.out, "etc.).\nHit any key to continue..."))
      << words.out;
}

// The exact permutation p value of a two-column table: the share of tables
// with its row and column totals, weighted by their hypergeometric
// probability, whose chi-square reaches the observed one.
struct Exact {
  double p;
};

long double chisq(const std::vector<int>& a, const std::vector<int>& rows,
                  int c0, int c1) {
  int n = c0 + c1;
  long double x = 0;
  for (size_t i = 0; i < rows.size(); i++) {
    long double e0 = (long double)rows[i] * c0 / n,
                e1 = (long double)rows[i] * c1 / n;
    long double d0 = a[i] - e0, d1 = (rows[i] - a[i]) - e1;
    x += d0 * d0 / e0 + d1 * d1 / e1;
  }
  return x;
}

long double choose(int n, int k) {
  long double r = 1;
  for (int i = 1; i <= k; i++) r = r * (n - k + i) / i;
  return r;
}

double exactp(const std::vector<std::vector<int>>& table) {
  std::vector<int> rows, obs;
  int c0 = 0, c1 = 0;
  for (auto& r : table) {
    rows.push_back(r[0] + r[1]);
    obs.push_back(r[0]);
    c0 += r[0];
    c1 += r[1];
  }
  long double x2 = chisq(obs, rows, c0, c1);
  long double total = choose(c0 + c1, c0), hit = 0;
  std::vector<int> a(rows.size(), 0);
  // Every first column with the column total c0, cell by cell.
  std::function<void(size_t, int)> walk = [&](size_t i, int left) {
    if (i == rows.size()) {
      if (left != 0) return;
      long double w = 1;
      for (size_t k = 0; k < rows.size(); k++) w *= choose(rows[k], a[k]);
      if (chisq(a, rows, c0, c1) >= x2 * (1 - 1e-12L)) hit += w;
      return;
    }
    for (int v = 0; v <= rows[i] && v <= left; v++) {
      a[i] = v;
      walk(i + 1, left - v);
    }
  };
  walk(0, c0);
  return static_cast<double>(hit / total);
}

std::string tabletext(const std::vector<std::vector<int>>& t) {
  std::string s;
  for (auto& r : t)
    s += std::to_string(r[0]) + " " + std::to_string(r[1]) + "\n";
  return s;
}

double shown(const std::string& out, const std::string& before) {
  size_t at = out.find(before);
  if (at == std::string::npos) return NAN;
  return std::atof(out.c_str() + at + before.size());
}

TEST(ExactPTest, OracleAgreesWithAHandCount) {
  EXPECT_NEAR(exactp({{4, 1}, {3, 5}}), 342.0 / 1287, 1e-12);
}

// Tables small enough to enumerate, each with its exact p value; the
// printed estimate from 65535 iterations must lie within five standard
// errors, and the printed limits must follow from it. The first table is
// decided by ties: its own statistic recurs and must count.
TEST(ExactPTest, PrintedPValueMatchesThePermutationPValue) {
  const std::vector<std::vector<int>> tables[] = {
      {{4, 1}, {3, 5}},
      {{3, 0}, {1, 3}, {2, 4}},
      {{6, 1}, {2, 5}, {0, 3}},
      {{5, 5}, {5, 5}},
      {{2, 2}, {1, 3}, {3, 1}, {0, 2}},
  };
  const unsigned sims = 65535;
  for (const auto& t : tables) {
    double p = exactp(t);
    Outcome o = run(tabletext(t), "65535\n");
    ASSERT_EQ(o.status, 0);
    double got = shown(o.out, "the two spectra are the same is: ");
    double se = std::sqrt(p * (1 - p) / sims);
    EXPECT_NEAR(got, p, 5 * se + 1e-6) << tabletext(t) << o.out;
    if (got > 0 && got < 1) {
      double w = 1.96 * std::sqrt(got * (1 - got) / sims);
      double lo = shown(o.out, "confidence limits on the p value range from ");
      size_t dash = o.out.find(" - ", o.out.find("range from "));
      double hi = std::atof(o.out.c_str() + dash + 3);
      EXPECT_NEAR(lo, std::fmax(0, got - w), 2e-6);
      EXPECT_NEAR(hi, std::fmin(1, got + w), 2e-6);
    } else {
      EXPECT_EQ(o.out.find("confidence limits"), std::string::npos);
    }
    EXPECT_NE(o.out.find("Your value is based on 65535 iterations.\n\nTime"),
              std::string::npos);
  }
}

}  // namespace
