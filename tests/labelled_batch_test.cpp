// Labelled tables through the built program in batch mode: the same
// answer as a classic data file of the same counts, more than two
// spectra and more than 1000 mutants, and every fault named with its
// place, on standard error and in the JSON object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batchrun.h"

namespace {

const char kClassic[] = "12 4\n3 6\n0 3\n8 10\n5 2\n";

// The same counts in the layouts people keep them in: each gives the
// classic file's random tables, bit for bit, for every seed.
TEST(LabelledBatchTest, TwoSpectraGiveTheClassicFilesAnswer) {
  const struct {
    const char* name;
    std::string bytes;
    bool header;
  } layouts[] = {
      {"t.csv",
       "\xEF\xBB\xBFposition,control,treated\r\n\"A101T\",12,4\r\n"
       "\"codon 248\",3,6\r\nG12D,0,3\r\n\"R175, H\",8,10\r\nY,5,2\r\n",
       true},
      {"t.tsv",
       "\tcontrol\ttreated\nA101T\t12\t4\ncodon 248\t3\t6\n"
       "G12D\t0\t3\nR175H\t8\t10\nY\t5\t2\n",
       true},
      {"t.txt", "# two spectra\nA 12 4\nB 3 6\n\nC 0 3\nD 8 10\nE 5 2\n",
       false},
      {"t.scsv",
       "MutationType;control;treated;other\nA;12;4;x\nB;3;6;x\n"
       "C;0;3;x\nD;8;10;x\nE;5;2;x\nF;0;0;7\n",
       true},
  };
  for (const char* seed : {"0", "30081", "942377567"}) {
    Outcome classic = runfile("c.d8t", kClassic,
                              {"-n", "3000", "-s", seed, "--format", "json"});
    ASSERT_EQ(classic.status, 0) << classic.err;
    JValue want = json(classic);
    for (const auto& l : layouts) {
      std::vector<std::string> args = {"-n", "3000",     "-s",
                                       seed, "--format", "json"};
      if (std::string(l.name) == "t.scsv") {
        args.push_back("--columns");
        args.push_back("control,3");
      }
      Outcome o = runfile(l.name, l.bytes, args);
      ASSERT_EQ(o.status, 0) << l.name << o.err;
      JValue v = json(o);
      EXPECT_EQ(v["count"].num, want["count"].num) << l.name << seed;
      EXPECT_EQ(v["chi_square"].num, want["chi_square"].num) << l.name;
      EXPECT_EQ(v["p_value"].num, want["p_value"].num) << l.name;
      EXPECT_EQ(v["rows"].num, 5) << l.name;
      ASSERT_EQ(v["spectra"].arr.size(), 2u) << l.name;
      if (l.header) {
        EXPECT_EQ(v["spectra"].arr[0].str, "control") << l.name;
        EXPECT_EQ(v["spectra"].arr[1].str, "treated") << l.name;
      }
    }
  }
}

TEST(LabelledBatchTest, TheJsonNamesSpectraAndLeftOutCategoriesAfterTheFile) {
  Outcome o = runfile("t.csv",
                      "ctx,dose0,dose1\nA[C>A]A,3,1\nA[C>G]T,0,0\n"
                      "A[C>T]G,5,9\n\"x\"\"y\",0,0\nT[T>G]T,2,2\n",
                      {"-n", "200", "-s", "4", "--format", "json"});
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v = json(o);
  std::vector<std::string> keys = v.keys();
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(keys[0], "file");
  EXPECT_EQ(keys[1], "spectra");
  EXPECT_EQ(keys[2], "left_out");
  EXPECT_EQ(keys[3], "spectra_type");
  ASSERT_EQ(v["left_out"].arr.size(), 2u);
  EXPECT_EQ(v["left_out"].arr[0].str, "A[C>G]T");
  EXPECT_EQ(v["left_out"].arr[1].str, "x\"y");
  EXPECT_EQ(v["rows"].num, 3);
  EXPECT_EQ(o.err,
            "mcspectra: t.csv: left out 2 categories with no mutants: "
            "A[C>G]T, x\"y\n");
  // The text names the spectra.
  Outcome t = runfile("t.csv", "ctx,dose0,dose1\nA,3,1\nB,5,9\n",
                      {"-n", "50", "-s", "4"});
  EXPECT_TRUE(has(t.out, "\nSpectra compared: dose0, dose1\n")) << t.out;
}

// Three doses: the r x c table with all margins fixed, its totals per
// spectrum, and no exact value (noted, not an error).
TEST(LabelledBatchTest, MoreThanTwoSpectra) {
  const std::string three =
      "strain,dose0,dose1,dose2\nA,12,10,9\nB,3,5,4\nC,7,2,6\nD,1,8,3\n";
  Outcome o =
      runfile("d.csv", three,
              {"-n", "20000", "-s", "3", "--format", "json", "--exact"});
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v = json(o);
  ASSERT_EQ(v["mutants"].arr.size(), 3u);
  EXPECT_EQ(v["mutants"].arr[0].num, 23);
  EXPECT_EQ(v["mutants"].arr[1].num, 25);
  EXPECT_EQ(v["mutants"].arr[2].num, 22);
  EXPECT_EQ(v["exact"].kind, JValue::NUL);
  EXPECT_TRUE(has(o.err,
                  "exact p value is not available for more than two "
                  "spectra"))
      << o.err;
  // Pearson's statistic of the 4 x 3 table, by hand: sum (o - e)^2 / e.
  const double c[4][3] = {{12, 10, 9}, {3, 5, 4}, {7, 2, 6}, {1, 8, 3}};
  double col[3] = {23, 25, 22}, x2 = 0;
  for (const auto& r : c) {
    double rs = r[0] + r[1] + r[2];
    for (int j = 0; j < 3; j++) {
      double e = rs * col[j] / 70;
      x2 += (r[j] - e) * (r[j] - e) / e;
    }
  }
  EXPECT_NEAR(v["chi_square"].num, x2, 1e-12 * x2);
  // Its p value from the chi-square distribution with 6 degrees of freedom
  // is 0.136; the permutation p value of these sparse counts lies near it.
  EXPECT_GT(v["p_value"].num, 0.08);
  EXPECT_LT(v["p_value"].num, 0.2);
  Outcome t = runfile("d.csv", three, {"-n", "100", "-s", "3"});
  EXPECT_TRUE(has(t.out, "The probability that the 3 spectra are the same"))
      << t.out;
  EXPECT_TRUE(has(t.out, "Spectra compared: dose0, dose1, dose2\n"));
}

// 5000 mutants, past the classic file's 1000, and a signature matrix of
// 96 contexts with 4500.
TEST(LabelledBatchTest, ManyMutants) {
  std::string sig = "MutationType\tS1\tS2\n";
  const char* b = "ACGT";
  const char* sub[] = {"C>A", "C>G", "C>T", "T>A", "T>C", "T>G"};
  int k = 0, total = 0;
  for (const char* s : sub) {
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 4; j++) {
        int x = 10 + (k * 7) % 41, y = 12 + (k * 5) % 37;
        total += x + y;
        sig += std::string(1, b[i]) + "[" + s + "]" + b[j] + "\t" +
               std::to_string(x) + "\t" + std::to_string(y) + "\n";
        k++;
      }
    }
  }
  Outcome o =
      runfile("sig.tsv", sig, {"-n", "2000", "-s", "9", "--format", "json"});
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v = json(o);
  EXPECT_EQ(v["rows"].num, 96);
  EXPECT_EQ(v["mutants"].arr[0].num + v["mutants"].arr[1].num, total);
  EXPECT_GT(total, 4000);
  EXPECT_EQ(v["iterations"].num, 2000);
  Outcome big = runfile("big.csv", "c,a,b\nx,2000,500\ny,500,2000\n",
                        {"-n", "500", "-s", "1", "--format", "json"});
  ASSERT_EQ(big.status, 0) << big.err;
  EXPECT_EQ(json(big)["count"].num, 0);  // far apart
}

// Each fault with its place: "FILE:LINE:COLUMN: MESSAGE" on standard
// error, status 65 (64 for --columns that do not fit the file), and the
// same in the JSON object.
TEST(LabelledBatchTest, FaultsNameTheirPlace) {
  const struct {
    std::string bytes;
    std::vector<std::string> more;
    int status;
    long line, column;
    const char* message;
  } cases[] = {
      {"c,a,b\nx,1,2\ny,3,12.5\n",
       {},
       65,
       3,
       3,
       "\"12.5\" is not a whole number of mutants: counts of mutants are "
       "needed, not proportions or percentages"},
      {"c,a,b\nx,1,NA\ny,3,4\n", {}, 65, 2, 3, ""},
      {"c,a,b\nx,1,\ny,3,4\n", {}, 65, 2, 3, ""},
      // A fault of the whole line has no column.
      {"c,a,b\nx,1,2\ny,3\n",
       {},
       65,
       3,
       0,
       "the line holds 2 fields, where line 2 holds 3"},
      {"c,a,b\nx,1,2\ny,3,4\n", {"--columns", "a,zz"}, 64, 0, 0, ""},
      {"c,a,b\nx,1,2\ny,3,4\n", {"--columns", "a,a"}, 64, 0, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-n", "10", "-s", "1"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    Outcome t = runfile("bad.csv", c.bytes, args);
    EXPECT_EQ(t.status, c.status) << c.bytes << t.err;
    std::string place = c.line == 0     ? ""
                        : c.column == 0 ? ":" + std::to_string(c.line)
                                        : ":" + std::to_string(c.line) + ":" +
                                              std::to_string(c.column);
    EXPECT_EQ(t.err.rfind("mcspectra: bad.csv" + place + ": ", 0), 0u)
        << c.bytes << t.err;
    if (*c.message) {
      EXPECT_EQ(t.err, "mcspectra: bad.csv" + place + ": " + c.message + "\n");
    }
    EXPECT_EQ(t.out, "");  // not even the seed line
    args.push_back("--format=json");
    Outcome j = runfile("bad.csv", c.bytes, args);
    EXPECT_EQ(j.status, c.status);
    JValue v = json(j);
    EXPECT_EQ(v["error"]["code"].num, c.status);
    EXPECT_EQ(v["error"]["file"].str, "bad.csv");
    if (c.line > 0) {
      EXPECT_EQ(v["error"]["line"].num, c.line);
      if (c.column > 0) {
        EXPECT_EQ(v["error"]["column"].num, c.column);
      } else {
        EXPECT_EQ(v["error"]["column"].kind, JValue::NUL);
      }
    }
  }
  // At the prompt only classic data files are read: --columns needs -n.
  Outcome p = runfile("bad.csv", "c,a,b\nx,1,2\n", {"--columns", "a,b"});
  EXPECT_EQ(p.status, 64);
}

// The README's pipe: a TSV with a header through standard input.
TEST(LabelledBatchTest, AHeaderedTableThroughAPipe) {
  Scratch s;
  Outcome o = runprogram(
      s.dir(), {"-n", "500", "-s", "2", "-f", "-", "--format", "json"},
      "control\ttreated\n12\t4\n3\t6\n0\t3\n8\t10\n5\t2\n");
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v = json(o);
  EXPECT_EQ(v["rows"].num, 5);
  EXPECT_EQ(v["spectra"].arr[1].str, "treated");
}

}  // namespace
