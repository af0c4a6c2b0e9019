// The engine as a library (src/engine): a table in memory gives the JSON
// object the built program gives for the same table in a file, bit for
// bit, once the file's name and the times are left out; its faults are
// values with their place; a stop asked from another thread ends a run
// that would last for hours, and the next run is whole.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "batchrun.h"

namespace {

// The object without the table's name and the times.
std::string figures(const std::string& json) {
  static const std::regex file("\"file\": \"([^\"\\\\]|\\\\.)*\", ");
  static const std::regex seconds(", \"seconds\": [-+.0-9e]+");
  std::string s = std::regex_replace(json, file, "");
  s = std::regex_replace(s, seconds, "");
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A table in memory and the same table as a CSV with a header and labels.
struct memtable {
  std::vector<std::string> labels, spectra;
  std::vector<int64_t> counts;
  std::string csv() const {
    std::string out = "category";
    for (const std::string& s : spectra) out += "," + s;
    out += "\n";
    for (size_t i = 0; i < labels.size(); i++) {
      out += labels[i];
      for (size_t j = 0; j < spectra.size(); j++)
        out += "," + std::to_string(counts[i * spectra.size() + j]);
      out += "\n";
    }
    return out;
  }
  enginetable table() const {
    enginetable t;
    enginecounts(&t, counts.data(), static_cast<int32_t>(labels.size()),
                 static_cast<int32_t>(spectra.size()));
    t.labels = labels;
    t.spectra = spectra;
    return t;
  }
};

// Two spectra of few mutants (the classic tables), three (the wide ones),
// and two of more than 1000 mutants (the wide ones too).
const memtable kTwo = {{"A", "B", "C", "D", "E"},
                       {"ctl", "trt"},
                       {12, 3, 5, 9, 0, 4, 7, 7, 1, 10}};
const memtable kThree = {{"A", "B", "C", "D"},
                         {"x", "y", "z"},
                         {4, 9, 2, 6, 1, 8, 3, 3, 5, 0, 7, 2}};
const memtable kLarge = {
    {"A", "B", "C"}, {"p", "q"}, {400, 380, 250, 300, 90, 60}};

std::string enginerunjson(const enginetable& t, const engineopts& o) {
  result res;
  status err;
  EXPECT_TRUE(enginerun(t, o, &res, &err)) << err.message;
  return enginejson(res);
}

}  // namespace

TEST(EngineTest, ATableInMemoryGivesTheProgramsFigures) {
  struct tcase {
    const memtable* t;
    uint32_t n;
    int32_t seed;
    bool categories, exact;
    std::vector<std::string> more;  // the program's options for the same
  };
  const tcase cases[] = {
      {&kTwo, 3000, 17, false, false, {}},
      {&kTwo, 2000, 5, true, true, {"--categories", "--exact"}},
      {&kThree, 2500, 901, true, false, {"--categories"}},
      {&kLarge, 1500, 42, false, false, {}},
  };
  for (const tcase& c : cases) {
    std::vector<std::string> args = {
        "-n", std::to_string(c.n), "-s",  std::to_string(c.seed), "-j",
        "2",  "--format",          "json"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    Outcome o = runfile("t.csv", c.t->csv(), args);
    ASSERT_EQ(o.status, 0) << o.err;
    for (int32_t jobs : {1, 3}) {
      engineopts e;
      e.iterations = c.n;
      e.seeded = true;
      e.seed = c.seed;
      e.jobs = jobs;
      e.categories = c.categories;
      e.exact = c.exact;
      EXPECT_EQ(figures(enginerunjson(c.t->table(), e)), figures(o.out))
          << c.t->csv() << " jobs " << jobs;
    }
  }
}

TEST(EngineTest, ADesignAndALongTableGiveTheProgramsGroupTest) {
  // Four samples in two groups, as a wide table and a sample sheet.
  const memtable samples = {{"A", "B", "C"},
                            {"s1", "s2", "s3", "s4"},
                            {5, 7, 12, 10, 3, 2, 1, 4, 6, 5, 9, 8}};
  Scratch s;
  s.put("t.csv", samples.csv());
  s.put("sheet.csv", "sample,group\ns1,a\ns2,a\ns3,b\ns4,b\n");
  Outcome o = runprogram(s.dir(),
                         {"-n", "800", "-s", "3", "--format", "json", "-f",
                          "t.csv", "--groups", "sheet.csv"},
                         "");
  ASSERT_EQ(o.status, 0) << o.err;
  // The same table long, its triples in another order than the wide
  // table's cells but with every sample and category first met in order.
  std::vector<std::string> sample, category;
  std::vector<int64_t> count;
  for (size_t i = 0; i < 3; i++) {
    for (size_t j = 0; j < 4; j++) {
      sample.push_back(samples.spectra[j]);
      category.push_back(samples.labels[i]);
      count.push_back(samples.counts[i * 4 + j]);
    }
  }
  enginetable wide = samples.table(), longer;
  status err;
  ASSERT_TRUE(enginewiden(sample, category, count, &longer, &err));
  EXPECT_EQ(longer.counts, wide.counts);
  EXPECT_EQ(longer.labels, wide.labels);
  EXPECT_EQ(longer.spectra, wide.spectra);
  for (enginetable* t : {&wide, &longer}) {
    t->samples = {"s1", "s2", "s3", "s4"};
    t->groups = {"a", "a", "b", "b"};
    engineopts e;
    e.iterations = 800;
    e.seeded = true;
    e.seed = 3;
    EXPECT_EQ(figures(enginerunjson(*t, e)), figures(o.out));
  }
}

namespace {

// The program's TSV of many comparisons without its run column (the
// fingerprint of the file's bytes), a line of cells a comparison.
std::vector<std::vector<std::string>> tsvcells(const std::string& tsv) {
  std::vector<std::vector<std::string>> rows;
  size_t from = 0;
  for (size_t end; (end = tsv.find('\n', from)) != tsv.npos; from = end + 1) {
    std::vector<std::string> row;
    std::string line = tsv.substr(from, end - from);
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != line.npos; at = tab + 1)
      row.push_back(line.substr(at, tab - at));
    row.push_back(line.substr(at));
    rows.push_back(row);
  }
  size_t run = 0;
  while (run < rows[0].size() && rows[0][run] != "run") run++;
  for (std::vector<std::string>& row : rows) row.erase(row.begin() + run);
  return rows;
}

// The engine's columns as the same cells (numbers with 17 digits).
std::vector<std::vector<std::string>> columncells(const comparesink& s) {
  std::vector<enginecolumn> cols = enginecolumns(s);
  std::vector<std::vector<std::string>> rows(s.lines.size() + 1);
  for (const enginecolumn& c : cols) {
    rows[0].push_back(c.name);
    for (size_t k = 0; k < s.lines.size(); k++) {
      char buf[40];
      if (!c.text) std::snprintf(buf, sizeof buf, "%.17g", c.numbers[k]);
      rows[k + 1].push_back(c.text                     ? c.texts[k]
                            : std::isnan(c.numbers[k]) ? "NA"
                                                       : buf);
    }
  }
  return rows;
}

}  // namespace

TEST(EngineTest, ManyComparisonsGiveTheProgramsLines) {
  const memtable four = {
      {"A", "B", "C", "D", "E"},
      {"w", "x", "y", "z"},
      {4, 9, 2, 6, 1, 8, 3, 3, 5, 0, 7, 2, 6, 2, 9, 1, 3, 3, 4, 8}};
  struct tcase {
    const char* compare;
    const char* statistic;
    double alpha;  // 0: none
    bool exact;
    std::vector<std::string> more;
  };
  const tcase cases[] = {
      {"pairs", nullptr, 0, false, {}},
      {"rest", "g", 0, false, {"--statistic", "g"}},
      {"vs=y", nullptr, 0, true, {"--exact"}},
      {"pairs",
       "cosine",
       0.2,
       false,
       {"--statistic", "cosine", "--alpha", "0.2"}},
  };
  for (const tcase& c : cases) {
    std::vector<std::string> args = {"-n",        "3000",    "-s", "77",
                                     "--compare", c.compare, "-j", "2",
                                     "--format",  "tsv"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    Outcome o = runfile("t.csv", four.csv(), args);
    ASSERT_EQ(o.status, 0) << o.err;
    engineopts e;
    e.iterations = 3000;
    e.seeded = true;
    e.seed = 77;
    e.jobs = 3;
    e.compare = c.compare;
    e.statistic = c.statistic;
    e.sequential = c.alpha > 0;
    e.alpha = c.alpha;
    e.exact = c.exact;
    comparesink many;
    status err;
    ASSERT_TRUE(enginecompare(four.table(), e, &many, &err)) << err.message;
    EXPECT_EQ(columncells(many), tsvcells(o.out)) << c.compare;
  }
  // A design: the comparisons are of its groups, their samples pooled.
  Scratch s;
  s.put("t.csv", four.csv());
  s.put("sheet.csv", "sample,group\nw,a\nx,a\ny,b\nz,c\n");
  Outcome o =
      runprogram(s.dir(),
                 {"-n", "900", "-s", "8", "--format", "tsv", "-f", "t.csv",
                  "--compare", "pairs", "--groups", "sheet.csv"},
                 "");
  ASSERT_EQ(o.status, 0) << o.err;
  enginetable grouped = four.table();
  grouped.samples = {"w", "x", "y", "z"};
  grouped.groups = {"a", "a", "b", "c"};
  engineopts g;
  g.iterations = 900;
  g.seeded = true;
  g.seed = 8;
  g.compare = "pairs";
  comparesink pooled;
  status gerr;
  ASSERT_TRUE(enginecompare(grouped, g, &pooled, &gerr)) << gerr.message;
  ASSERT_EQ(pooled.lines.size(), 3u);
  // a pools w and x (19 + 22 mutants, summed by hand), b is y alone (25).
  EXPECT_EQ(pooled.lines[0].a, "a");
  EXPECT_EQ(pooled.lines[0].b, "b");
  EXPECT_EQ(pooled.lines[0].mutantsa, 41);
  EXPECT_EQ(pooled.lines[0].mutantsb, 25);
  EXPECT_EQ(columncells(pooled), tsvcells(o.out));
  // What the program refuses together, the engine refuses.
  engineopts e;
  e.compare = "pairs";
  e.statistic = "g";
  e.exact = true;
  comparesink many;
  status err;
  EXPECT_FALSE(enginecompare(four.table(), e, &many, &err));
  EXPECT_EQ(err.code, 64);
  EXPECT_NE(err.message.find("counts by the chi-square"), std::string::npos);
  e = engineopts();
  e.compare = "vs=nobody";
  EXPECT_FALSE(enginecompare(four.table(), e, &many, &err));
  EXPECT_NE(err.message.find("no spectrum of that name"), std::string::npos);
  result res;
  e.compare = "pairs";
  EXPECT_FALSE(enginerun(four.table(), e, &res, &err));
}

TEST(EngineTest, FaultsAreValuesWithTheirPlace) {
  struct fcase {
    std::vector<int64_t> counts;
    int32_t rows, cols;
    std::vector<std::string> samples, groups;
    bool model;
    int code;
    long line, column;
    const char* file;
    const char* text;
  };
  const fcase cases[] = {
      {{1, 2, -3, 4}, 2, 2, {}, {}, false, 65, 2, 1, nullptr, "the count -3"},
      {{1, 2, 3, 2147483647},
       2,
       2,
       {},
       {},
       false,
       65,
       2,
       2,
       nullptr,
       "passes 2147483647"},
      {{1, 0, 2, 0},
       2,
       2,
       {},
       {},
       false,
       65,
       0,
       2,
       nullptr,
       "holds no mutants"},
      {{1, 2, 0, 0},
       2,
       2,
       {},
       {},
       false,
       65,
       0,
       0,
       nullptr,
       "only 1 category holds mutants (1 left out with none)"},
      {{1, 2, 3}, 3, 1, {}, {}, false, 65, 0, 0, nullptr, "two or more"},
      {{1, 2, 3, 4}, 2, 2, {}, {}, true, 64, 0, 0, nullptr, "needs a design"},
      {{1, 2, 3, 4},
       2,
       2,
       {"column 1", "nobody"},
       {"a", "b"},
       false,
       65,
       2,
       1,
       "design",
       "\"nobody\" is no count column"},
      {{1, 2, 3, 4},
       2,
       2,
       {"column 1", "column 1"},
       {"a", "b"},
       false,
       65,
       2,
       1,
       "design",
       "listed twice"},
      {{1, 2, 3, 4},
       2,
       2,
       {"column 1", "column 2"},
       {"a", ""},
       false,
       65,
       2,
       2,
       "design",
       "an empty group"},
  };
  for (const fcase& c : cases) {
    enginetable t;
    t.rows = c.rows;
    t.cols = c.cols;
    t.counts = c.counts;
    t.samples = c.samples;
    t.groups = c.groups;
    engineopts e;
    e.iterations = 10;
    e.model = c.model;
    result res;
    status err;
    EXPECT_FALSE(enginerun(t, e, &res, &err)) << c.text;
    EXPECT_EQ(err.code, c.code) << err.message;
    EXPECT_TRUE(has(err.message, c.text)) << err.message;
    EXPECT_EQ(err.line, c.line) << err.message;
    EXPECT_EQ(err.column, c.column) << err.message;
    EXPECT_STREQ(err.file != nullptr ? err.file : "", c.file ? c.file : "");
  }
  engineopts e;
  e.seeded = true;
  e.seed = 942377568;
  result res;
  status err;
  EXPECT_FALSE(enginerun(kTwo.table(), e, &res, &err));
  EXPECT_EQ(err.code, 64);
  std::vector<int64_t> none;
  enginetable t;
  EXPECT_FALSE(enginewiden({"a", "a"}, {"x", "x"}, {1, 2}, &t, &err));
  EXPECT_TRUE(has(err.message, "given twice (1 and 2)")) << err.message;
  EXPECT_EQ(err.line, 2);
}

TEST(EngineTest, AStopEndsALongRunAndTheNextIsWhole) {
  for (const memtable* m : {&kTwo, &kThree}) {
    engineopts e;
    e.iterations = 4294967295u;  // hours of work
    e.seeded = true;
    e.seed = 1;
    e.jobs = 2;
    std::thread stopper([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      enginecancel();
    });
    result res;
    status err;
    EXPECT_FALSE(enginerun(m->table(), e, &res, &err));
    stopper.join();
    EXPECT_EQ(err.code, kEngineCancelled);
    EXPECT_EQ(err.message, "interrupted");
    // The stop is cleared: the same short run twice gives one object.
    e.iterations = 500;
    std::string first = enginerunjson(m->table(), e);
    EXPECT_EQ(figures(enginerunjson(m->table(), e)), figures(first));
  }
  // Many comparisons, each of hours of work, stop as well.
  engineopts e;
  e.iterations = 4294967295u;
  e.seeded = true;
  e.seed = 1;
  e.jobs = 2;
  e.compare = "pairs";
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    enginecancel();
  });
  comparesink many;
  status err;
  EXPECT_FALSE(enginecompare(kThree.table(), e, &many, &err));
  stopper.join();
  EXPECT_EQ(err.code, kEngineCancelled);
  EXPECT_TRUE(many.lines.empty());
  e.iterations = 500;
  ASSERT_TRUE(enginecompare(kThree.table(), e, &many, &err)) << err.message;
  EXPECT_EQ(many.lines.size(), 3u);
}
