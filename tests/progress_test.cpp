// Batch mode's progress line on a terminal, timed by the scripted clock:
// when it shows, what it says, how it is cut and erased, and that it is
// gone before the result. The clock's readings are the run's start, one
// at every 1024th pass (the only passes that look at the clock), and the
// end; 91 ticks are 5 seconds. The expected lines were worked out by hand
// from the counts and the readings.
#include <string>
#include <vector>

#include "input/datafile.h"
#include "run/entry.h"
#include "testutil.h"

namespace {

class ProgressTest : public ScriptedTest {
 protected:
  // 5000 iterations on one worker of a 5-row table, standard error a
  // terminal; the exit status.
  int run() {
    sp.files[kDataFileName] = "12 4\n3 6\n0 3\n8 10\n5 2\n";
    sp.errtty = true;
    const char* argv[] = {"mcspectra", "-n", "5000",     "-j",   "1",
                          "-s",        "3",  "Position", nullptr};
    return mcspectra(8, argv);
  }
  // The size of what was told to errinplace(), call by call.
  std::vector<size_t> widths() const {
    std::vector<size_t> w;
    for (const auto& c : sp.inplace) w.push_back(c.columns);
    return w;
  }
};

// A line once at least 5 ticks (a quarter of a second) have passed since
// the last, saying how many passes are done and how long the rest will
// take at the pace so far; erased before the result is printed.
TEST_F(ProgressTest, UpdatedEveryQuarterSecondAndErasedBeforeTheResult) {
  // At the 1024th pass 4 ticks (no line), at the 2048th 5 s, at the 3072nd
  // 4 ticks on (no line), at the 4096th 10 s.
  sp.monoclock = {0, 4, 91, 95, 182};
  ASSERT_EQ(run(), 0) << sp.errors;
  EXPECT_EQ(sp.errors,
            "\rmcspectra: 2047 of 5000 iterations done (41%), about 7 s "
            "left\x1b[K"
            "\rmcspectra: 4095 of 5000 iterations done (82%), about 2 s "
            "left\x1b[K"
            "\r\x1b[K");
  ASSERT_FALSE(sp.inplace.empty());
  EXPECT_EQ(sp.inplace.back().columns, 0u);  // erased, and said so
  EXPECT_EQ(sp.inplace.back().errat, sp.errors.size());
  // Before any of the result: standard output is the writer's alone, so
  // nothing of it (not even the seed's line) comes before the run's end.
  size_t result = sp.screen.find("The probability");
  ASSERT_NE(result, std::string::npos) << sp.screen;
  EXPECT_LE(sp.inplace.back().screenat, result);
  EXPECT_EQ(sp.inplace.back().screenat, 0u);
  // The seed's line opens the result.
  EXPECT_EQ(sp.screen.rfind("\nRandom number generator seeded with 3\n---", 0),
            0u);
  EXPECT_NE(sp.screen.find("based on 5000 iterations"), std::string::npos);
  EXPECT_NE(sp.screen.find("Time to execute 5000 iterations with 53 mutants: "
                           "10.0 seconds"),
            std::string::npos)
      << sp.screen;
}

// A terminal that takes no escape sequences: a shorter line is padded with
// blanks over the longer one before it, and the end blanks the line out.
// What a signal would erase is never less than what is on the screen.
TEST_F(ProgressTest, ADumbTerminalGetsBlanks) {
  sp.errdumbterm = true;
  sp.monoclock = {0, 91, 182, 273, 364};
  ASSERT_EQ(run(), 0) << sp.errors;
  const std::string l1 =
      "mcspectra: 1023 of 5000 iterations done (20%), about 19 s left";
  const std::string l2 =
      "mcspectra: 2047 of 5000 iterations done (41%), about 14 s left";
  const std::string l3 =
      "mcspectra: 3071 of 5000 iterations done (61%), about 9 s left";
  const std::string l4 =
      "mcspectra: 4095 of 5000 iterations done (82%), about 4 s left";
  EXPECT_EQ(sp.errors, "\r" + l1 + "\r" + l2 + "\r" + l3 + " " + "\r" + l4 +
                           "\r" + std::string(l4.size(), ' ') + "\r");
  EXPECT_EQ(sp.errors.find('\x1b'), std::string::npos);
  // Before each line the wider of it and the last, after it its own.
  EXPECT_EQ(widths(), (std::vector<size_t>{62, 62, 62, 62, 62, 61, 61, 61, 0}));
}

// The line is cut to one column less than the terminal is wide, so that
// it never wraps (a wrapped line could not be rewritten in place).
TEST_F(ProgressTest, CutToTheTerminalsWidth) {
  sp.errcols = 40;
  sp.monoclock = {0, 91, 182, 273, 364};
  ASSERT_EQ(run(), 0) << sp.errors;
  EXPECT_EQ(sp.errors,
            "\rmcspectra: 1023 of 5000 iterations done\x1b[K"
            "\rmcspectra: 2047 of 5000 iterations done\x1b[K"
            "\rmcspectra: 3071 of 5000 iterations done\x1b[K"
            "\rmcspectra: 4095 of 5000 iterations done\x1b[K"
            "\r\x1b[K");
}

// Not a terminal: no line at all, however long the run takes.
TEST_F(ProgressTest, NoLineWhenStandardErrorIsNoTerminal) {
  sp.monoclock = {0, 91, 182, 273, 364};
  sp.files[kDataFileName] = "12 4\n3 6\n0 3\n8 10\n5 2\n";
  const char* argv[] = {"mcspectra", "-n", "5000", "-j",
                        "1",         "-s", "3",    nullptr};
  ASSERT_EQ(mcspectra(7, argv), 0);
  EXPECT_EQ(sp.errors, "");
  EXPECT_TRUE(sp.inplace.empty());
}

}  // namespace
