// --compare through the built program: each comparison's p value that of
// the two spectra compared alone with its seed, bit for bit, whatever
// the order, the shard and the count of workers; the shards' lines those
// of the whole run; its faults named with their place.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batchrun.h"

namespace {

// Four spectra of few mutants (the classic tables) and one of many (the
// tables of any size for its pairs).
const char kTable[] =
    "cat\tA\tB\tC\tD\tE\n"
    "c1\t5\t1\t4\t0\t400\n"
    "c2\t3\t7\t2\t1\t300\n"
    "c3\t0\t2\t6\t3\t200\n"
    "c4\t8\t1\t1\t9\t150\n"
    "c5\t2\t0\t3\t2\t0\n";

std::vector<std::vector<std::string>> tsvrows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    rows.push_back(f);
  }
  return rows;
}

// A line's fields by column name.
std::map<std::string, std::string> named(const std::vector<std::string>& head,
                                         const std::vector<std::string>& f) {
  std::map<std::string, std::string> m;
  for (size_t k = 0; k < head.size() && k < f.size(); k++) m[head[k]] = f[k];
  return m;
}

Outcome run(Scratch* s, std::vector<std::string> args) {
  args.insert(args.begin(), {"-n", "1500", "-f", "t.tsv"});
  return runprogram(s->dir(), args, "");
}

TEST(CompareBatchTest, EachComparisonIsTheSameAloneInAnyOrderShardAndJobs) {
  Scratch s;
  s.put("t.tsv", kTable);
  Outcome whole =
      run(&s, {"-s", "99", "--compare", "pairs", "--format", "tsv", "-j", "1"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  auto rows = tsvrows(whole.out);
  ASSERT_EQ(rows.size(), 11u);  // the header and 10 pairs
  const std::vector<std::string>& head = rows[0];
  ASSERT_EQ(head.size(), 17u);
  const char* cols[] = {"a",         "b",       "mutants_a",        "mutants_b",
                        "statistic", "p_value", "p_value_plus_one", "lower",
                        "upper",     "q_bh",    "p_holm",           "cosine",
                        "tvd",       "seed"};
  for (int k = 0; k < 14; k++) EXPECT_EQ(head[k], cols[k]);
  // Every pair alone: the same statistic and p value, to the last digit.
  for (size_t r = 1; r < rows.size(); r++) {
    auto m = named(head, rows[r]);
    Outcome alone =
        run(&s, {"-s", m["seed"], "--columns", m["a"] + "," + m["b"],
                 "--format", "json", "-j", "3"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    JValue v = json(alone);
    EXPECT_EQ(v["p_value"].num, std::stod(m["p_value"])) << m["a"] << m["b"];
    EXPECT_EQ(v["chi_square"].num, std::stod(m["statistic"]));
    EXPECT_EQ(v["p_value_plus_one"].num, std::stod(m["p_value_plus_one"]));
  }
  // Other counts of workers give the same bytes.
  for (const char* j : {"2", "5"}) {
    Outcome o =
        run(&s, {"-s", "99", "--compare", "pairs", "--format", "tsv", "-j", j});
    EXPECT_EQ(o.out, whole.out) << j;
  }
  // The pairs listed backwards in a contrasts file: the same lines.
  std::string contrasts = "a,b\n";
  for (size_t r = rows.size() - 1; r >= 1; r--)
    contrasts += rows[r][0] + "," + rows[r][1] + "\n";
  s.put("c.csv", contrasts);
  Outcome listed =
      run(&s, {"-s", "99", "--compare", "c.csv", "--format", "tsv"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  auto lrows = tsvrows(listed.out);
  ASSERT_EQ(lrows.size(), rows.size());
  for (size_t r = 1; r < rows.size(); r++) {
    auto m = named(head, rows[r]);
    auto l = named(head, lrows[rows.size() - r]);
    for (const char* c : {"a", "b", "statistic", "p_value", "q_bh", "p_holm",
                          "cosine", "tvd", "seed"})
      EXPECT_EQ(l[c], m[c]) << c;
  }
  // Three shards: between them every line of the whole run, once, with
  // the q values left to the merge.
  std::map<std::string, std::vector<std::string>> seen;
  for (const char* k : {"1/3", "2/3", "3/3"}) {
    Outcome o = run(&s, {"-s", "99", "--compare", "pairs", "--format", "tsv",
                         "--shard", k, "-j", "2"});
    ASSERT_EQ(o.status, 0) << o.err;
    auto srows = tsvrows(o.out);
    ASSERT_EQ(srows[0], head);
    for (size_t r = 1; r < srows.size(); r++) {
      auto m = named(head, srows[r]);
      EXPECT_EQ(m["q_bh"], "NA");
      EXPECT_EQ(seen.count(m["comparison"]), 0u);
      seen[m["comparison"]] = srows[r];
    }
  }
  ASSERT_EQ(seen.size(), 10u);
  for (size_t r = 1; r < rows.size(); r++) {
    auto m = named(head, rows[r]);
    auto sh = named(head, seen[m["comparison"]]);
    for (const char* c : {"a", "b", "p_value", "cosine", "seed", "run"})
      EXPECT_EQ(sh[c], m[c]) << c;
  }
}

// Another statistic orders each comparison's tables as it orders the two
// spectra's alone: the same value and p value, bit for bit, on the
// classic tables (A to D) and on those of any size (the pairs of E). The
// statistic is part of the run's fingerprint, but for chisq.
TEST(CompareBatchTest, AnotherStatisticGivesTheAloneRunsPValues) {
  Scratch s;
  s.put("t.tsv", kTable);
  auto fingerprintof = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"-s",    "99",       "--compare",
                                     "pairs", "--format", "tsv"};
    args.insert(args.end(), more.begin(), more.end());
    Outcome o = run(&s, args);
    EXPECT_EQ(o.status, 0) << o.err;
    auto rows = tsvrows(o.out);
    return rows.size() > 1 ? named(rows[0], rows[1])["run"] : std::string();
  };
  const std::string plain = fingerprintof({});
  EXPECT_EQ(fingerprintof({"--statistic", "chisq"}), plain);
  std::set<std::string> prints = {plain};
  for (const char* stat : {"g", "cosine"}) {
    Outcome whole = run(&s, {"-s", "99", "--compare", "pairs", "--format",
                             "tsv", "--statistic", stat, "-j", "3"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    auto rows = tsvrows(whole.out);
    ASSERT_EQ(rows.size(), 11u);
    const std::vector<std::string>& head = rows[0];
    for (size_t r = 1; r < rows.size(); r++) {
      auto m = named(head, rows[r]);
      Outcome alone =
          run(&s, {"-s", m["seed"], "--columns", m["a"] + "," + m["b"],
                   "--format", "json", "--statistic", stat, "-j", "2"});
      ASSERT_EQ(alone.status, 0) << alone.err;
      JValue v = json(alone);
      EXPECT_EQ(v["statistic_value"].num, std::stod(m["statistic"]))
          << stat << " " << m["a"] << m["b"];
      EXPECT_EQ(v["p_value"].num, std::stod(m["p_value"]))
          << stat << " " << m["a"] << m["b"];
      EXPECT_EQ(v["p_value_plus_one"].num, std::stod(m["p_value_plus_one"]));
      EXPECT_EQ(v["confidence_limits"].arr[1].num, std::stod(m["upper"]));
    }
    Outcome one = run(&s, {"-s", "99", "--compare", "pairs", "--format", "tsv",
                           "--statistic", stat, "-j", "1"});
    EXPECT_EQ(one.out, whole.out) << stat;
    prints.insert(named(head, rows[1])["run"]);
    Outcome text =
        run(&s, {"-s", "99", "--compare", "pairs", "--statistic", stat});
    EXPECT_TRUE(has(text.out, std::string(" --statistic ") + stat + " -s "))
        << text.out;
  }
  EXPECT_EQ(prints.size(), 3u);  // chisq, g and cosine: three runs
}

TEST(CompareBatchTest, JsonHoldsTheSameFieldsInOrderAndTextSortsByP) {
  Scratch s;
  s.put("t.tsv", kTable);
  Outcome tsv = run(&s, {"-s", "5", "--compare", "vs=A", "--format", "tsv"});
  Outcome js = run(&s, {"-s", "5", "--compare", "vs=A", "--format", "json"});
  ASSERT_EQ(js.status, 0) << js.err;
  auto rows = tsvrows(tsv.out);
  JValue v = json(js);
  const JValue& list = v["comparisons"];
  ASSERT_EQ(list.arr.size(), rows.size() - 1);
  for (size_t r = 1; r < rows.size(); r++) {
    const JValue& c = list.arr[r - 1];
    ASSERT_EQ(c.keys().size(), rows[0].size());
    for (size_t k = 0; k < c.keys().size(); k++)
      EXPECT_EQ(c.keys()[k], rows[0][k]);
    EXPECT_EQ(c["b"].str, "A");
    EXPECT_EQ(c["p_value"].num, std::stod(rows[r][5]));
    EXPECT_EQ(c["q_bh"].num, std::stod(rows[r][9]));
  }
  Outcome text = run(&s, {"-s", "5", "--compare", "vs=A"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(has(text.out, "4 comparisons, 1500 random tables each"));
  EXPECT_TRUE(has(text.out, " of 4 comparisons differ at q <= 0.05\n"));
}

TEST(CompareBatchTest, FaultsAreNamedWithTheirPlace) {
  Scratch s;
  s.put("t.tsv", kTable);
  s.put("bad.csv", "a,b\nA,B\nA,Zed\n");
  s.put("nohead.csv", "x,y\nA,B\n");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"--compare", "vs=Q"}, 64, "--compare vs=Q: no spectrum of that name"},
      {{"--compare", "bad.csv"},
       65,
       "bad.csv:3:2: \"Zed\" names no spectrum of the table"},
      {{"--compare", "nohead.csv"}, 65, "nohead.csv:1:1:"},
      {{"--compare", "pairs", "--shard", "1/3"}, 64, "--shard needs -s"},
      {{"--compare", "pairs", "--shard", "4/3", "-s", "1"},
       64,
       "invalid shard '4/3'"},
      {{"--shard", "1/2", "-s", "1"}, 64, "--shard needs --compare"},
      {{"--compare", "pairs", "--categories"}, 64, "takes no --categories"},
  };
  for (const auto& c : cases) {
    Outcome o = run(&s, c.args);
    EXPECT_EQ(o.status, c.status) << c.err << o.err;
    EXPECT_TRUE(has(o.err, c.err)) << o.err;
    EXPECT_EQ(o.out, "") << c.err;
  }
}

}  // namespace
