// A batch run's file refused as its bytes come, once they show it cannot
// be a labelled table: a line past 1 MiB, or 1 MiB without a field
// separator. Standard input here fails to read past 2 MiB, so a refusal
// that waited for more (for the end, or for 256 MiB) shows as that
// failure instead of the refusal.
#include "input/tablefile.h"

#include <string>
#include <vector>

#include "run/entry.h"
#include "testutil.h"

namespace {

class TableFileTest : public ScriptedTest {
 protected:
  // mcspectra -n 10 -f - on standard input holding `in`; the exit status.
  int run(const std::string& in) {
    mcreset();
    sp.stdindata = in;
    sp.readfaults["-"] = {2u << 20, "Input/output error"};
    const char* argv[] = {"mcspectra", "-n", "10", "-s",
                          "1",         "-f", "-",  nullptr};
    return mcspectra(7, argv);
  }
};

// `yes`'s "y" lines, one endless line, and a long line after a good start
// whose line ends are LF, CR LF or lone CRs.
TEST_F(TableFileTest, WhatCannotBeATableIsRefusedWithinItsFirstMiB) {
  const size_t kMiB = 1u << 20;
  std::string ys;
  for (size_t i = 0; i < 2 * kMiB; i++) ys += "y\n";
  const std::string longline(3 * kMiB, 'a');
  const char* nosep =
      "mcspectra: -: 1 MiB without a tab, comma, semicolon or blank: no line "
      "of it holds a label and a count, so this is no table\n";
  struct {
    const char* what;
    std::string in;
    std::string err;
  } cases[] = {
      {"yes", ys, nosep},
      {"one endless line", longline, nosep},
      {"LF", "a,b,c\nx,1,2\n" + longline,
       "mcspectra: -:3: a line longer than 1 MiB: no table has one\n"},
      {"CR LF", "a,b,c\r\nx,1,2\r\n" + longline,
       "mcspectra: -:3: a line longer than 1 MiB: no table has one\n"},
      {"CR", "a,b,c\rx,1,2\r\r" + longline,
       "mcspectra: -:4: a line longer than 1 MiB: no table has one\n"},
  };
  for (const auto& c : cases) {
    sp.errors.clear();
    EXPECT_EQ(run(c.in), 65) << c.what;
    EXPECT_EQ(sp.errors, c.err) << c.what;
    EXPECT_EQ(sp.openfiles, 0) << c.what;
  }
}

// The bounds themselves: a line of exactly 1 MiB is a table's (here a
// long label), one byte more is not; a first separator as the file's
// 1048576th byte (after a long comment) comes in time, one byte later it
// does not. A classic file is no labelled table and may have a line that
// long (blanks between its numbers).
TEST_F(TableFileTest, TheBoundsAreOneMiB) {
  const size_t kMiB = 1u << 20;
  const std::string rest = "k2,3,4\n";
  // The label line: label, ",1,2", exactly kMiB bytes before its LF.
  std::string label(kMiB - 4, 'L');
  EXPECT_EQ(run("s,a,b\n" + label + ",1,2\n" + rest), 0) << sp.errors;
  EXPECT_EQ(run("s,a,b\n" + label + "L,1,2\n" + rest), 65);
  EXPECT_EQ(sp.errors,
            "mcspectra: -:2: a line longer than 1 MiB: no table has one\n");
  // The comment: '#', x's and its LF, then "k1" and the first comma.
  std::string comment = "#" + std::string(kMiB - 5, 'x') + "\n";
  sp.errors.clear();
  EXPECT_EQ(run(comment + "k1,1,2\n" + rest), 0) << sp.errors;
  EXPECT_EQ(run("x" + comment + "k1,1,2\n" + rest), 65);
  EXPECT_NE(sp.errors.find("1 MiB without a tab"), std::string::npos)
      << sp.errors;
  sp.errors.clear();
  EXPECT_EQ(run("1 2" + std::string(kMiB + 10, ' ') + "\n3 4\n"), 0)
      << sp.errors;
}

}  // namespace
