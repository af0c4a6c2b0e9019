// --model dm through the built program: the model's member of the JSON
// object and its lines of text, the rest of the object as it is without
// the model, the same object for every -j, and its usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "jsonread.h"
#include "program.h"

namespace {

// The object without its time, which differs from run to run.
std::string untimed(const std::string& out) {
  size_t at = out.find("\"seconds\": ");
  return at == std::string::npos ? out : out.substr(0, at);
}

// The object without its "model" member.
std::string unmodelled(const std::string& out) {
  size_t at = out.find(", \"model\": "), end = out.find(", \"spectra_type\"");
  if (at == std::string::npos || end == std::string::npos || end < at)
    return out;
  return out.substr(0, at) + out.substr(end);
}

std::vector<std::string> shipped(std::vector<std::string> more) {
  std::string dir = std::string(MCSPECTRA_SOURCE) + "/examples/";
  std::vector<std::string> a = {"-s",       "1",
                                "-f",       dir + "groups_matrix.csv",
                                "--groups", dir + "groups_sheet.csv"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The upper tail of the chi-square with 5 degrees of freedom in closed
// form: erfc(sqrt(x / 2)) + sqrt(2 x / pi) exp(-x / 2) (1 + x / 3).
double chisq5(double x) {
  return std::erfc(std::sqrt(x / 2)) +
         std::sqrt(2 * x / M_PI) * std::exp(-x / 2) * (1 + x / 3);
}

TEST(ModelBatchTest, TheShippedExample) {
  Scratch s;
  // No -n: batch mode with 999 tables; the rest as -n 999 without it.
  Outcome o =
      runprogram(s.dir(), shipped({"--model", "dm", "--format", "json"}), "");
  ASSERT_EQ(o.status, 0) << o.err;
  Outcome plain =
      runprogram(s.dir(), shipped({"-n", "999", "--format", "json"}), "");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(untimed(unmodelled(o.out)), untimed(plain.out));
  JValue v;
  ASSERT_TRUE(JReader::parse(o.out, &v)) << o.out;
  const JValue& m = v["model"];
  EXPECT_EQ(m["family"].str, "dirichlet_multinomial");
  EXPECT_EQ(m["bootstrap"].num, 999);
  EXPECT_EQ(m["df"].num, 5);  // (2 - 1)(6 - 1)
  EXPECT_EQ(m["categories"].num, 6);
  ASSERT_EQ(m["groups"].arr.size(), 2u);
  EXPECT_EQ(m["groups"].arr[0]["name"].str, "control");
  EXPECT_EQ(m["groups"].arr[1]["name"].str, "treated");
  for (const JValue& g : m["groups"].arr) {
    EXPECT_EQ(g["converged"].kind, JValue::BOOL);
    EXPECT_TRUE(g["converged"].b);
    // theta null only at the multinomial limit, where rho is 0.
    EXPECT_EQ(g["theta"].kind == JValue::NUL, g["multinomial"].b);
    if (g["multinomial"].b) {
      EXPECT_EQ(g["rho"].num, 0);
    }
  }
  double lrt = m["lrt"].num;
  EXPECT_NEAR(lrt, 2 * (m["loglik_alt"].num - m["loglik_null"].num), 1e-9);
  EXPECT_GT(lrt, 0);
  EXPECT_NEAR(m["p_chisq_approx"].num, chisq5(lrt), 1e-12 + 1e-9 * chisq5(lrt));
  EXPECT_EQ(m["p_value_plus_one"].num, (m["count"].num + 1) / 1000);
  EXPECT_EQ(m["p_value"].num, m["count"].num / 999);
  ASSERT_EQ(m["exact_limits"].arr.size(), 2u);
  EXPECT_LE(m["exact_limits"].arr[0].num, m["p_value"].num);
  EXPECT_GE(m["exact_limits"].arr[1].num, m["p_value"].num);

  Outcome t = runprogram(s.dir(), shipped({"-n", "999", "--model", "dm"}), "");
  ASSERT_EQ(t.status, 0) << t.err;
  for (const char* line :
       {"A model for few samples: the Dirichlet-multinomial. It assumes",
        "Likelihood-ratio statistic: ", "Parametric bootstrap: ",
        "Chi-square approximation (df 5; an approximation only",
        "The probability that the two spectra are the same"})
    EXPECT_NE(t.out.find(line), std::string::npos) << line << "\n" << t.out;
}

TEST(ModelBatchTest, EveryCountOfWorkersGivesTheSameObject) {
  std::string want;
  for (const char* j : {"1", "4", "7"}) {
    Scratch s;
    Outcome o = runprogram(
        s.dir(),
        shipped({"-n", "300", "-j", j, "--model", "dm", "--format", "json"}),
        "");
    ASSERT_EQ(o.status, 0) << o.err;
    std::string got = untimed(o.out);
    if (want.empty()) want = got;
    EXPECT_EQ(got, want) << "-j " << j;
  }
}

TEST(ModelBatchTest, UsageErrors) {
  struct tc {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"-n", "10", "--model", "dm"}, "--model dm needs --groups"},
      {shipped({"-n", "10", "--model", "beta"}), "invalid model 'beta'"},
  };
  for (const tc& c : cases) {
    Scratch s;
    Outcome o = runprogram(s.dir(), c.args, "");
    EXPECT_EQ(o.status, 64) << c.says;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  }
}

}  // namespace
