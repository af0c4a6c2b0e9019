// --alpha with --compare through the built program: the decisions those
// of Benjamini-Hochberg on the exact p values, the same for every count of
// workers, each comparison's tables the first of its fixed-count run; a
// run cut short says what is undecided; what --alpha is refused with.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batchrun.h"

namespace {

// Five spectra of few mutants: the exact p value of every pair is at hand.
const char kTable[] =
    "cat\tA\tB\tC\tD\tF\n"
    "c1\t5\t1\t4\t0\t9\n"
    "c2\t3\t7\t2\t1\t6\n"
    "c3\t0\t2\t6\t3\t5\n"
    "c4\t8\t1\t1\t9\t7\n"
    "c5\t2\t0\t3\t2\t4\n";

std::vector<std::map<std::string, std::string>> lines(const std::string& tsv) {
  std::vector<std::map<std::string, std::string>> out;
  std::istringstream in(tsv);
  std::vector<std::string> head;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    if (head.empty()) {
      head = f;
      continue;
    }
    std::map<std::string, std::string> m;
    for (size_t k = 0; k < head.size() && k < f.size(); k++) m[head[k]] = f[k];
    out.push_back(m);
  }
  return out;
}

Outcome run(Scratch* s, std::vector<std::string> args) {
  args.insert(args.begin(), {"-f", "t.tsv"});
  return runprogram(s->dir(), args, "");
}

// Benjamini-Hochberg at level alpha on p: the k smallest rejected, k the
// largest with p_(k) <= k alpha / m (written out here, apart from the
// program's).
std::vector<bool> bh(const std::vector<double>& p, double alpha) {
  std::vector<double> sorted = p;
  std::sort(sorted.begin(), sorted.end());
  double cut = -1;
  for (size_t k = sorted.size(); k >= 1; k--) {
    if (sorted[k - 1] <= k * alpha / sorted.size()) {
      cut = sorted[k - 1];
      break;
    }
  }
  std::vector<bool> r;
  for (double x : p) r.push_back(x <= cut);
  return r;
}

TEST(CompareAlphaBatchTest, DecisionsAreBHOfTheExactPValues) {
  Scratch s;
  s.put("t.tsv", kTable);
  // The exact p value of each pair, from the program's --exact on the two
  // spectra alone; BH at 0.05 over the ten rejects four (B-D .0024, A-B
  // .0064, C-D .0113, A-C .0130 against the cut 4 x 0.005 = .02; the
  // fifth, D-F .0441, is above .025).
  Outcome first = run(
      &s, {"-n", "100", "-s", "1", "--compare", "pairs", "--format", "tsv"});
  ASSERT_EQ(first.status, 0) << first.err;
  std::vector<double> exact;
  for (auto& m : lines(first.out)) {
    Outcome e = run(&s, {"-n", "10", "-s", "1", "--columns",
                         m["a"] + "," + m["b"], "--exact", "--format", "json"});
    ASSERT_EQ(e.status, 0) << e.err;
    exact.push_back(json(e)["exact"]["p_value"].num);
  }
  ASSERT_EQ(exact.size(), 10u);
  const std::vector<bool> differ = bh(exact, 0.05);
  ASSERT_EQ(std::count(differ.begin(), differ.end(), true), 4);
  for (const char* seed : {"3", "4", "5"}) {
    std::string bytes;
    for (const char* j : {"1", "2", "5"}) {
      Outcome o = run(&s, {"-n", "1000000", "-s", seed, "--compare", "pairs",
                           "--alpha", "0.05", "--format", "tsv", "-j", j});
      ASSERT_EQ(o.status, 0) << o.err;
      if (bytes.empty()) bytes = o.out;
      EXPECT_EQ(o.out, bytes) << "seed " << seed << " -j " << j;
    }
    auto got = lines(bytes);
    ASSERT_EQ(got.size(), 10u);
    for (size_t k = 0; k < got.size(); k++) {
      auto& m = got[k];
      const std::string pair = m["a"] + "," + m["b"];
      EXPECT_EQ(m["decision"], differ[k] ? "differ" : "not_differ")
          << seed << " " << pair << " exact " << exact[k];
      // Its p value is that of its first `tables` tables run alone.
      Outcome alone = run(&s, {"-n", m["tables"], "-s", m["seed"], "--columns",
                               pair, "--format", "json"});
      ASSERT_EQ(alone.status, 0) << alone.err;
      EXPECT_EQ(json(alone)["p_value"].num, std::stod(m["p_value"]))
          << seed << " " << pair;
      EXPECT_LT(std::stoll(m["tables"]), 1000000) << seed << " " << pair;
    }
  }
}

// Past 1000 mutants the tables of any size: A-B (about 1040 mutants in 60
// rows, p near 0.01) by the shuffle, whose arrangement each batch carries
// to the next, A-C and B-C (2460 more in C) by Patefield's draws, which
// carry only the generator (the samplers as widechoose() picks them: the
// shuffle while total <= 20 (rows - 1) + 32). Each comparison's p value is
// still that of its first tables.
TEST(CompareAlphaBatchTest, TheTablesOfAnySizeAreTheFirstOfTheirRun) {
  std::string table = "cat\tA\tB\tC\n";
  for (int i = 0; i < 60; i++) {
    const int a = i * 7 % 13 + 3, d = (i * 11 % 7 - 3) * 13;
    const int b = std::max(0, a + (d >= 0 ? d / 6 : -((-d + 5) / 6)));
    table += "c" + std::to_string(i) + "\t" + std::to_string(a) + "\t" +
             std::to_string(b) + "\t" + std::to_string(40 + i % 3) + "\n";
  }
  Scratch s;
  s.put("t.tsv", table);
  Outcome o = run(&s, {"-n", "100000", "-s", "8", "--compare", "pairs",
                       "--alpha", "0.05", "--format", "tsv", "-j", "3"});
  ASSERT_EQ(o.status, 0) << o.err;
  auto got = lines(o.out);
  ASSERT_EQ(got.size(), 3u);
  for (auto& m : got) {
    const std::string pair = m["a"] + "," + m["b"];
    EXPECT_GT(std::stoll(m["mutants_a"]) + std::stoll(m["mutants_b"]), 1000);
    // Each draws more than one batch, so that something is carried, and
    // A-B and A-C count some of them.
    EXPECT_GT(std::stoll(m["tables"]), 100) << pair;
    if (pair != "B,C") {
      EXPECT_GT(std::stod(m["p_value"]), 0) << pair;
    }
    Outcome alone = run(&s, {"-n", m["tables"], "-s", m["seed"], "--columns",
                             pair, "--format", "json"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(json(alone)["p_value"].num, std::stod(m["p_value"])) << pair;
  }
}

TEST(CompareAlphaBatchTest, ARunCutShortSaysWhatIsUndecided) {
  Scratch s;
  s.put("t.tsv", kTable);
  std::vector<std::string> args = {"-n",        "300",   "-s",      "3",
                                   "--compare", "pairs", "--alpha", "0.05"};
  std::vector<std::string> tsv = args, js = args;
  tsv.insert(tsv.end(), {"--format", "tsv"});
  js.insert(js.end(), {"--format", "json"});
  Outcome t = run(&s, tsv);
  ASSERT_EQ(t.status, 0) << t.err;
  // The new columns come last, after those of a run without --alpha.
  const std::string head = t.out.substr(0, t.out.find('\n'));
  const std::string tail = "\tcomparison\tcomparisons\trun\tdecision\ttables";
  ASSERT_GT(head.size(), tail.size());
  EXPECT_EQ(head.substr(head.size() - tail.size()), tail);
  int64_t n[3] = {0, 0, 0};
  for (auto& m : lines(t.out)) {
    const std::string& d = m["decision"];
    n[d == "differ" ? 0 : d == "not_differ" ? 1 : 2]++;
    if (d == "undecided") {
      EXPECT_EQ(m["tables"], "300");
    }
    EXPECT_LE(std::stoll(m["tables"]), 300);
  }
  EXPECT_GT(n[2], 0);  // A-C (exact .0130, cut .02) needs more than 300
  Outcome j = run(&s, js);
  ASSERT_EQ(j.status, 0) << j.err;
  JValue v = json(j);
  EXPECT_EQ(v["alpha"].num, 0.05);
  EXPECT_EQ(v["risk"].num, 0.001);
  EXPECT_EQ(v["decisions"]["differ"].num, n[0]);
  EXPECT_EQ(v["decisions"]["not_differ"].num, n[1]);
  EXPECT_EQ(v["decisions"]["undecided"].num, n[2]);
  const JValue& first = v["comparisons"].arr[0];
  const std::vector<std::string> keys = first.keys();
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys[keys.size() - 2], "decision");
  EXPECT_EQ(keys.back(), "tables");
  args.insert(args.end(), {"--report", "r.html"});
  Outcome text = run(&s, args);
  ASSERT_EQ(text.status, 0) << text.err;
  std::ifstream page(s.dir() + "/r.html");
  std::string html((std::istreambuf_iterator<char>(page)),
                   std::istreambuf_iterator<char>());
  EXPECT_TRUE(has(html, std::to_string(n[0]) +
                            " of 10 pairs differ at BH level 0.05; " +
                            std::to_string(n[1]) + " do not; " +
                            std::to_string(n[2]) + " undecided"));
  EXPECT_TRUE(has(html, "--alpha 0.050000000000000003 --risk 0.001"));
  EXPECT_TRUE(has(text.out, std::to_string(n[0]) +
                                " of 10 pairs differ at BH level 0.05, " +
                                std::to_string(n[1]) + " do not, " +
                                std::to_string(n[2]) + " undecided\n"))
      << text.out;
}

TEST(CompareAlphaBatchTest, WhatAlphaIsRefusedWith) {
  Scratch s;
  s.put("t.tsv", kTable);
  const struct {
    std::vector<std::string> more;
    const char* err;
  } cases[] = {
      {{"--shard", "1/2", "-s", "1"},
       "--alpha needs the whole run, not a shard"},
      {{"--effect-intervals"}, "--alpha takes no --effect-intervals"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-n",    "100",     "--compare",
                                     "pairs", "--alpha", "0.05"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    Outcome o = run(&s, args);
    EXPECT_EQ(o.status, 64) << o.err;
    EXPECT_TRUE(has(o.err, c.err)) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
