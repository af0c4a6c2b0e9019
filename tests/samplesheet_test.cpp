// The sample sheet of --groups (input/samplesheet.h): the design a sheet
// gives a table, and a table of bad sheets, each fault with its message
// and its place in the sheet.
#include "input/samplesheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A table of four samples, s1 to s4, over three categories; s4 holds no
// mutant of the first two categories.
labelled table() {
  labelled lt;
  status err;
  EXPECT_TRUE(parselabelled("c,s1,s2,s3,s4\nx,1,2,3,0\ny,4,5,6,0\nz,7,8,9,5\n",
                            nullptr, &lt, &err))
      << err.message;
  return lt;
}

TEST(SampleSheetTest, TheDesignAndThePooledTable) {
  // Quotes, a byte order mark, CR LF, a '#' line, columns in any order and
  // case, a column the sheet does not use; s2 is left out.
  std::string sheet =
      "\xEF\xBB\xBFNote,GROUP,Sample,Stratum\r\n# a comment\r\n"
      "a,\"treated\",s4,p1\r\nb,control,s1,p1\r\nc,treated,\"s3\",p2\r\n";
  samplesheet sh;
  status err;
  ASSERT_TRUE(parsesheet(sheet, &sh, &err)) << err.message;
  ASSERT_EQ(sh.rows.size(), 3u);
  EXPECT_TRUE(sh.strata);
  labelled lt = table();
  sheetdesign d;
  ASSERT_TRUE(matchsheet(sh, lt, &d, &err)) << err.message;
  EXPECT_EQ(d.groups, (std::vector<std::string>{"treated", "control"}));
  EXPECT_EQ(d.strata, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(d.samples, (std::vector<std::string>{"s1", "s3", "s4"}));
  EXPECT_EQ(d.group, (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(d.stratum, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(d.unlisted, (std::vector<std::string>{"s2"}));
  std::vector<int64_t> samples;
  poolgroups(d, &lt, &samples);
  EXPECT_EQ(lt.spectra, (std::vector<std::string>{"treated", "control"}));
  EXPECT_EQ(lt.rows, 3);
  // treated = s3 + s4, control = s1, category by category.
  EXPECT_EQ(lt.counts, (std::vector<int64_t>{3, 1, 6, 4, 14, 7}));
  EXPECT_EQ(lt.coltotal, (std::vector<int64_t>{23, 12}));
  EXPECT_EQ(samples, (std::vector<int64_t>{1, 3, 0, 4, 6, 0, 7, 9, 5}));
}

TEST(SampleSheetTest, ACategoryWithoutTheSheetsSamplesIsLeftOut) {
  labelled lt;
  status err;
  ASSERT_TRUE(parselabelled("c,a,b,c\nx,1,2,3\ny,0,0,6\nz,7,8,9\n", nullptr,
                            &lt, &err));
  samplesheet sh;
  ASSERT_TRUE(parsesheet("sample,group\na,g1\nb,g2\n", &sh, &err));
  sheetdesign d;
  ASSERT_TRUE(matchsheet(sh, lt, &d, &err));
  std::vector<int64_t> samples;
  poolgroups(d, &lt, &samples);
  EXPECT_EQ(lt.labels, (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(lt.leftout, (std::vector<std::string>{"y"}));
}

TEST(SampleSheetTest, EachFaultHasItsPlace) {
  const struct {
    const char* sheet;
    const char* message;  // a part of it
    long line, column;
  } cases[] = {
      {"", "the sample sheet is empty", 0, 0},
      {"name,group\ns1,a\n", "names no sample column", 1, 1},
      {"sample;kind\ns1;a\n", "names no group column", 1, 1},
      {"sample,group\n\ns1,a\ns2\n", "the line holds 1 field", 4, 2},
      {"sample,group\ns1,\n", "an empty group", 2, 2},
      {"sample,group,stratum\ns1,a,\n", "an empty stratum", 2, 3},
      {"sample,group\ns1,a\n\"s1\",b\n",
       "the sample \"s1\" is listed twice (lines 2 and 3)", 3, 1},
      {"sample,group\ns1,\"a\n", "quote", 2, 2},
      {"sample,group\ns1,a\ns9,b\n", "the sample \"s9\" is no count column", 3,
       1},
      {"group,sample\na,s1\nb,s4\na,s2\n", "the group \"b\" holds no mutants",
       3, 1},
      {"sample,group\ns1,a\ns2,a\n", "names one group: two or more", 3, 2},
      {"sample,group\n", "names no group", 1, 2},
  };
  for (const auto& c : cases) {
    samplesheet sh;
    sheetdesign d;
    status err;
    labelled lt;
    ASSERT_TRUE(parselabelled("c,s1,s2,s4\nx,1,2,0\ny,4,5,0\n", nullptr, &lt,
                              &err, true));
    bool ok = parsesheet(c.sheet, &sh, &err) && matchsheet(sh, lt, &d, &err);
    ASSERT_FALSE(ok) << c.sheet;
    EXPECT_EQ(err.code, kStatusData) << c.sheet;
    EXPECT_NE(err.message.find(c.message), std::string::npos)
        << c.sheet << ": " << err.message;
    EXPECT_EQ(err.line, c.line) << c.sheet << ": " << err.message;
    EXPECT_EQ(err.column, c.column) << c.sheet << ": " << err.message;
  }
}

}  // namespace
