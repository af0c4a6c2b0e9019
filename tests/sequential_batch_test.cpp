// --alpha through the built program: decisions against the exact p value
// on tables whose p lies at several distances from alpha; the tables
// drawn, the count and the categories' max-T those of a fixed run of as
// many tables; the same object for every count of workers; the text's
// lines and the undecided run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batchrun.h"
#include "jsonread.h"
#include "program.h"

namespace {

// The classic table of the example; the program's exact p value of it
// (--exact) is about 0.0473.
const char kClassic[] = "12 4\n3 6\n0 3\n8 10\n5 2\n";

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The object without the keys named (and their values).
std::string without(const std::string& out, std::vector<std::string> keys) {
  std::string s = out;
  for (const std::string& k : keys) {
    const std::string key = "\"" + k + "\": ";
    size_t at = s.find(key);
    if (at == std::string::npos) continue;
    size_t end = at + key.size();
    int depth = 0;
    for (; end < s.size(); end++) {
      char c = s[end];
      if (c == '{' || c == '[') depth++;
      if (c == '}' || c == ']') depth--;
      if (depth < 0 || (depth == 0 && c == ',')) break;
    }
    s.erase(at > 2 && s[at - 2] == ',' ? at - 2 : at, end - at + 2);
  }
  return s;
}

// Alpha at p / 2... : the exact p value from --exact, and runs at alpha
// where p is alpha / 2, 1 / 1.2 and 1 / 2 of alpha, twice alpha, and far
// on both sides; the decision must be the one the exact p value makes
// (risk 1e-3 a run: the seeds here were not picked). At p = alpha the
// run may not say "do not differ".
TEST(SequentialBatchTest, DecisionsAgreeWithTheExactPValue) {
  Outcome e =
      runfile("c.d8t", kClassic, {"-n", "0", "--exact", "--format", "json"});
  ASSERT_EQ(e.status, 0) << e.err;
  const double p = json(e)["exact"]["p_value"].num;
  ASSERT_GT(p, 0.04);
  ASSERT_LT(p, 0.06);
  for (double alpha : {2 * p, 1.2 * p, p, p / 1.2, p / 2, 0.6, 0.002}) {
    for (const char* seed : {"1", "77", "942377567"}) {
      Outcome o = runfile("c.d8t", kClassic,
                          {"-n", "60000", "-s", seed, "--alpha", number(alpha),
                           "--format", "json", "-j", "3"});
      ASSERT_EQ(o.status, 0) << o.err;
      const JValue v = json(o);
      const std::string d = v["sequential"]["decision"].str;
      const std::string truth = p <= alpha ? "differ" : "not_differ";
      if (d != "undecided") {
        EXPECT_EQ(d, truth) << "alpha " << alpha << " seed " << seed;
        EXPECT_EQ(v["sequential"]["stopped_by"].str, "boundary");
      } else {
        EXPECT_EQ(v["sequential"]["stopped_by"].str, "limit");
        EXPECT_EQ(v["iterations"].num, 60000);
      }
      // Far from alpha the decision comes within a few thousand tables.
      if (alpha > 0.5 || alpha < 0.01) {
        EXPECT_EQ(d, truth);
        EXPECT_LE(v["iterations"].num, 5000) << "alpha " << alpha;
      }
    }
  }
}

// A run that stops after N tables drew the first N tables of a fixed run
// of N with the same seed: the same count, p values, limits and max-T
// figures of the categories (classic tables, and Patefield's for a table
// of more than 1000 mutants); and the same object for every -j.
TEST(SequentialBatchTest, TheStoppedRunIsTheFixedRunOfItsTables) {
  const struct {
    const char* name;
    std::string bytes;
    const char* alpha;
  } tables[] = {
      {"c.d8t", kClassic, "0.06"},
      {"p.csv", "c,a,b\nx,700,650\ny,500,560\nz,40,41\n", "0.05"},
      {"w.csv", "c,a,b,d\nx,12,4,5\ny,3,6,1\nz,0,3,9\nv,8,10,2\n", "0.05"},
  };
  for (const auto& t : tables) {
    std::string first;
    for (const char* j : {"1", "2", "7"}) {
      Outcome o = runfile(t.name, t.bytes,
                          {"-n", "200000", "-s", "5", "--alpha", t.alpha, "-j",
                           j, "--format", "json", "--categories"});
      ASSERT_EQ(o.status, 0) << o.err;
      std::string got = without(o.out, {"seconds"});
      if (first.empty()) first = got;
      EXPECT_EQ(got, first) << t.name << " -j " << j;
    }
    Outcome o = runfile(t.name, t.bytes,
                        {"-n", "200000", "-s", "5", "--alpha", t.alpha,
                         "--format", "json", "--categories"});
    const JValue v = json(o);
    EXPECT_EQ(v["sequential"]["stopped_by"].str, "boundary") << t.name;
    EXPECT_LT(v["iterations"].num, 200000) << t.name;
    const std::string n = number(v["iterations"].num);
    Outcome f =
        runfile(t.name, t.bytes,
                {"-n", n, "-s", "5", "--format", "json", "--categories"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(without(o.out, {"seconds", "sequential"}),
              without(f.out, {"seconds"}))
        << t.name;
  }
}

// The text's lines: the decision, the tables, the figures of the stopped
// run; at p close to alpha and a small -n, "undecided" at the limit; -n 0
// draws nothing and decides nothing. Without --alpha none of it.
TEST(SequentialBatchTest, TheTextSaysTheDecisionAndTheUndecided) {
  Outcome o =
      runfile("c.d8t", kClassic, {"-n", "100000", "-s", "3", "--alpha", "0.5"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(has(o.out,
                  "Sequential decision (alpha 0.5, risk 0.001): The "
                  "spectra differ at alpha 0.5\n"))
      << o.out;
  EXPECT_TRUE(has(o.out,
                  "Tables drawn: 100 (stopped by the boundary; at "
                  "most 100000)"))
      << o.out;
  EXPECT_TRUE(has(o.out, "(b+1)/(B+1) = ")) << o.out;
  EXPECT_FALSE(has(o.out, "REMINDER")) << o.out;

  o = runfile("c.d8t", kClassic,
              {"-n", "1000", "-s", "3", "--alpha", "0.047", "--risk", "0.01"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(has(o.out, "risk 0.01): undecided after 1000 tables\n")) << o.out;
  EXPECT_TRUE(has(o.out,
                  "Tables drawn: 1000 (the most allowed; at most "
                  "1000)"))
      << o.out;

  o = runfile("c.d8t", kClassic,
              {"-n", "0", "--alpha", "0.05", "--format", "json"});
  ASSERT_EQ(o.status, 0) << o.err;
  const JValue v = json(o);
  EXPECT_EQ(v["sequential"]["decision"].str, "undecided");
  EXPECT_EQ(v["sequential"]["tables"].num, 0);

  o = runfile("c.d8t", kClassic, {"-n", "1000", "-s", "3"});
  EXPECT_FALSE(has(o.out, "Sequential")) << o.out;
  EXPECT_TRUE(has(o.out, "REMINDER")) << o.out;
}

}  // namespace
