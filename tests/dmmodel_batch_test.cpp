// --model dm through the built program: the model's member of the JSON
// object and its lines of text, the rest of the object as it is without
// the model, the same object for every -j, and its usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
  EXPECT_EQ(m["categories_fitted"].num, 6);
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
  // Each group's C(alpha) test of the multinomial, beside the
  // heterogeneity and in the model's groups.
  for (size_t g = 0; g < 2; g++) {
    const JValue& h = v["heterogeneity"].arr[g]["calpha"];
    ASSERT_EQ(h.kind, JValue::OBJ);
    EXPECT_EQ(m["groups"].arr[g]["calpha"]["p_value"].num, h["p_value"].num);
    EXPECT_NEAR(h["p_value"].num, 0.5 * std::erfc(h["z"].num / std::sqrt(2.0)),
                1e-12);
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
        "; the multinomial's C(alpha) p = ", ", C(alpha) p = ",
        "The probability that the two spectra are the same"})
    EXPECT_NE(t.out.find(line), std::string::npos) << line << "\n" << t.out;
}

// The categories by the model (--categories): in JSON, TSV and text. The
// shipped example's groups are at (or next to) the multinomial limit,
// where each z is that of two proportions from the pooled counts alone,
// (c1 / N1 - c2 / N2) / sqrt(p1 (1 - p1) / N1 + p2 (1 - p2) / N2).
TEST(ModelBatchTest, TheCategoriesByTheModel) {
  Scratch s;
  Outcome o = runprogram(s.dir(),
                         shipped({"-n", "199", "--model", "dm", "--categories",
                                  "--format", "json"}),
                         "");
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v;
  ASSERT_TRUE(JReader::parse(o.out, &v)) << o.out;
  const JValue& cats = v["categories"];
  const JValue& mc = v["model"]["categories"];
  ASSERT_EQ(mc.arr.size(), 6u);
  ASSERT_EQ(cats.arr.size(), 6u);
  double N[2] = {0, 0};
  for (const JValue& c : cats.arr)
    for (int g = 0; g < 2; g++) N[g] += c["counts"].arr[g].num;
  for (size_t i = 0; i < 6; i++) {
    const JValue& m = mc.arr[i];
    EXPECT_EQ(m["label"].str, cats.arr[i]["label"].str);
    double p1 = cats.arr[i]["counts"].arr[0].num / N[0];
    double p2 = cats.arr[i]["counts"].arr[1].num / N[1];
    double z =
        (p1 - p2) / std::sqrt(p1 * (1 - p1) / N[0] + p2 * (1 - p2) / N[1]);
    EXPECT_NEAR(m["z"].arr[0].num, z, 1e-4) << i;
    EXPECT_NEAR(m["z"].arr[1].num, -z, 1e-4) << i;
    EXPECT_NEAR(m["shares"].arr[0].num, p1, 1e-6);
    EXPECT_NEAR(m["statistic"].num, std::fabs(z), 1e-4);
    EXPECT_EQ(m["p_maxt"].num, (m["count"].num + 1) / 200);
    for (const JValue& other : mc.arr)
      if (other["statistic"].num > m["statistic"].num) {
        EXPECT_LE(other["count"].num, m["count"].num);
      }
  }
  // The TSV's columns hold the same figures.
  Outcome t = runprogram(s.dir(),
                         shipped({"-n", "199", "--model", "dm", "--categories",
                                  "--format", "tsv"}),
                         "");
  ASSERT_EQ(t.status, 0) << t.err;
  std::vector<std::vector<std::string>> rows;
  size_t at = 0;
  while (at < t.out.size()) {
    size_t end = t.out.find('\n', at);
    std::string line = t.out.substr(at, end - at);
    std::vector<std::string> f;
    size_t a = 0;
    for (size_t b; (b = line.find('\t', a)) != std::string::npos; a = b + 1)
      f.push_back(line.substr(a, b - a));
    f.push_back(line.substr(a));
    rows.push_back(f);
    at = end == std::string::npos ? t.out.size() : end + 1;
  }
  ASSERT_EQ(rows.size(), 7u);
  const std::vector<std::string>& head = rows[0];
  ASSERT_GE(head.size(), 5u);
  EXPECT_EQ(head.back(), "p_model_maxt");
  EXPECT_EQ(head[head.size() - 3], "model_z_control");
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(rows[i + 1][0], mc.arr[i]["label"].str);
    EXPECT_NEAR(std::stod(rows[i + 1].back()), mc.arr[i]["p_maxt"].num, 1e-15);
    EXPECT_NEAR(std::stod(rows[i + 1][head.size() - 3]),
                mc.arr[i]["z"].arr[0].num, 1e-12);
  }
  Outcome x = runprogram(
      s.dir(), shipped({"-n", "199", "--model", "dm", "--categories"}), "");
  ASSERT_EQ(x.status, 0) << x.err;
  EXPECT_NE(x.out.find("Categories by the model, largest z first (6 of 6)"),
            std::string::npos)
      << x.out;
}

// The report of a run with the model: its section, the model's fitted
// shares as the JSON gives them, and the command that repeats the run.
TEST(ModelBatchTest, TheReportShowsTheFit) {
  Scratch s;
  std::string page = s.dir() + "/r.html";
  Outcome o = runprogram(s.dir(),
                         shipped({"-n", "99", "--model", "dm", "--categories",
                                  "--report", page, "--format", "json"}),
                         "");
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v;
  ASSERT_TRUE(JReader::parse(o.out, &v)) << o.out;
  std::ifstream in(page, std::ios::binary);
  std::string html((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  ASSERT_NE(html.find("<section id=\"model\""), std::string::npos);
  EXPECT_NE(html.find(" --groups "), std::string::npos);
  EXPECT_NE(html.find(" --model dm"), std::string::npos);
  std::string p = "By the Dirichlet-multinomial model, p = 0.01</p>";
  EXPECT_EQ(v["model"]["count"].num, 0);  // so 1 / 100
  EXPECT_NE(html.find(p), std::string::npos);
  // The first group's first bar (the chart's order is the file's for these
  // six classes) at its fitted share times the chart's scale.
  size_t at = html.find("id=\"modelchart\"");
  ASSERT_NE(at, std::string::npos);
  size_t sc = html.find("data-scale=\"", at) + 12;
  double scale = std::strtod(html.c_str() + sc, nullptr);
  size_t bars = html.find("class=\"modelbars\" data-group=\"0\"", at);
  ASSERT_NE(bars, std::string::npos);
  size_t vpos = html.find('v', html.find(" d=\"M", bars));
  double h = std::strtod(html.c_str() + vpos + 1, nullptr);
  double share = v["model"]["categories"].arr[0]["shares"].arr[0].num;
  EXPECT_NEAR(h, -share * scale, 1e-3);
}

TEST(ModelBatchTest, EveryCountOfWorkersGivesTheSameObject) {
  std::string want;
  for (const char* j : {"1", "4", "7"}) {
    Scratch s;
    Outcome o = runprogram(s.dir(),
                           shipped({"-n", "300", "-j", j, "--model", "dm",
                                    "--categories", "--format", "json"}),
                           "");
    ASSERT_EQ(o.status, 0) << o.err;
    std::string got = untimed(o.out);
    if (want.empty()) want = got;
    EXPECT_EQ(got, want) << "-j " << j;
  }
}

// The shipped matrix as a long table (a line a sample and category) gives
// the same model, to the last digit.
TEST(ModelBatchTest, TheLongTableGivesTheSameModel) {
  Scratch s;
  std::string dir = std::string(MCSPECTRA_SOURCE) + "/examples/";
  const char* samples[] = {"m1", "m2", "m3", "m4", "t1", "t2", "t3", "t4"};
  const char* rows[] = {"C>A,14,22,10,18,41,35,58,30", "C>G,6,9,5,7,8,6,11,9",
                        "C>T,52,41,60,47,45,38,50,70", "T>A,8,5,9,6,10,7,9,12",
                        "T>C,22,17,27,19,20,15,18,26", "T>G,4,6,3,5,6,4,7,8"};
  std::string longt = "sample,category,count\n";
  for (const char* r : rows) {
    std::string line(r);
    std::string cat = line.substr(0, 3);
    size_t at = 4;
    for (const char* sm : samples) {
      size_t end = line.find(',', at);
      longt += std::string(sm) + "," + cat + "," +
               line.substr(at, end == std::string::npos ? end : end - at) +
               "\n";
      at = end == std::string::npos ? line.size() : end + 1;
    }
  }
  s.put("long.csv", longt);
  std::vector<std::string> tail = {"--groups", dir + "groups_sheet.csv",
                                   "--model",  "dm",
                                   "--format", "json"};
  std::vector<std::string> a = {"-s", "1",        "-n",    "99",
                                "-f", "long.csv", "--long"};
  std::vector<std::string> b = {"-s", "1",  "-n",
                                "99", "-f", dir + "groups_matrix.csv"};
  a.insert(a.end(), tail.begin(), tail.end());
  b.insert(b.end(), tail.begin(), tail.end());
  Outcome x = runprogram(s.dir(), a, ""), y = runprogram(s.dir(), b, "");
  ASSERT_EQ(x.status, 0) << x.err;
  ASSERT_EQ(y.status, 0) << y.err;
  auto model = [](const std::string& out) {
    size_t at = out.find(", \"model\": ");
    return at == std::string::npos
               ? std::string()
               : out.substr(at, out.find(", \"spectra_type\"") - at);
  };
  EXPECT_FALSE(model(x.out).empty());
  EXPECT_EQ(model(x.out), model(y.out));
}

// The bootstrap draws at most kDmMaxTables (99999) tables, and says so
// (a design so small that its tables take a few seconds in all).
TEST(ModelBatchTest, TheBootstrapsCap) {
  Scratch s;
  s.put("tiny.csv", "MutationType,a,b,c,d\nC>A,1,0,1,0\nC>G,0,1,0,1\n");
  s.put("sheet.csv", "sample,group\na,x\nb,x\nc,y\nd,y\n");
  std::vector<std::string> args = {
      "-s", "1",        "-n",       "120000",    "-j",      "2",
      "-f", "tiny.csv", "--groups", "sheet.csv", "--model", "dm"};
  Outcome t = runprogram(s.dir(), args, "");
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("The bootstrap draws at most 99999 tables; -n asked "
                       "for 120000."),
            std::string::npos)
      << t.out;
  EXPECT_NE(t.out.find("of 99999 tables drawn under the null"),
            std::string::npos);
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
