// --compare through the built program: each comparison's p value that of
// the two spectra compared alone with its seed, bit for bit, whatever
// the order, the shard and the count of workers; the shards' lines those
// of the whole run; its faults named with their place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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

// The exact p value of a two-column table by listing every table of its
// margins: each first column x (0 <= x_i <= r_i, summing to n1) weighted
// by prod C(r_i, x_i) / C(N, n1), counted when its chi-square is at least
// the observed one less 1e-9 of it.
double enumeratedexact(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> r;
  int n1 = 0, n2 = 0;
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i] + b[i] == 0) continue;
    r.push_back(a[i] + b[i]);
    n1 += a[i];
    n2 += b[i];
  }
  const double n = n1 + n2;
  auto chisq = [&](const std::vector<int>& x) {
    double s = 0;
    for (size_t i = 0; i < r.size(); i++) {
      double e1 = r[i] * n1 / n, e2 = r[i] * n2 / n;
      s += (x[i] - e1) * (x[i] - e1) / e1 +
           (r[i] - x[i] - e2) * (r[i] - x[i] - e2) / e2;
    }
    return s;
  };
  auto logchoose = [](int m, int k) {
    return std::lgamma(m + 1.0) - std::lgamma(k + 1.0) -
           std::lgamma(m - k + 1.0);
  };
  std::vector<int> obs;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] + b[i] > 0) obs.push_back(a[i]);
  const double x2 = chisq(obs);
  double p = 0;
  std::vector<int> x(r.size(), 0);
  // Depth-first over the rows, the last row taking what is left.
  std::function<void(size_t, int)> walk = [&](size_t i, int left) {
    if (i + 1 == r.size()) {
      if (left > r[i]) return;
      x[i] = left;
      if (chisq(x) >= x2 - 1e-9 * x2) {
        double w = -logchoose(n1 + n2, n1);
        for (size_t k = 0; k < r.size(); k++) w += logchoose(r[k], x[k]);
        p += std::exp(w);
      }
      return;
    }
    for (int v = 0; v <= r[i] && v <= left; v++)
      x[i] = v, walk(i + 1, left - v);
  };
  walk(0, n1);
  return p;
}

TEST(CompareBatchTest, EachExactPIsTheListedOnesAndTheQValuesAreOverIt) {
  // Three spectra of few mutants, and W of more than 1000 (no exact p for
  // its pairs: their q values take the Monte Carlo's).
  Scratch s;
  s.put("e.tsv",
        "cat\tA\tB\tC\tW\n"
        "c1\t3\t1\t2\t500\n"
        "c2\t0\t4\t1\t400\n"
        "c3\t2\t2\t5\t200\n"
        "c4\t1\t0\t0\t30\n");
  const std::map<std::string, std::vector<int>> counts = {
      {"A", {3, 0, 2, 1}}, {"B", {1, 4, 2, 0}}, {"C", {2, 1, 5, 0}}};
  auto runexact = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"-n", "400", "-f",     "e.tsv",
                                     "-s", "3",   "--exact"};
    args.insert(args.end(), more.begin(), more.end());
    return runprogram(s.dir(), args, "");
  };
  Outcome o = runexact({"--compare", "pairs", "--format", "json", "-j", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  const JValue list = json(o)["comparisons"];
  ASSERT_EQ(list.arr.size(), 6u);
  std::vector<double> p;
  for (const JValue& c : list.arr) {
    ASSERT_EQ(c.keys()[14], "p_exact");
    if (c["b"].str == "W") {
      EXPECT_EQ(c["p_exact"].kind, JValue::NUL);
      EXPECT_EQ(c["p_exact_upper"].kind, JValue::NUL);
      p.push_back(c["p_value_plus_one"].num);
      continue;
    }
    double want = enumeratedexact(counts.at(c["a"].str), counts.at(c["b"].str));
    EXPECT_NEAR(c["p_exact"].num, want, 1e-12 * want)
        << c["a"].str << c["b"].str;
    EXPECT_LE(c["p_exact_lower"].num, c["p_exact"].num);
    EXPECT_GE(c["p_exact_upper"].num, c["p_exact"].num);
    p.push_back(c["p_exact"].num);
    // The same bits as the two compared alone.
    Outcome alone = runexact(
        {"--columns", c["a"].str + "," + c["b"].str, "--format", "json"});
    EXPECT_EQ(json(alone)["exact"]["p_value"].num, c["p_exact"].num);
  }
  // BH and Holm over those p values, by their definitions: q_(i) the least
  // n p_(j) / j for j >= i, Holm's the greatest (n - j + 1) p_(j) for
  // j <= i (capped at 1), p_(1) <= ... <= p_(n).
  const size_t n = p.size();
  std::vector<size_t> order(n);
  for (size_t k = 0; k < n; k++) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](size_t x, size_t y) { return p[x] < p[y]; });
  for (size_t i = 0; i < n; i++) {
    double q = 1, holm = 0;
    for (size_t j = i; j < n; j++) q = std::min(q, n * p[order[j]] / (j + 1));
    for (size_t j = 0; j <= i; j++)
      holm = std::max(holm, std::min(1.0, (n - j) * p[order[j]]));
    const JValue& c = list.arr[order[i]];
    EXPECT_NEAR(c["q_bh"].num, q, 1e-15) << i;
    EXPECT_NEAR(c["p_holm"].num, holm, 1e-15) << i;
  }
  // The same bytes for another count of workers (the shards' in
  // merge_test.cpp).
  Outcome four =
      runexact({"--compare", "pairs", "--format", "json", "-j", "4"});
  EXPECT_EQ(four.out, o.out);
}

TEST(CompareBatchTest, EachComparisonsCategoriesAreThoseOfThePairAlone) {
  Scratch s;
  s.put("t.tsv", kTable);
  Outcome all = run(&s, {"-s", "8", "--compare", "pairs", "--categories",
                         "--format", "tsv", "-j", "1"});
  ASSERT_EQ(all.status, 0) << all.err;
  auto rows = tsvrows(all.out);
  const std::vector<std::string>& head = rows[0];
  ASSERT_EQ(head.size(), 23u);
  EXPECT_EQ(head[4], "label");
  EXPECT_EQ(head[18], "p_exact_not_made");
  // Lines by comparison, in order, each comparison's categories numbered.
  std::map<std::string, std::vector<std::vector<std::string>>> by;
  std::vector<std::string> order;
  for (size_t r = 1; r < rows.size(); r++) {
    auto m = named(head, rows[r]);
    if (by.count(m["comparison"]) == 0) order.push_back(m["comparison"]);
    by[m["comparison"]].push_back(rows[r]);
    EXPECT_EQ(m["category"], std::to_string(by[m["comparison"]].size()));
    EXPECT_EQ(m["comparisons"], "10");
  }
  ASSERT_EQ(order.size(), 10u);
  for (size_t k = 0; k < order.size(); k++)
    EXPECT_EQ(order[k], std::to_string(k + 1));
  // Each comparison's figures, from the label to p_exact_not_made, are
  // those of its two spectra alone with its seed (the classic tables for
  // the pairs of A to D, the tables of any size for those of E).
  for (const std::string& k : order) {
    auto first = named(head, by[k][0]);
    Outcome alone = run(
        &s, {"-s", first["seed"], "--columns", first["a"] + "," + first["b"],
             "--categories", "--format", "tsv"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    auto arows = tsvrows(alone.out);
    ASSERT_EQ(arows.size(), by[k].size() + 1) << k;
    EXPECT_EQ(first["categories"], std::to_string(by[k].size()));
    for (size_t r = 0; r < by[k].size(); r++) {
      std::vector<std::string> mine(by[k][r].begin() + 4,
                                    by[k][r].begin() + 19);
      EXPECT_EQ(mine, arows[r + 1]) << k << " " << r;
    }
  }
  // JSON: the same values, keys in the columns' order; any count of
  // workers, the same bytes.
  Outcome js = run(&s, {"-s", "8", "--compare", "pairs", "--categories",
                        "--format", "json", "-j", "3"});
  ASSERT_EQ(js.status, 0) << js.err;
  const JValue list = json(js)["categories"];
  ASSERT_EQ(list.arr.size(), rows.size() - 1);
  for (size_t r = 0; r < list.arr.size(); r++) {
    ASSERT_EQ(list.arr[r].keys(), head);
    EXPECT_EQ(list.arr[r]["label"].str, rows[r + 1][4]);
    if (rows[r + 1][12] != "NA") {
      EXPECT_EQ(list.arr[r]["p_exact"].num, std::stod(rows[r + 1][12]));
    }
  }
  Outcome five = run(&s, {"-s", "8", "--compare", "pairs", "--categories",
                          "--format", "tsv", "-j", "5"});
  EXPECT_EQ(five.out, all.out);
}

// Names from the table are the user's text: a name holding a quote is
// quoted, the quote doubled, as R and pandas read it back (checked once
// with read.delim and read_csv), and adds no field or line.
TEST(CompareBatchTest, NamesAreFieldsRAndPandasReadBack) {
  Scratch s;
  s.put("t.csv", "Category,\"q\"\"x\",plain\nA,10,3\nC,2,9\nG,7,7\n");
  Outcome o = runprogram(s.dir(),
                         {"-n", "200", "-s", "1", "-f", "t.csv", "--compare",
                          "pairs", "--format", "tsv"},
                         "");
  ASSERT_EQ(o.status, 0) << o.err;
  std::string line = o.out.substr(o.out.find('\n') + 1);
  EXPECT_EQ(line.substr(0, line.find('\t', line.find('\t') + 1)),
            "\"q\"\"x\"\tplain");
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 2);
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
      {{"--compare", "pairs", "--shard", "1/2", "-s", "1"},
       64,
       "--shard writes lines for 'mcspectra merge': give --format tsv or "
       "json"},
      {{"--compare", "pairs", "--report", "r.html", "--categories", "--format",
        "tsv"},
       64,
       "--report with --compare takes no --categories"},
      {{"--compare", "pairs", "--categories"},
       64,
       "--categories with --compare writes its lines as --format tsv or json"},
      {{"--compare", "pairs", "--categories", "--format", "tsv", "--shard",
        "1/2", "-s", "1"},
       64,
       "--categories with --compare takes no --shard"},
  };
  for (const auto& c : cases) {
    Outcome o = run(&s, c.args);
    EXPECT_EQ(o.status, c.status) << c.err << o.err;
    EXPECT_TRUE(has(o.err, c.err)) << o.err;
    EXPECT_EQ(o.out, "") << c.err;
  }
}

}  // namespace
