// --groups and --long through the built program: the shipped example's
// answer, the JSON's keys and figures, the same object for every -j
// (counted and drawn), long tables read as their wide twins, the sheet's
// faults with their place, and the samples left out named once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// A table of 2n samples over four categories, the first n in group a.
void putdesign(const Scratch& s, int n) {
  std::string head = "c", sheet = "sample,group\n";
  for (int k = 0; k < 2 * n; k++) {
    head += ",s" + std::to_string(k);
    sheet += "s" + std::to_string(k) + (k < n ? ",a\n" : ",b\n");
  }
  std::string table = head + "\n";
  const char* cats[] = {"w", "x", "y", "z"};
  for (int i = 0; i < 4; i++) {
    table += cats[i];
    for (int k = 0; k < 2 * n; k++) {
      table += "," + std::to_string(1 + (k * 7 + i * 5 + k * i) % 13);
    }
    table += "\n";
  }
  s.put("t.csv", table);
  s.put("g.csv", sheet);
}

TEST(GroupsBatchTest, TheShippedExample) {
  Scratch s;
  std::string dir = std::string(MCSPECTRA_SOURCE) + "/examples/";
  Outcome o =
      runprogram(s.dir(),
                 {"-n", "1000", "-s", "1", "-f", dir + "groups_matrix.csv",
                  "--groups", dir + "groups_sheet.csv", "--format", "json"},
                 "");
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v;
  ASSERT_TRUE(JReader::parse(o.out, &v)) << o.out;
  // The new keys right after the spectra; the pooled test's keys as ever.
  std::vector<std::string> keys = v.keys();
  ASSERT_GE(keys.size(), 6u);
  EXPECT_EQ(keys[1], "spectra");
  EXPECT_EQ(keys[2], "design");
  EXPECT_EQ(keys[3], "group_test");
  EXPECT_EQ(keys[4], "heterogeneity");
  EXPECT_EQ(keys[5], "spectra_type");
  const JValue& g = v["group_test"];
  EXPECT_EQ(g["method"].str, "exact");
  EXPECT_EQ(g["statistic"].str, "pooled_chi_square");
  EXPECT_EQ(g["reassignments"].num, 70);  // C(8, 4)
  EXPECT_EQ(g["iterations"].num, 70);
  EXPECT_EQ(g["p_value"].num, g["count"].num / 70);
  EXPECT_EQ(g["smallest_p"].num, 2.0 / 70);
  EXPECT_EQ(g["p_value_plus_one"].kind, JValue::NUL);
  // The group test's statistic is the pooled test's own.
  EXPECT_NEAR(g["observed"].num, v["chi_square"].num, 1e-9);
  const JValue& groups = v["design"]["groups"];
  ASSERT_EQ(groups.arr.size(), 2u);
  EXPECT_EQ(groups.arr[0]["name"].str, "control");
  EXPECT_EQ(groups.arr[0]["samples"].arr.size(), 4u);
  EXPECT_EQ(groups.arr[0]["mutants"].num, 422);
  EXPECT_EQ(groups.arr[1]["mutants"].num, 543);

  Outcome t =
      runprogram(s.dir(),
                 {"-n", "1000", "-s", "1", "-f", dir + "groups_matrix.csv",
                  "--groups", dir + "groups_sheet.csv"},
                 "");
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("The probability that the groups' spectra are the "
                       "same, with samples as the units, is: 0.057143"),
            std::string::npos)
      << t.out;
  EXPECT_NE(t.out.find("4 of the 70 reassignments"), std::string::npos);
  // Today's pooled answer follows, as it would without --groups.
  EXPECT_NE(t.out.find("The probability that the two spectra are the same"),
            std::string::npos);
}

TEST(GroupsBatchTest, EveryCountOfWorkersGivesTheSameObject) {
  // 5 against 5 counted (252), 13 against 13 drawn (10400600, over 10^7).
  for (int n : {5, 13}) {
    std::string want;
    for (const char* j : {"1", "4", "7"}) {
      Scratch s;
      putdesign(s, n);
      // With --categories: the max-T over the reassignments too.
      Outcome o =
          runprogram(s.dir(),
                     {"-n", "2000", "-s", "17", "-j", j, "-f", "t.csv",
                      "--groups", "g.csv", "--categories", "--format", "json"},
                     "");
      ASSERT_EQ(o.status, 0) << o.err;
      JValue v;
      ASSERT_TRUE(JReader::parse(o.out, &v)) << o.out;
      EXPECT_EQ(v["group_test"]["method"].str,
                n == 5 ? "exact" : "monte_carlo");
      if (n == 13) {
        EXPECT_EQ(v["group_test"]["reassignments"].num, 10400600);
        EXPECT_EQ(v["group_test"]["iterations"].num, 2000);
      }
      std::string got = untimed(o.out);
      if (want.empty()) want = got;
      EXPECT_EQ(got, want) << "n " << n << " -j " << j;
    }
  }
}

TEST(GroupsBatchTest, EachGroupsHeterogeneityIsItsSamplesOwnRun) {
  // A group's heterogeneity is the Monte Carlo of its samples against
  // each other from the seed groupseed(run's seed, g): the same count as a
  // plain run of those samples' columns with that seed (1 + 1000003 for
  // the first group, 1 + 2 * 1000003 for the second).
  Scratch s;
  std::string dir = std::string(MCSPECTRA_SOURCE) + "/examples/";
  Outcome o = runprogram(
      s.dir(),
      {"-n", "3000", "-s", "1", "-j", "3", "-f", dir + "groups_matrix.csv",
       "--groups", dir + "groups_sheet.csv", "--format", "json"},
      "");
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v;
  ASSERT_TRUE(JReader::parse(o.out, &v)) << o.out;
  const JValue& h = v["heterogeneity"];
  ASSERT_EQ(h.arr.size(), 2u);
  const char* columns[] = {"m1,m2,m3,m4", "t1,t2,t3,t4"};
  const char* seeds[] = {"1000004", "2000007"};
  for (int g = 0; g < 2; g++) {
    Outcome p = runprogram(
        s.dir(),
        {"-n", "3000", "-s", seeds[g], "-f", dir + "groups_matrix.csv",
         "--columns", columns[g], "--format", "json"},
        "");
    ASSERT_EQ(p.status, 0) << p.err;
    JValue w;
    ASSERT_TRUE(JReader::parse(p.out, &w)) << p.out;
    EXPECT_EQ(h.arr[g]["count"].num, w["count"].num) << g;
    EXPECT_EQ(h.arr[g]["chi_square"].num, w["chi_square"].num) << g;
    EXPECT_EQ(h.arr[g]["p_value"].num, w["count"].num / 3000) << g;
    EXPECT_EQ(h.arr[g]["samples"].num, 4);
    EXPECT_GT(h.arr[g]["dispersion"].num, -0.05);
  }
}

TEST(GroupsBatchTest, SamplesThatDifferWithinAGroupWarnOfThePooledP) {
  // Group a's samples split the mutants between categories w and x in
  // opposite ways (a jackpot in each); group b's agree. Only a's
  // heterogeneity is small, and the pooled p value is shown beside the
  // group test with its warning; without such a group, no warning.
  for (bool jackpot : {true, false}) {
    Scratch s;
    s.put("g.csv", "sample,group\na1,a\na2,a\na3,a\nb1,b\nb2,b\nb3,b\n");
    s.put("t.csv", jackpot ? "c,a1,a2,a3,b1,b2,b3\nw,40,2,20,10,11,9\n"
                             "x,2,40,20,10,9,11\ny,5,5,5,10,10,10\n"
                           : "c,a1,a2,a3,b1,b2,b3\nw,20,21,19,10,11,9\n"
                             "x,20,19,21,10,9,11\ny,5,5,5,10,10,10\n");
    Outcome o = runprogram(s.dir(),
                           {"-n", "2000", "-s", "5", "-f", "t.csv", "--groups",
                            "g.csv", "--format", "json"},
                           "");
    ASSERT_EQ(o.status, 0) << o.err;
    JValue v;
    ASSERT_TRUE(JReader::parse(o.out, &v)) << o.out;
    const JValue& h = v["heterogeneity"];
    ASSERT_EQ(h.arr.size(), 2u);
    EXPECT_EQ(h.arr[0]["p_value"].num <= 0.05, jackpot);
    EXPECT_GT(h.arr[1]["p_value"].num, 0.05);
    EXPECT_EQ(h.arr[0]["dispersion"].num > 0.1, jackpot);
    Outcome t = runprogram(
        s.dir(), {"-n", "2000", "-s", "5", "-f", "t.csv", "--groups", "g.csv"},
        "");
    ASSERT_EQ(t.status, 0) << t.err;
    char line[160];
    std::snprintf(line, sizeof line,
                  "The samples within a group differ (p <= 0.05): the "
                  "pooled test's p value, %f, treats every mutation as "
                  "independent and is too small",
                  v["p_value"].num);
    EXPECT_EQ(t.out.find(line) != std::string::npos, jackpot) << t.out;
    EXPECT_NE(t.out.find("Heterogeneity within groups"), std::string::npos);
  }
}

TEST(GroupsBatchTest, CategoriesWithSamplesAsTheUnits) {
  // The shipped example with --categories: each category's shares of the
  // groups' mutants, and its max-T over the 70 reassignments, alike in
  // JSON (on 1 and 5 workers) and TSV; the text has the columns.
  Scratch s;
  std::string dir = std::string(MCSPECTRA_SOURCE) + "/examples/";
  std::vector<std::string> args = {"-n",          "1000",
                                   "-s",          "1",
                                   "-f",          dir + "groups_matrix.csv",
                                   "--groups",    dir + "groups_sheet.csv",
                                   "--categories"};
  std::string want;
  JValue v;
  for (const char* j : {"1", "5"}) {
    std::vector<std::string> a = args;
    for (const char* more : {"-j", j, "--format", "json"}) a.push_back(more);
    Outcome o = runprogram(s.dir(), a, "");
    ASSERT_EQ(o.status, 0) << o.err;
    if (want.empty()) want = untimed(o.out);
    EXPECT_EQ(untimed(o.out), want) << j;
    ASSERT_TRUE(JReader::parse(o.out, &v)) << o.out;
  }
  const JValue& cats = v["categories"];
  ASSERT_EQ(cats.arr.size(), 6u);
  double sum[2] = {0, 0};
  double least = 1;
  for (const JValue& c : cats.arr) {
    ASSERT_EQ(c["shares"].arr.size(), 2u);
    for (int g = 0; g < 2; g++) {
      EXPECT_DOUBLE_EQ(
          c["shares"].arr[g].num,
          c["counts"].arr[g].num / v["design"]["groups"].arr[g]["mutants"].num);
      sum[g] += c["shares"].arr[g].num;
    }
    double p = c["p_group_maxt"].num * 70;
    EXPECT_NEAR(p, std::round(p), 1e-9) << c["label"].str;
    // The observed assignment and its mirror always reach the observed
    // statistic: never below the smallest p the design can give.
    least = std::min(least, c["p_group_maxt"].num);
  }
  EXPECT_NEAR(sum[0], 1, 1e-12);
  EXPECT_NEAR(sum[1], 1, 1e-12);
  EXPECT_GE(least, v["group_test"]["smallest_p"].num);

  std::vector<std::string> a = args;
  a.push_back("--format");
  a.push_back("tsv");
  Outcome t = runprogram(s.dir(), a, "");
  ASSERT_EQ(t.status, 0) << t.err;
  std::string head = t.out.substr(0, t.out.find('\n'));
  EXPECT_NE(head.find("\tshare_control\tshare_treated\tp_group_maxt"),
            std::string::npos)
      << head;
  // C>A's line ends in its shares and p as JSON has them.
  size_t at = t.out.find("\nC>A\t");
  ASSERT_NE(at, std::string::npos);
  std::string line = t.out.substr(at + 1, t.out.find('\n', at + 1) - at - 1);
  std::string tail = line.substr(line.rfind('\t') + 1);
  EXPECT_EQ(std::stod(tail), cats.arr[0]["p_group_maxt"].num);

  Outcome x = runprogram(s.dir(), args, "");
  ASSERT_EQ(x.status, 0) << x.err;
  EXPECT_NE(x.out.find("share1  share2  group max-T"), std::string::npos)
      << x.out;
}

TEST(GroupsBatchTest, ALongTableIsItsWideTwin) {
  Scratch s;
  s.put("w.csv", "c,a,b,d\nx,12,4,5\ny,3,6,1\nz,0,3,9\nv,8,10,2\n");
  // The same counts a pair a line, in another order, zeros left out.
  s.put("l.csv",
        "count,category,sample\n12,x,a\n4,x,b\n3,y,a\n6,y,b\n1,y,d\n3,z,b\n"
        "9,z,d\n8,v,a\n10,v,b\n2,v,d\n5,x,d\n");
  s.put("g.csv", "sample,group,stratum\na,g1,p\nb,g2,p\nd,g1,q\n");
  for (bool grouped : {false, true}) {
    std::vector<std::string> wide = {"-n", "500",   "-s",       "3",
                                     "-f", "w.csv", "--format", "json"};
    std::vector<std::string> lng = {"-n",    "500",    "-s",       "3",   "-f",
                                    "l.csv", "--long", "--format", "json"};
    if (grouped) {
      for (auto* a : {&wide, &lng}) {
        a->push_back("--groups");
        a->push_back("g.csv");
      }
    }
    Outcome ow = runprogram(s.dir(), wide, ""),
            ol = runprogram(s.dir(), lng, "");
    ASSERT_EQ(ow.status, 0) << ow.err;
    ASSERT_EQ(ol.status, 0) << ol.err;
    // All but the file's name.
    std::string a = untimed(ow.out), b = untimed(ol.out);
    EXPECT_EQ(a.substr(a.find(',')), b.substr(b.find(','))) << grouped;
  }
}

TEST(GroupsBatchTest, FaultsOfTheSheetAndTheLongTableHaveTheirPlace) {
  const struct {
    const char* table;
    const char* sheet;
    bool islong;
    const char* message;  // the whole line on standard error
  } cases[] = {
      {"c,a,b\nx,1,2\ny,3,4\n", "sample,group\na,g\nq,h\n", false,
       "mcspectra: g.csv:3:1: the sample \"q\" is no count column of the "
       "table\n"},
      {"c,a,b\nx,1,2\ny,3,4\n", "sample,group\na,g\nb,g\n", false,
       "mcspectra: g.csv:3:2: the sample sheet names one group: two or more "
       "are compared\n"},
      {"c,a,b\nx,1,0\ny,3,0\n", "sample,group\na,g\nb,h\n", false,
       "mcspectra: g.csv:3:2: the group \"h\" holds no mutants\n"},
      {"sample,category,count\na,x,1\nb,x,2\na,x,3\n", "sample,group\n", true,
       "mcspectra: t.csv:4:1: the sample \"a\" and the category \"x\" are "
       "given twice (lines 2 and 4)\n"},
  };
  for (const auto& c : cases) {
    Scratch s;
    s.put("t.csv", c.table);
    s.put("g.csv", c.sheet);
    std::vector<std::string> args = {"-n",    "10",       "-f",
                                     "t.csv", "--groups", "g.csv"};
    if (c.islong) args.push_back("--long");
    Outcome o = runprogram(s.dir(), args, "");
    EXPECT_EQ(o.status, 65) << c.message;
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(o.out, "");
  }
}

TEST(GroupsBatchTest, SamplesNotInTheSheetAreNamedOnce) {
  Scratch s;
  s.put("t.csv", "c,a,b,extra,d\nx,12,4,7,5\ny,3,6,7,1\nz,1,3,7,9\n");
  s.put("g.csv", "sample,group\na,g1\nb,g2\nd,g2\n");
  Outcome o = runprogram(s.dir(),
                         {"-n", "10", "-s", "1", "-f", "t.csv", "--groups",
                          "g.csv", "--format", "json"},
                         "");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err,
            "mcspectra: t.csv: left out 1 sample not in the sample sheet: "
            "extra\n");
  JValue v;
  ASSERT_TRUE(JReader::parse(o.out, &v));
  EXPECT_EQ(v["mutants"].arr[0].num, 16);       // a
  EXPECT_EQ(v["mutants"].arr[1].num, 13 + 15);  // b and d
  // Without -n, a usage error.
  Outcome u = runprogram(s.dir(), {"-f", "t.csv", "--groups", "g.csv"}, "");
  EXPECT_EQ(u.status, 64);
}

}  // namespace
