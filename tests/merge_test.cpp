// `mcspectra merge` through the built program: the shards of a run put
// together are the whole run's output byte for byte, in TSV and JSON,
// with and without the effect sizes' intervals and the exact p values (the
// q values then over those), for shard counts below
// and above the count of comparisons, the files in any order; and every
// way the files can fail to be one run's complete shards is named, with
// its place.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batchrun.h"

namespace {

// Six spectra, 15 pairs: five of few mutants (the classic tables), one of
// many (the tables of any size for its pairs). The names hold what a
// JSON string escapes and what a careless reading of a line would take
// for a key or a field's end.
const char kTable[] =
    "cat\tA\tB\\\tC \"q_bh\": 1\tD\tE,F\tG\n"
    "c1\t5\t1\t4\t0\t400\t3\n"
    "c2\t3\t7\t2\t1\t300\t3\n"
    "c3\t0\t2\t6\t3\t200\t1\n"
    "c4\t8\t1\t1\t9\t150\t0\n"
    "c5\t2\t0\t3\t2\t0\t5\n";

Outcome run(const Scratch& s, std::vector<std::string> args) {
  args.insert(args.begin(), {"-n", "300", "-f", "t.tsv"});
  return runprogram(s.dir(), args, "");
}

Outcome merge(const Scratch& s, const std::vector<std::string>& files) {
  std::vector<std::string> args = {"merge"};
  args.insert(args.end(), files.begin(), files.end());
  return runprogram(s.dir(), args, "");
}

std::vector<std::string> splitlines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joinlines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(MergeTest, TheShardsMergedAreTheWholeRunByteForByte) {
  Scratch s;
  s.put("t.tsv", kTable);
  s.put("c.tsv", "a\tb\nA+D\tG\nC \"q_bh\": 1\tE,F\nB\\\tA\n");
  const char* const modes[] = {"pairs", "rest", "c.tsv"};
  int checked = 0;
  for (int variant = 0; variant < 8; variant++) {
    const char* format = variant & 1 ? "json" : "tsv";
    bool intervals = variant & 2, exact = variant & 4;
    for (const char* mode : modes) {
      std::vector<std::string> base = {"-s", "41", "--compare", mode,
                                       "-j", "2",  "--format",  format};
      if (intervals) base.push_back("--effect-intervals");
      if (exact) base.push_back("--exact");
      Outcome whole = run(s, base);
      ASSERT_EQ(whole.status, 0) << whole.err;
      // 1 shard; fewer than the comparisons; more than them (shards
      // with no line at all).
      std::vector<int> counts = {1, 2, 4, 7, 16};
      if (exact) counts = {3, 16};
      for (int n : counts) {
        std::vector<std::string> files;
        for (int k = n; k >= 1; k--) {  // given in the reverse order
          std::vector<std::string> a = base;
          a.insert(a.end(),
                   {"--shard", std::to_string(k) + "/" + std::to_string(n)});
          a[5] = std::to_string(1 + k % 3);  // any count of workers
          Outcome part = run(s, a);
          ASSERT_EQ(part.status, 0) << part.err;
          std::string name = "part" + std::to_string(k);
          s.put(name, part.out);
          files.push_back(name);
        }
        Outcome m = merge(s, files);
        ASSERT_EQ(m.status, 0) << m.err;
        EXPECT_EQ(m.err, "");
        EXPECT_EQ(m.out, whole.out)
            << format << " " << mode << " " << intervals << exact << " " << n;
        checked++;
      }
    }
  }
  EXPECT_EQ(checked, 84);
  // A whole run's output alone merges into itself.
  Outcome whole = run(s, {"-s", "2", "--compare", "pairs", "--format", "tsv"});
  s.put("whole.tsv", whole.out);
  EXPECT_EQ(merge(s, {"whole.tsv"}).out, whole.out);
  // A column the merge does not know passes through as it is, the q
  // values found by their names.
  auto widen = [](const std::string& text) {
    std::string out;
    int line = 0;
    for (const std::string& l : splitlines(text)) {
      size_t at = 0;
      for (int f = 0; f < 2; f++) at = l.find('\t', at) + 1;
      out += l.substr(0, at) + (line++ ? "x" + std::to_string(line) : "extra") +
             "\t" + l.substr(at) + "\n";
    }
    return out;
  };
  std::vector<std::string> parts;
  for (const char* k : {"1/2", "2/2"}) {
    Outcome part = run(
        s, {"-s", "2", "--compare", "pairs", "--format", "tsv", "--shard", k});
    parts.push_back(std::string("wide") + k[0]);
    s.put(parts.back(), widen(part.out));
  }
  Outcome m = merge(s, parts);
  ASSERT_EQ(m.status, 0) << m.err;
  std::vector<std::string> got = splitlines(m.out),
                           want = splitlines(widen(whole.out));
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); k++) {
    // All but the column's own values (the shards' line numbers) as the
    // whole run's, the column in its place.
    size_t at = got[k].find('\t', got[k].find('\t') + 1) + 1;
    EXPECT_EQ(got[k].substr(0, at), want[k].substr(0, at));
    EXPECT_EQ(got[k].substr(got[k].find('\t', at)),
              want[k].substr(want[k].find('\t', at)));
  }
}

TEST(MergeTest, FilesThatAreNotOneRunsCompleteShardsAreNamed) {
  Scratch s;
  s.put("t.tsv", kTable);
  auto shard = [&](const std::string& name, std::vector<std::string> a) {
    Outcome o = run(s, a);
    ASSERT_EQ(o.status, 0) << o.err;
    s.put(name, o.out);
  };
  // Shard K of 3 holds the comparisons K, K + 3, ...: the second
  // 2, 5, 8, 11, 14, on lines 2 to 6.
  for (const char* k : {"1", "2", "3"}) {
    std::string part = std::string(k) + "/3";
    shard(std::string("s") + k + ".tsv", {"-s", "11", "--compare", "pairs",
                                          "--format", "tsv", "--shard", part});
    shard(std::string("j") + k + ".json",
          {"-s", "11", "--compare", "pairs", "--format", "json", "--shard",
           part});
  }
  shard("again.tsv", {"-s", "11", "--compare", "pairs", "--format", "tsv",
                      "--shard", "2/3"});
  shard("seed.tsv", {"-s", "12", "--compare", "pairs", "--format", "tsv",
                     "--shard", "3/3"});
  shard("iter.json", {"-s", "11", "--compare", "pairs", "--format", "json",
                      "--shard", "3/3", "-n", "200"});
  shard("none.tsv", {"-s", "11", "--compare", "pairs", "--format", "tsv",
                     "--shard", "16/16"});
  Outcome whole = run(s, {"-s", "11", "--compare", "pairs", "--format", "tsv"});
  std::vector<std::string> w = splitlines(whole.out);
  ASSERT_EQ(w.size(), 16u);
  // The whole run less comparisons 5 and 9 to 12.
  std::vector<std::string> holes;
  for (size_t k = 0; k < w.size(); k++) {
    if (k != 5 && (k < 9 || k > 12)) holes.push_back(w[k]);
  }
  s.put("holes.tsv", joinlines(holes));
  std::vector<std::string> j2 =
      splitlines(run(s, {"-s", "11", "--compare", "pairs", "--format", "json",
                         "--shard", "2/3"})
                     .out);
  ASSERT_EQ(j2.size(), 7u);
  std::string s2 =
      joinlines(splitlines(run(s, {"-s", "11", "--compare", "pairs", "--format",
                                   "tsv", "--shard", "2/3"})
                               .out));
  s.put("cut.tsv", s2.substr(0, s2.size() - 1));
  s.put("jcut.json", joinlines({j2.begin(), j2.end() - 1}));
  std::vector<std::string> nc = j2;
  nc[2].pop_back();  // the comma after comparison 5
  s.put("nocomma.json", joinlines(nc));
  std::vector<std::string> after = j2;
  after.push_back(j2[1]);
  s.put("after.json", joinlines(after));
  std::vector<std::string> broken = j2;
  broken[3].replace(broken[3].find(", \"b\""), 2, ",");
  s.put("broken.json", joinlines(broken));
  std::vector<std::string> st = splitlines(s2);
  s.put("nothead.tsv", joinlines({"a\tb", st[1]}));
  s.put("few.tsv", joinlines({st[0], st[1].substr(st[1].find('\t') + 1)}));
  std::string badp = st[1];
  size_t at = 0;
  for (int f = 0; f < 6; f++) at = badp.find('\t', at) + 1;
  badp.insert(at, "x");  // p_value_plus_one, the 7th field, at column at + 1
  s.put("badp.tsv", joinlines({st[0], badp}));
  s.put("empty.tsv", "");
  std::string head = splitlines(
      run(s, {"-s", "11", "--compare", "pairs", "--format", "json"}).out)[0];
  const std::string iterplace =
      "iter.json:1:" + std::to_string(head.find("\"iterations\": ") + 15);
  const std::string badpplace = "badp.tsv:2:" + std::to_string(at + 1) + ": ";

  const struct {
    std::vector<std::string> files;
    int status;
    std::string err;
  } cases[] = {
      {{"s1.tsv", "s3.tsv"}, 65, "comparisons 2, 5, 8, 11, 14 missing, of 15"},
      {{"j3.json", "j1.json"},
       65,
       "comparisons 2, 5, 8, 11, 14 missing, of 15"},
      {{"holes.tsv"}, 65, "comparisons 5, 9-12 missing, of 15 (5 in all"},
      {{"s1.tsv", "s2.tsv", "s3.tsv", "again.tsv"},
       65,
       "again.tsv:2: comparison 2 again (it is also at s2.tsv:2)"},
      {{"s1.tsv", "s2.tsv", "seed.tsv"},
       65,
       "seed.tsv:2: a shard of another run"},
      {{"j1.json", "j2.json", "iter.json"},
       65,
       iterplace + ": a shard of another run (its iterations 200, "
                   "j1.json's 300)"},
      {{"s1.tsv", "j2.json"}, 65, "j2.json: JSON where s1.tsv is TSV"},
      {{"s1.tsv", "cut.tsv", "s3.tsv"},
       65,
       "cut.tsv:6: the line has no end (a shard cut short?)"},
      {{"j1.json", "jcut.json", "j3.json"},
       65,
       "jcut.json:6: the comparisons do not end"},
      {{"nocomma.json"},
       65,
       "nocomma.json:3: no comma after a comparison that others follow"},
      {{"after.json"}, 65, "after.json:8:1: a line after the end"},
      {{"broken.json"}, 65, "broken.json:4:"},
      {{"nothead.tsv"}, 65, "nothead.tsv:1: not the header"},
      {{"few.tsv"}, 65, "few.tsv:2: 16 fields where the header has 17"},
      {{"badp.tsv"}, 65, badpplace + "p_value_plus_one is no p value"},
      {{"empty.tsv"}, 65, "empty.tsv: empty"},
      {{"none.tsv"}, 65, "no comparison in any of the files"},
      {{"s1.tsv", "nosuch.tsv"}, 9, "nosuch.tsv: cannot be opened"},
      {{}, 64, "no FILE given"},
      {{"-x", "s1.tsv"}, 64, "invalid option '-x'"},
  };
  for (const auto& c : cases) {
    Outcome o = merge(s, c.files);
    EXPECT_EQ(o.status, c.status) << c.err << "\n" << o.err;
    EXPECT_TRUE(has(o.err, "mcspectra: merge: " + c.err)) << o.err;
    EXPECT_EQ(o.out, "") << c.err;
  }
  // merge is a command word only first.
  Outcome late = runprogram(s.dir(), {"-n", "10", "merge", "s1.tsv"}, "");
  EXPECT_EQ(late.status, 64);
  EXPECT_TRUE(has(late.err, "merge is a command word of its own, first"))
      << late.err;
  // The complete files merge, whatever their order.
  Outcome good = merge(s, {"s3.tsv", "s1.tsv", "s2.tsv"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, whole.out);
}

}  // namespace
