// The layouts spreadsheets, R, pandas and lab notebooks write, through the
// built program in batch mode: each is read as its user meant (the same
// answer, bit for bit, as the plain table of the same counts), or refused
// with its place and the way out; every reading that could be a guess is
// said on standard error and in the JSON's warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batchrun.h"

namespace {

using strings = std::vector<std::string>;

// The plain table every readable layout below holds.
const char kPlain[] =
    "c,control,treated\nA,12,4\nB,3,6\nC,0,3\nD,8,10\nE,5,2\n";

// One layout and what its run must report. The bytes must hold the same counts as kPlain, in the
// same order, because the loop below compares their statistic and count with those of the plain
// run.
struct readcase {
  const char* name;
  std::string bytes;
  // Appended after the shared arguments, so a case lists just its own, such as --columns 2,3 where
  // no header names the samples.
  strings args;      // besides -n, -s and --format json
  // In the order compared. Columns without a header go by their place in the file, labels counted,
  // so the first counts after one label column are "column 2".
  strings spectra;   // the compared columns' names
  // The number and order of warnings must match exactly, though each text is matched only in part.
  // An empty list demands silence: a warning on a clear layout fails the case.
  strings warnings;  // a part of each warning, in order
};

// Runs each layout with the same seed and number of tables as the plain table and demands
// identical results, so a total taken as a sample or a header taken as a category shows up as a
// different answer.
TEST(LayoutsBatchTest, AmbiguousLayoutsAreReadAsMeantAndSaid) {
  const std::vector<readcase> cases = {
      {"a Total column beside the samples",
       "c,control,treated,Total\nA,12,4,16\nB,3,6,9\nC,0,3,3\nD,8,10,18\n"
       "E,5,2,7\n",
       {},
       {"control", "treated"},
       {"column 4 (\"Total\") is named as a total: left out"}},
      {"a column that sums the others, unnamed",
       "c,control,treated,both\nA,12,4,16\nB,3,6,9\nC,0,3,3\nD,8,10,18\n"
       "E,5,2,7\n",
       {},
       {"control", "treated"},
       {"column 4 (\"both\") is the sum of the other columns"}},
      {"a Total line at the bottom",
       std::string(kPlain) + "Total,28,25\n",
       {},
       {"control", "treated"},
       {"line 7 (\"Total\") is named as a total: left out"}},
      {"a line that sums the lines above it, and a Sum column",
       "c,control,treated,Sum\nA,12,4,16\nB,3,6,9\nC,0,3,3\nD,8,10,18\n"
       "E,5,2,7\nall of them,28,25,53\n",
       {},
       {"control", "treated"},
       {"column 4 (\"Sum\") is named as a total",
        "line 7 (\"all of them\") is the sum of the lines above it"}},
      {"sample names that are numbers",
       "MutationType\t1024\t1025\nA\t12\t4\nB\t3\t6\nC\t0\t3\nD\t8\t10\n"
       "E\t5\t2\n",
       {},
       {"1024", "1025"},
       {}},
      {"numbered samples as R's write.table writes them",
       "1024 1025\nA 12 4\nB 3 6\nC 0 3\nD 8 10\nE 5 2\n",
       {},
       {"1024", "1025"},
       {"line 1 holds numbers only and one field fewer than the lines "
        "below: read as the header"}},
      {"a commented header above positions",
       "# position,control,treated\n101,12,4\n102,3,6\n110,0,3\n120,8,10\n"
       "130,5,2\n",
       {},
       {"control", "treated"},
       {"line 1, a comment, names the columns: read as the header"}},
      {"positions without a header, with --columns",
       "101,12,4\n102,3,6\n110,0,3\n120,8,10\n130,5,2\n",
       {"--columns", "2,3"},
       {"column 2", "column 3"},
       {}},
      {"a trailing separator on every line",
       "c;control;treated;\nA;12;4;\nB;3;6;\nC;0;3;\nD;8;10;\nE;5;2;\n",
       {},
       {"control", "treated"},
       {}},
      {"a label that starts with '#'",
       "c,control,treated\nA,12,4\n#B,3,6\nC,0,3\nD,8,10\n# a note\nE,5,2\n",
       {},
       {"control", "treated"},
       {"line 3 starts with \"#\" but holds counts: read as a category",
        "line 6 inside the table starts with \"#\" and is skipped"}},
      {"two spectra cut from a wider table (the README's pipe)",
       "control\ttreated\n12\t4\n3\t6\n0\t3\n8\t10\n5\t2\n",
       {},
       {"control", "treated"},
       {}},
      {"a Total column chosen by --columns is compared",
       "c,control,treated,Total\nA,12,4,16\nB,3,6,9\nC,0,3,3\nD,8,10,18\n"
       "E,5,2,7\n",
       {"--columns", "control,treated"},
       {"control", "treated"},
       {}},
  };
  for (const char* seed : {"1", "942377567"}) {
    // The reference is run again for each seed, because the count depends on the random draws and
    // can be compared only between runs that share them.
    Outcome plain = runfile("plain.csv", kPlain,
                            {"-n", "2000", "-s", seed, "--format", "json"});
    // An ASSERT leaves the whole test, not just this turn of the loop: without a good reference no
    // case below could be judged.
    ASSERT_EQ(plain.status, 0) << plain.err;
    JValue want = json(plain);
    for (const readcase& c : cases) {
      SCOPED_TRACE(c.name);
      strings args = {"-n", "2000", "-s", seed, "--format", "json"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      // Commas, tabs, semicolons and spaces all go under the one name t.txt, so the name says
      // nothing of the separator. It also returns in the warnings expected below.
      Outcome o = runfile("t.txt", c.bytes, args);
      // A warning does not change the exit status: doubtful but readable layouts still end with 0.
      ASSERT_EQ(o.status, 0) << o.err;
      JValue v = json(o);
      // A Total line kept by mistake would make a sixth category here.
      EXPECT_EQ(v["rows"].num, 5);
      // Exact equality, with no tolerance: the same counts must go through the same arithmetic to
      // the last bit.
      EXPECT_EQ(v["chi_square"].num, want["chi_square"].num);
      EXPECT_EQ(v["count"].num, want["count"].num);
      // The size is asserted before the element is read, here and for the lists below, so a short
      // array fails cleanly instead of being indexed past its end.
      ASSERT_EQ(v["mutants"].arr.size(), 2u);
      // The control column sums to 12 + 3 + 0 + 8 + 5 = 28. With the Total line counted in, it
      // would be 56.
      EXPECT_EQ(v["mutants"].arr[0].num, 28);
      ASSERT_EQ(v["spectra"].arr.size(), c.spectra.size());
      for (size_t k = 0; k < c.spectra.size(); k++)
        EXPECT_EQ(v["spectra"].arr[k].str, c.spectra[k]);
      std::string stderrwarnings;
      if (c.warnings.empty()) {
        // No warnings means a null here, not an empty array, and nothing at all on standard error.
        EXPECT_EQ(v["warnings"].kind, JValue::NUL) << o.err;
        EXPECT_EQ(o.err, "");
        continue;
      }
      ASSERT_EQ(v["warnings"].arr.size(), c.warnings.size()) << o.err;
      for (size_t k = 0; k < c.warnings.size(); k++) {
        EXPECT_TRUE(has(v["warnings"].arr[k].str, c.warnings[k]))
            << v["warnings"].arr[k].str;
        // Built from the full JSON texts rather than the expected parts, so the two outputs must
        // agree word for word and in order.
        stderrwarnings +=
            "mcspectra: t.txt: warning: " + v["warnings"].arr[k].str + "\n";
      }
      // Compared whole: any further line on standard error, or one missing, fails.
      EXPECT_EQ(o.err, stderrwarnings);
    }
  }
}

// Leading label columns name the category together: the lab's layout of a
// position and its change, in every output.
TEST(LayoutsBatchTest, LabelColumnsTogetherNameTheCategory) {
  // Neither label column is enough alone: 160 stands on two lines and C>T on two others. Only the
  // pair tells the five categories apart.
  const std::string table =
      "155 C>T 1 0\n160 G>A 0 7\n160 G>T 2 1\n171 A>G 4 2\n180 C>T 3 3\n";
  for (const char* format : {"json", "tsv", "text"}) {
    Outcome o =
        runfile("lab.txt", table,
                {"-n", "100", "-s", "1", "--categories", "--format", format});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(has(o.out, "160 G>A")) << format << o.out;
    EXPECT_TRUE(has(o.out, "160 G>T")) << format;
    EXPECT_EQ(o.err, "") << format;
  }
  // The searches above show that the label is printed somewhere. This run checks that it is the
  // label field of the right entry.
  JValue v = json(
      runfile("lab.txt", table,
              {"-n", "100", "-s", "1", "--categories", "--format", "json"}));
  // Five entries, not four: the two lines at 160 must not be merged.
  ASSERT_EQ(v["categories"].arr.size(), 5u);
  EXPECT_EQ(v["categories"].arr[1]["label"].str, "160 G>A");
  // There is no header and the two label columns count as places, so the first spectrum is column
  // 3, not column 1.
  EXPECT_EQ(v["spectra"].arr[0].str, "column 3");
}

// A file that must be turned down, with the message and place its user should see.
struct refusal {
  const char* name;
  // A std::string rather than a C string, because one case holds a NUL byte, at which a C string
  // would end.
  std::string bytes;
  strings args;
  const char* part;   // of the message
  // Both count from 1, and the column counts fields, not characters: in "A,3,+5" the fault is at
  // column 3. Both are 0 when the fault is the kind of file, as with a VCF.
  long line, column;  // 0: none given
};

// Many cases put the bad count on the first line, where "A,NA,5" might pass for a header and its
// row vanish unseen. The place expected, 1:2, shows that the line was read as data and the field
// itself blamed.
TEST(LayoutsBatchTest, MisleadingFilesAreRefusedWithTheirPlace) {
  const std::vector<refusal> cases = {
      {"positions without a header",
       "101,12,4\n102,3,6\n110,0,3\n120,8,10\n130,5,2\n",
       {},
       "column 1 rises from line to line (101, 102, 110, ...) as positions "
       "do: name the spectra to compare with --columns",
       1,
       1},
      {"a first line with NA",
       "A,NA,5\nB,3,6\nC,1,1\n",
       {},
       "\"NA\" is not a whole number of mutants",
       1,
       2},
      {"a first line with 1e3",
       "A,1e3,5\nB,3,6\nC,1,1\n",
       {},
       "\"1e3\" is not a whole number of mutants",
       1,
       2},
      {"a first line with 1.0",
       "A;1.0;5\nB;3;6\nC;1;1\n",
       {},
       "\"1.0\" is not a whole number of mutants: counts of mutants are "
       "needed, not proportions",
       1,
       2},
      {"a first line with -1",
       "A\t-1\t5\nB\t3\t6\nC\t1\t1\n",
       {},
       "\"-1\" is not a whole number of mutants",
       1,
       2},
      {"a first line with 0x10",
       "A,0x10,5\nB,3,6\nC,1,1\n",
       {},
       "\"0x10\" is not a whole number of mutants",
       1,
       2},
      {"a first line with 1,000",
       "A,\"1,000\",5\nB,3,6\nC,1,1\n",
       {},
       "\"1,000\" is not a whole number of mutants",
       1,
       2},
      {"a first line with +5",
       "A,3,+5\nB,3,6\nC,1,1\n",
       {},
       "\"+5\" is not a whole number of mutants",
       1,
       3},
      {"a classic file with a minus sign",
       "1 -1\n2 3\n4 5\n",
       {},
       "\"-1\" is not a whole number of mutants",
       1,
       2},
      {"a label of bytes that are not UTF-8",
       "c,a,b\nx,1,2\n\xff\xfe,4,4\n",
       {},
       "the label \"\\xFF\\xFE\" is not UTF-8 text",
       3,
       1},
      {"an overlong UTF-8 label",
       "c,a,b\nx,1,2\n\xc0\xaf,4,4\n",
       {},
       "the label \"\\xC0\\xAF\" is not UTF-8 text",
       3,
       1},
      {"a NUL byte in a CSV",
       std::string("c,a,b\nx,1,2\ny,3,\0\n", 19),
       {},
       "a NUL byte: the file is not text",
       3,
       3},
      {"proportions",
       "c,a,b\nx,0.25,0.5\ny,0.75,0.5\n",
       {},
       "counts of mutants are needed, not proportions or percentages",
       2,
       2},
      {"a long table",
       "sample,category,count\ns1,A,3\ns1,B,4\ns2,A,5\n",
       {},
       "this looks like a long table",
       2,
       3},
      {"a VCF",
       "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\n1\t10\t.\tA\tC\n",
       {},
       "this is a VCF file: a list of mutations, not a table of counts",
       0,
       0},
      {"a MAF",
       "Hugo_Symbol\tChromosome\tStart_Position\tTumor_Sample_Barcode\n"
       "TP53\t17\t7675088\tT1\n",
       {},
       "this is a MAF file: a list of mutations",
       0,
       0},
      {"two label columns and one of counts",
       "160 G>A 7\n171 A>G 2\n",
       {},
       "this looks like a long table",
       1,
       3},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    strings args = {"-n", "100", "-s", "1", "--format", "json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = runfile("bad.csv", c.bytes, args);
    // 65 is the data error status of sysexits.h. EXPECT rather than ASSERT lets the message and
    // place still be checked when the status is wrong.
    EXPECT_EQ(o.status, 65) << o.err;
    JValue e = json(o)["error"];
    EXPECT_TRUE(has(e["message"].str, c.part)) << e["message"].str;
    // A refusal without a place has null here, which is mapped to the 0 of the case table. A line
    // given where none is expected therefore fails too.
    EXPECT_EQ(e["line"].kind == JValue::NUL ? 0 : e["line"].num, c.line);
    EXPECT_EQ(e["column"].kind == JValue::NUL ? 0 : e["column"].num, c.column);
    std::string place = c.line > 0 ? ":" + std::to_string(c.line) + ":" +
                                         std::to_string(c.column)
                                   : "";
    // The closing colon and space pin the place down: ":1:1: " does not match ":1:12: ", and
    // "bad.csv: " does not match a message that carries a place.
    EXPECT_TRUE(has(o.err, "mcspectra: bad.csv" + place + ": ")) << o.err;
  }
}

}  // namespace
