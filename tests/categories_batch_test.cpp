// --categories through the built program: the overall result unchanged,
// the figures in JSON, text and TSV agreeing with one another and with
// values worked out here, and the TSV read back as R and pandas read it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "batchrun.h"

namespace {

const char kTable[] = "12 4\n3 6\n0 3\n8 10\n5 2\n";

// The overall count, p value and limits are the same with the option and
// without it, for the classic file, a labelled table and three spectra.
TEST(CategoriesBatchTest, TheOverallResultIsUnchanged) {
  const struct {
    const char* name;
    const char* bytes;
  } files[] = {
      {"c.d8t", kTable},
      {"l.csv", "c,a,b\nx,12,4\ny,3,6\nz,0,3\nw,8,10\nv,5,2\n"},
      {"t.csv", "c,a,b,d\nx,12,4,5\ny,3,6,1\nz,0,3,9\nw,8,10,2\n"},
      {"big.csv", "c,a,b\nx,700,500\ny,500,730\nz,40,41\n"},
  };
  for (const auto& f : files) {
    std::vector<std::string> args = {"-n", "5000",     "-s",
                                     "11", "--format", "json"};
    JValue plain = json(runfile(f.name, f.bytes, args));
    args.push_back("--categories");
    JValue cats = json(runfile(f.name, f.bytes, args));
    for (const char* key : {"count", "p_value", "chi_square"}) {
      EXPECT_EQ(cats[key].num, plain[key].num) << f.name << key;
    }
    EXPECT_EQ(cats["confidence_limits"].arr[1].num,
              plain["confidence_limits"].arr[1].num);
    EXPECT_EQ(plain["categories"].kind, JValue::NUL) << f.name;  // absent
    // The key stands after the limits' companions, before "seconds".
    std::vector<std::string> keys = cats.keys();
    auto at = [&](const char* k) {
      return std::find(keys.begin(), keys.end(), k) - keys.begin();
    };
    EXPECT_EQ(at("categories"), at("exact_limits") + 1) << f.name;
    EXPECT_EQ(at("seconds"), at("categories") + 1) << f.name;
  }
}

// The figures of the classic example table, against values worked out
// here from the counts: expected R C / N, Haberman's residual, the
// residuals of two spectra opposite, the max-T p values ordered as the
// residuals' sizes, and Holm at least the exact p value.
TEST(CategoriesBatchTest, FiguresOfEachCategory) {
  Outcome o =
      runfile("c.d8t", kTable,
              {"-n", "4000", "-s", "3", "--format", "json", "--categories"});
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v = json(o);
  const JValue& cats = v["categories"];
  ASSERT_EQ(cats.arr.size(), 5u);
  const double c[5][2] = {{12, 4}, {3, 6}, {0, 3}, {8, 10}, {5, 2}};
  const double n0 = 28, n1 = 25, N = 53;
  for (int i = 0; i < 5; i++) {
    const JValue& k = cats.arr[i];
    EXPECT_EQ(k["label"].str, std::to_string(i + 1));
    EXPECT_EQ(k["counts"].arr[0].num, c[i][0]);
    EXPECT_EQ(k["counts"].arr[1].num, c[i][1]);
    double R = c[i][0] + c[i][1];
    double e0 = R * n0 / N, e1 = R * n1 / N;
    EXPECT_NEAR(k["expected"].arr[0].num, e0, 1e-12);
    EXPECT_NEAR(k["expected"].arr[1].num, e1, 1e-12);
    double contrib = (c[i][0] - e0) * (c[i][0] - e0) / e0 +
                     (c[i][1] - e1) * (c[i][1] - e1) / e1;
    EXPECT_NEAR(k["contribution"].num, contrib, 1e-12);
    double r = (c[i][0] - e0) / std::sqrt(e0 * (1 - R / N) * (1 - n0 / N));
    EXPECT_NEAR(k["residual"].arr[0].num, r, 1e-12);
    EXPECT_EQ(k["residual"].arr[1].num, -k["residual"].arr[0].num);
    EXPECT_GE(k["p_holm"].num, k["p_exact"].num);
    EXPECT_GE(k["p_maxt"].num, 0);
    EXPECT_LE(k["p_maxt_limits"].arr[0].num, k["p_maxt"].num);
    EXPECT_GE(k["p_maxt_limits"].arr[1].num, k["p_maxt"].num);
  }
  // The exact test of row 3 (0 and 3) against the rest (28 and 22), by
  // hand: the 2 x 2 tables with first row x, 3 - x have probability
  // C(28, x) C(25, 3 - x) / C(53, 3), that is 2300, 8400, 9450 and 3276
  // over 23426 for x = 0 to 3; only x = 0 is as unlikely as the observed.
  EXPECT_NEAR(cats.arr[2]["p_exact"].num, 2300.0 / 23426, 1e-12);
  // Row 1 (12 and 4, of 16): tables as unlikely as it are x = 12 to 16
  // and x = 0 to 4 of C(28, x) C(25, 16 - x) / C(53, 16); their sum, made
  // once with Python's exact fractions, is 0.04104155073327589.
  EXPECT_NEAR(cats.arr[0]["p_exact"].num, 0.04104155073327589, 1e-12);
  // A larger residual never has a larger max-T p value.
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < 5; j++) {
      if (std::fabs(cats.arr[i]["residual"].arr[0].num) >
          std::fabs(cats.arr[j]["residual"].arr[0].num)) {
        EXPECT_LE(cats.arr[i]["p_maxt"].num, cats.arr[j]["p_maxt"].num);
      }
    }
  }
}

// The text shows the table sorted by the residuals' sizes with a line
// saying what the columns are; the first 20 only, unless all are asked.
TEST(CategoriesBatchTest, TextTableSortedAndCut) {
  std::string file = "c,a,b\n";
  for (int i = 0; i < 30; i++) {
    file += "k" + std::to_string(i) + "," + std::to_string(1 + i % 7) + "," +
            std::to_string(1 + (i * 3) % 5) + "\n";
  }
  Outcome t = runfile("t.csv", file, {"-n", "500", "-s", "2", "--categories"});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_TRUE(has(t.out,
                  "Categories, largest residual first (20 of 30; "
                  "--categories=all shows every one):\n"))
      << t.out;
  EXPECT_TRUE(has(t.out, "\nColumns: the counts (n1 = a, n2 = b)"));
  Outcome all =
      runfile("t.csv", file, {"-n", "500", "-s", "2", "--categories=all"});
  EXPECT_TRUE(has(all.out, "(30 of 30):\n")) << all.out;
  // Every label once in the full table, in order of decreasing residual.
  std::istringstream in(all.out.substr(all.out.find("(30 of 30):\n")));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);  // the heading
  EXPECT_EQ(line.rfind("category", 0), 0u) << line;
  double last = 1e300;
  int rows = 0;
  while (std::getline(in, line) && line.rfind("Columns:", 0) != 0) {
    std::istringstream f(line);
    std::string label, n1, n2, e1, e2, res;
    f >> label >> n1 >> n2 >> e1 >> e2 >> res;
    double size = std::fabs(std::stod(res));
    EXPECT_LE(size, last + 1e-9) << line;
    last = size;
    rows++;
  }
  EXPECT_EQ(rows, 30);
}

// The TSV: a header row and one line per category in the file's order,
// read back as tab-separated fields (a label with a quote quoted, as R
// and pandas read it), the same numbers as the JSON to the last digit.
TEST(CategoriesBatchTest, TsvReadsBack) {
  const std::string file =
      "ctx,dose0,dose1\nA[C>A]A,3,1\n\"say \"\"hi\"\"\",5,9\n"
      "T[T>G]T,2,2\n";
  std::vector<std::string> args = {"-n", "800", "-s", "5", "--categories"};
  std::vector<std::string> tsvargs = args;
  tsvargs.insert(tsvargs.end(), {"--format", "tsv"});
  Outcome t = runfile("t.csv", file, tsvargs);
  ASSERT_EQ(t.status, 0) << t.err;
  std::vector<std::string> jsonargs = args;
  jsonargs.insert(jsonargs.end(), {"--format", "json"});
  JValue v = json(runfile("t.csv", file, jsonargs));
  std::istringstream in(t.out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line,
            "label\tcount_dose0\tcount_dose1\texpected_dose0\texpected_dose1\t"
            "contribution\tresidual_dose0\tresidual_dose1\tp_exact\tp_holm\t"
            "p_bh\tp_maxt\tp_maxt_lower\tp_maxt_upper\tp_exact_not_made");
  const char* labels[] = {"A[C>A]A", "\"say \"\"hi\"\"\"", "T[T>G]T"};
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(std::getline(in, line));
    std::vector<std::string> f;
    std::istringstream fs(line);
    std::string x;
    while (std::getline(fs, x, '\t')) f.push_back(x);
    ASSERT_EQ(f.size(), 15u) << line;
    EXPECT_EQ(f[0], labels[i]);
    const JValue& k = v["categories"].arr[i];
    EXPECT_EQ(std::stod(f[3]), k["expected"].arr[0].num);
    EXPECT_EQ(std::stod(f[6]), k["residual"].arr[0].num);
    EXPECT_EQ(std::stod(f[8]), k["p_exact"].num);
    EXPECT_EQ(std::stod(f[11]), k["p_maxt"].num);
    EXPECT_EQ(f[14], "NA");  // every test made
    EXPECT_EQ(k["p_exact_not_made"].kind, JValue::NUL);
  }
  EXPECT_FALSE(std::getline(in, line));
  EXPECT_EQ(v["categories"].arr[1]["label"].str, "say \"hi\"");
  // No iteration: no max-T value, NA in the TSV.
  Outcome none =
      runfile("t.csv", file, {"-n", "0", "--categories", "--format", "tsv"});
  EXPECT_TRUE(has(none.out, "\tNA\tNA\tNA\n")) << none.out;
}

TEST(CategoriesBatchTest, UsageErrors) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-n", "5", "--format", "tsv"},
        {"--categories"},
        {"-n", "5", "--categories=some"}}) {
    Outcome o = runfile("c.d8t", kTable, args);
    EXPECT_EQ(o.status, 64) << args[0];
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace

namespace {

// --report writes the page and changes nothing else: the same standard
// output and exit status as without it; a page that cannot be written is a
// write error (74), with the JSON object naming the page.
TEST(ReportOptionTest, WritesThePageAndChangesNothingElse) {
  Scratch s;
  s.data(kTable);
  std::vector<std::string> args = {"-n", "3000", "-s", "8", "--format", "json"};
  Outcome plain = runprogram(s.dir(), args, "");
  std::vector<std::string> withreport = args;
  withreport.insert(withreport.end(), {"--report", "r.html"});
  Outcome o = runprogram(s.dir(), withreport, "");
  ASSERT_EQ(o.status, 0) << o.err;
  JValue a = json(plain), b = json(o);
  EXPECT_EQ(a.keys(), b.keys());
  EXPECT_EQ(a["count"].num, b["count"].num);
  EXPECT_EQ(b["categories"].kind, JValue::NUL);  // not asked for
  std::FILE* f = std::fopen((s.dir() + "/r.html").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string page;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) page.append(buf, n);
  std::fclose(f);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << page.substr(0, 80);
  EXPECT_TRUE(has(page, "3000")) << "the iterations";
  EXPECT_TRUE(has(page, "-s 8")) << "the seed, to repeat the run";
  // A page in a folder that is not there.
  std::vector<std::string> bad = args;
  bad.insert(bad.end(), {"--report", "no/such/folder/r.html"});
  Outcome e = runprogram(s.dir(), bad, "");
  EXPECT_EQ(e.status, 74);
  JValue v = json(e);
  EXPECT_EQ(v["error"]["code"].num, 74);
  EXPECT_EQ(v["error"]["file"].str, "no/such/folder/r.html");
  EXPECT_TRUE(has(e.err,
                  "mcspectra: no/such/folder/r.html: cannot write the "
                  "report: "))
      << e.err;
  // --report belongs to batch mode.
  EXPECT_EQ(runprogram(s.dir(), {"--report", "r.html"}, "60\n").status, 64);
}

}  // namespace

namespace {

// The page takes the place of a regular file only: a link is followed
// (and stays a link), a folder or device is refused. (That it never takes
// the place of the table it shows is reportpath_test.cpp's.)
TEST(ReportOptionTest, ThePageReplacesOnlyARegularFile) {
  Scratch s;
  s.data(kTable);
  s.put("real.html", "keep");
  std::string link = s.dir() + "/link.html";
  ASSERT_EQ(symlink("real.html", link.c_str()), 0);
  Outcome o = runprogram(s.dir(),
                         {"-n", "100", "-s", "1", "--report", "link.html"}, "");
  ASSERT_EQ(o.status, 0) << o.err;
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((s.dir() + "/real.html").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 1000);  // the page, through the link
  ASSERT_EQ(mkdir((s.dir() + "/sub").c_str(), 0755), 0);
  for (const char* target : {".", "/dev/null", "sub", "sub/"}) {
    Outcome e = runprogram(
        s.dir(),
        {"-n", "100", "-s", "1", "--report", target, "--format", "json"}, "");
    EXPECT_EQ(e.status, 74) << target;
    EXPECT_EQ(json(e)["error"]["code"].num, 74) << target;
  }
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));  // still the device
  ASSERT_EQ(stat((s.dir() + "/c5ne491g.d8t").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof kTable - 1));  // the table
}

// The TSV is UTF-8 (labels that are not are refused as the table is read),
// and a header cell is quoted whole.
TEST(CategoriesBatchTest, TsvIsUtf8AndQuotesWholeCells) {
  Outcome t = runfile(
      "h.csv", "label,\"a\"\"b\",c\n\"x\ty\",3,1\n\xc3\xa9,4,4\nz,2,5\n",
      {"-n", "10", "-s", "1", "--categories", "--format", "tsv"});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_TRUE(has(t.out, "\t\"count_a\"\"b\"\tcount_c\t")) << t.out;
  EXPECT_TRUE(has(t.out, "\nx y\t3\t1\t")) << t.out;
  EXPECT_TRUE(has(t.out, "\n\xC3\xA9\t4\t4\t")) << t.out;
}

}  // namespace

namespace {

// A test over its budget says so in every output, and the run comes back
// under an address-space limit: four spectra whose tests are made in a
// moment (the walk of two columns with the last two settled), and a 4 x 6
// table of 12000 mutants whose tests are each too long to make (the plan
// says so before anything is summed). A 96 x 3 table of up to 20000 a
// cell has every test made.
TEST(CategoriesBatchTest, BudgetsNamedAndMemoryBounded) {
  Surroundings tight;
  if (!kSanitized) tight.address_limit = 1536L << 20;
  Scratch s;
  s.put("four.tsv",
        "c\ts1\ts2\ts3\ts4\nk1\t600\t600\t0\t0\nk2\t400\t400\t1000\t1000\n");
  Outcome o = runprogram(s.dir(),
                         {"-f", "four.tsv", "-n", "0", "-j", "2",
                          "--categories", "--format", "json"},
                         "", 60, STDIN_TEXT, tight);
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v = json(o);
  ASSERT_EQ(v["categories"].arr.size(), 2u);
  for (const JValue& c : v["categories"].arr) {
    // The p value is some 8.5e-474, below what a double holds.
    EXPECT_EQ(c["p_exact"].num, 0);
    EXPECT_EQ(c["p_exact"].kind, JValue::NUM);
    EXPECT_EQ(c["p_exact_not_made"].kind, JValue::NUL);
  }

  std::string wide = "c\ta\tb\tc\td\te\tf\n";
  for (int i = 0; i < 4; i++) {
    wide += "k" + std::to_string(i);
    for (int j = 0; j < 6; j++)
      wide += "\t" + std::to_string(300 + 97 * ((i * 7 + j * 3) % 11));
    wide += "\n";
  }
  s.put("wide.tsv", wide);
  std::vector<std::string> args = {"-f", "wide.tsv", "-n", "200",         "-s",
                                   "4",  "-j",       "2",  "--categories"};
  Outcome t = runprogram(s.dir(), args, "", 60, STDIN_TEXT, tight);
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_TRUE(has(t.out,
                  "Exact tests not made, over their budget (shown "
                  "as \"time\" or \"memory\"; "))
      << t.out;
  EXPECT_TRUE(has(t.out,
                  "4 over the time budget (2^30 steps a test, 2^33 "
                  "for all).\n"))
      << t.out;
  EXPECT_TRUE(has(t.out, "  time  time  time  ")) << t.out;
  args.insert(args.end(), {"--format", "json"});
  JValue w = json(runprogram(s.dir(), args, "", 60, STDIN_TEXT, tight));
  for (const JValue& c : w["categories"].arr) {
    EXPECT_EQ(c["p_exact_not_made"].str, "time");
    EXPECT_EQ(c["p_exact"].kind, JValue::NUL);
    EXPECT_EQ(c["p_holm"].kind, JValue::NUL);
    EXPECT_GE(c["p_maxt"].num, 0);  // the max-T values are there
  }
  args.back() = "tsv";
  Outcome tsv = runprogram(s.dir(), args, "", 60, STDIN_TEXT, tight);
  EXPECT_TRUE(has(tsv.out, "\tNA\tNA\tNA\t")) << tsv.out;
  EXPECT_EQ(std::count(tsv.out.begin(), tsv.out.end(), '\n'), 5);
  size_t ends = 0;
  for (size_t at = 0; (at = tsv.out.find("\ttime\n", at)) != std::string::npos;
       at++)
    ends++;
  EXPECT_EQ(ends, 4u) << tsv.out;

  std::string big = "c\ta\tb\tc\n";
  for (int i = 0; i < 96; i++) {
    big += "k" + std::to_string(i);
    for (int j = 0; j < 3; j++)
      big += "\t" + std::to_string((i * 7919 + j * 104729) % 20001);
    big += "\n";
  }
  s.put("big.tsv", big);
  Outcome b = runprogram(s.dir(),
                         {"-f", "big.tsv", "-n", "0", "-j", "2", "--categories",
                          "--format", "tsv"},
                         "", 60, STDIN_TEXT, tight);
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(std::count(b.out.begin(), b.out.end(), '\n'), 97);
  EXPECT_FALSE(has(b.out, "\ttime\n") || has(b.out, "\tmemory\n"));
}

}  // namespace
