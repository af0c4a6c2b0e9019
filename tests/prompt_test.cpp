#include <memory>
#include <string>

#include "core/errors.h"
#include "input/datafile.h"
#include "run/entry.h"
#include "run/phases.h"
#include "run/run.h"
#include "stats/rng/ranmar.h"
#include "testutil.h"

namespace {

class MontabTest : public ScriptedTest {
 protected:
  // mcspectra with the data file text, the typed input and one argument.
  int run(const std::string& data, const std::string& typed,
          const char* word = "Position") {
    sp.files[kDataFileName] = data;
    sp.input = typed;
    sp.inpos = 0;
    const char* argv[] = {"mcspectra", word, nullptr};
    return mcspectra(word ? 2 : 1, argv);
  }
  bool has(const std::string& text) const {
    return sp.screen.find(text) != std::string::npos;
  }
  static std::string failure(int16_t code) {
    return std::string("\n\n ") + ptrError[code] +
           "\nHit any key to continue...";
  }
  const std::vector<ScriptedPlatform::Sound> kAlert = {
      {110, 500}, {0, 50}, {30, 700}};
  const std::string kPrompt =
      "\n\n\n" + std::string(62, '*') +
      "\n*  1700 iterations ARE RECOMMENDED for statistical accuracy. *\n" +
      std::string(62, '*') +
      "\nHowever, you can perform less iterations, to have a quick look at "
      "the data.\n\n\nEnter number of iterations: ";
  const std::string kTable = "12 4\n3 6\n0 3\n8 10\n5 2\n";
};

TEST(SpectraTypeTest, CommandWordInAnyCase) {
  struct {
    const char* word;
    int16_t type;
  } cases[] = {{"PositionAndType", 1},
               {"positionandtype", 1},
               {"POSITIONANDTYPE", 1},
               {"pOsItIoNaNdTyPe", 1},
               {"Position", 2},
               {"position", 2},
               {"POSITION", 2},
               {"Positions", 0},
               {"Type", 0},
               {"Posit", 0},
               {"", 0},
               {nullptr, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(spectratype(c.word), c.type) << (c.word ? c.word : "(none)");
  }
}

TEST_F(MontabTest, MissingFileFailsBeforeAnythingIsShown) {
  sp.input = "more\n";
  const char* argv[] = {"mcspectra", nullptr};
  EXPECT_EQ(mcspectra(1, argv), E_NOFILE);  // the exit status is the code
  EXPECT_EQ(sp.screen, failure(E_NOFILE));
  EXPECT_EQ(sp.sounds, kAlert);
  EXPECT_EQ(sp.keywaits, 1);
  EXPECT_EQ(sp.inpos, 0u);  // the key is left unread
}

TEST_F(MontabTest, FirstReadingFailuresComeBeforeThePrompt) {
  struct {
    const char* data;
    int16_t code;
  } cases[] = {
      {"3 4 5\n", E_ODD}, {"12 7a\n", E_BADCHAR}, {"1;2\n", E_BADCHAR}};
  for (const auto& c : cases) {
    mcreset();
    sp.screen.clear();
    sp.sounds.clear();
    EXPECT_EQ(run(c.data, "60\n"), c.code);
    EXPECT_EQ(sp.screen, failure(c.code)) << c.data;
    EXPECT_EQ(sp.sounds, kAlert);
  }
}

TEST_F(MontabTest, ZeroRowFailsAfterThePrompt) {
  sp.clock = {4242};
  EXPECT_EQ(run("1 2\n0 0\n5 6\n", "60\n"), E_ZEROROW);
  EXPECT_EQ(sp.screen, "\nRandom number generator seeded with 4242\n" +
                           kPrompt + "\nReading 3 rows of data.\n" +
                           failure(E_ZEROROW));
  EXPECT_EQ(sp.keywaits, 1);
}

TEST_F(MontabTest, ProgressLinesAndResult) {
  sp.clock = {100, 200, 382};  // seed, loop start, loop end
  EXPECT_EQ(run(kTable, "60\n"), 0);
  std::string loop =
      "\n\nIterations remaining: 60\nIterations remaining: 35\n"
      "Iterations remaining: 10\n";
  EXPECT_TRUE(has("\nReading 5 rows of data.\n" + loop)) << sp.screen;
  ASSERT_EQ(sp.clear_at.size(), 1u);
  EXPECT_EQ(sp.clear_at[0], sp.screen.find(loop) + loop.size());
  EXPECT_TRUE(has("Your value is based on 60 iterations."));
  EXPECT_TRUE(
      has("Time to execute 60 iterations with 53 mutants = \n"
          "  10.0 seconds = 0.2 minutes\n"));
  EXPECT_TRUE(sp.sounds.empty());
  EXPECT_EQ(sp.keywaits, 1);
  EXPECT_TRUE(sp.live.empty());  // all storage given back
  EXPECT_EQ(sp.openfiles, 0);
}

// The iterations are timed by the monotonic clock; the time of day only
// seeds. (A run across the autumn clock change once showed 0.3 s as
// 82829.8 s.)
TEST_F(MontabTest, IterationsAreTimedByTheMonotonicClock) {
  sp.clock = {1000, 1573000};  // the seed; a time of day an hour back
  sp.monoclock = {500, 682};
  EXPECT_EQ(run(kTable, "60\n"), 0);
  EXPECT_TRUE(has("seeded with 1000\n"));
  EXPECT_TRUE(has("  10.0 seconds = 0.2 minutes\n")) << sp.screen;
  EXPECT_EQ(sp.clockpos, 1u);  // the time of day was read once, to seed
}

TEST_F(MontabTest, IterationCounts) {
  struct {
    const char* typed;
    unsigned sims;
    const char* lastline;
  } cases[] = {
      {"24\n", 24, "Iterations remaining: 24\n"},
      {"25\n", 25, "Iterations remaining: 0\n"},
      {"010\n", 8, "Iterations remaining: 8\n"},
      {"0x1A\n", 26, "Iterations remaining: 1\n"},
      {"-1\n", 65535, "Iterations remaining: 10\n"},
      {"\n  \nabc\n- 3\n30\n", 30, "Iterations remaining: 5\n"},
      {"60", 60, "Iterations remaining: 10\n"},  // input ends, no line break
  };
  for (const auto& c : cases) {
    mcreset();
    sp.screen.clear();
    sp.clear_at.clear();
    sp.inpos = 0;
    EXPECT_EQ(run(kTable, c.typed), 0);
    std::string loop = sp.screen.substr(0, sp.clear_at.back());
    EXPECT_EQ(loop.substr(loop.size() - std::string(c.lastline).size()),
              c.lastline)
        << c.typed;
    EXPECT_TRUE(has("based on " + std::to_string(c.sims) + " iterations."));
  }
}

// A count past 65535 is kept modulo 65536, and the screen says so between
// the typed line and the reading of the rows; a count that fits, or a minus
// sign's wrap, adds nothing to the screen.
TEST_F(MontabTest, ACountPast65535IsNamedBeforeTheRun) {
  struct {
    const char* typed;
    unsigned sims;
    const char* said;
  } cases[] = {
      {"100000\n", 34464,
       "100000 is more than 65535: 34464 iterations will "
       "be run\n"},
      {"  +0x186A0 runs\n", 34464,
       "+0x186A0 is more than 65535: 34464 "
       "iterations will be run\n"},
      {"65536\n", 0, "65536 is more than 65535: 0 iterations will be run\n"},
      {"0200000\n", 0,
       "0200000 is more than 65535: 0 iterations will be "
       "run\n"},
      {"65535\n", 65535, ""},
      {"-1\n", 65535, ""},
      {"-100000\n", 31072, ""},
  };
  for (const auto& c : cases) {
    mcreset();
    sp.screen.clear();
    sp.clear_at.clear();
    EXPECT_EQ(run(kTable, c.typed), 0);
    EXPECT_EQ(sp.screen.substr(0, sp.screen.find("\n\nIterations remaining")),
              "\nRandom number generator seeded with " +
                  std::to_string(sp.clock.empty() ? 0 : sp.clock[0]) + "\n" +
                  kPrompt + c.said + "\nReading 5 rows of data.\n")
        << c.typed;
    EXPECT_TRUE(has("based on " + std::to_string(c.sims) + " iterations."))
        << c.typed;
  }
}

TEST_F(MontabTest, TextThatIsNoNumberIsAskedAgain) {
  EXPECT_EQ(run(kTable, "many\n60\n"), 0);
  EXPECT_TRUE(
      has("Enter number of iterations: The number of iterations must "
          "be a whole number.\nEnter number of iterations: \nReading"));
}

TEST_F(MontabTest, EndOfInputAtThePromptEndsTheRun) {
  EXPECT_EXIT(run(kTable, ""), ::testing::ExitedWithCode(1),
              "Enter number of iterations: \nNo number of iterations was "
              "entered, exiting \\.\\.\\.\\.\n$");
}

TEST_F(MontabTest, NoIterationMakesNoTableTest) {
  EXPECT_EQ(run("1 0\n4 0\n", "0\n"), 0);  // would fail with 7 on a pass
  EXPECT_TRUE(has("\n\nIterations remaining: 0\n"));
  EXPECT_TRUE(has("not estimated, no iteration was run."));
  EXPECT_TRUE(has("with 0 mutants"));
  EXPECT_FALSE(has("not allowed"));
}

TEST_F(MontabTest, FirstPassFailuresAfterTheLoopStarts) {
  EXPECT_EQ(run("1 0\n4 0\n", "5\n"), E_COLTOTAL);
  EXPECT_TRUE(has("\n\nIterations remaining: 5\n" + failure(E_COLTOTAL)));
  EXPECT_EQ(sp.clears, 0);
  mcreset();
  sp.screen.clear();
  EXPECT_EQ(run("40000 1\n1 1\n", "5\n"), E_TOOMANY);
  EXPECT_TRUE(has(failure(E_TOOMANY)));
}

// Allocations in order: three matrices of two blocks each (elements, then
// row pointers), then the eight vectors. Each one failing in turn: a
// matrix block ends the process with its own message, a vector is
// reported as code 1 once all eight were tried.
TEST_F(MontabTest, EachAllocationOfARunFailingInTurn) {
  const char* matrix[] = {"int pdata",   "int prow",     "double pdata",
                          "double prow", "double pdata", "double prow"};
  for (long k = 1; k <= 6; k++) {
    sp.fail_allocs = {k};
    EXPECT_EXIT(run(kTable, "60\n"), ::testing::ExitedWithCode(1),
                std::string("^Not enough memory \\(low heap space for ") +
                    matrix[k - 1] + "\\), exiting \\.\\.\\.\\.\n$")
        << "allocation " << k;
  }
  for (long k = 7; k <= 14; k++) {
    mcreset();
    sp.screen.clear();
    sp.sounds.clear();
    sp.allocs = 0;
    sp.fail_allocs = {k};
    EXPECT_EQ(run(kTable, "60\n"), E_MEMORY) << "allocation " << k;
    EXPECT_EQ(sp.allocs, 14) << "allocation " << k;
    EXPECT_EQ(sp.screen, failure(E_MEMORY)) << "allocation " << k;
    EXPECT_EQ(sp.sounds, kAlert);
  }
  mcreset();
  sp.screen.clear();
  sp.allocs = 0;
  sp.fail_allocs = {7, 12};  // two vectors: still one report
  EXPECT_EQ(run(kTable, "60\n"), E_MEMORY);
  EXPECT_EQ(sp.allocs, 14);
  EXPECT_EQ(sp.screen, failure(E_MEMORY));
}

TEST_F(MontabTest, EmptyFileEndsWithTheStorageMessage) {
  EXPECT_EXIT(run("\n\n", "60\n"), ::testing::ExitedWithCode(1),
              "^Not enough memory \\(low heap space for int pdata\\), "
              "exiting \\.\\.\\.\\.\n$");
}

// A run at the prompt under a fixed clock, then the same table with the
// seed its seed line printed and the same count in batch mode: the result
// screens are the same, line for line.
TEST_F(MontabTest, APromptRunIsRepeatedExactlyFromItsSeed) {
  sp.clock = {777777, 100, 282};  // seed, loop start, loop end
  EXPECT_EQ(run(kTable, "1500\n"), 0);
  std::string prompt = sp.screen.substr(sp.clear_at.at(0));
  EXPECT_TRUE(has("\nRandom number generator seeded with 777777\n"));
  ASSERT_EQ(prompt.substr(prompt.size() - 29), "  Hit any key to continue ...");
  mcreset();
  sp.screen.clear();
  sp.clock = {100, 282};  // no seed is read from the clock
  sp.clockpos = 0;
  const char* argv[] = {"mcspectra", "-s",   "777777", "Position",
                        "-n",        "1500", nullptr};
  EXPECT_EQ(mcspectra(6, argv), 0);
  // The batch text is the screen without what belongs to a screen: the
  // blanks that end its lines, the advice to write the p value down, and
  // the time in minutes (10 s here).
  std::string screen = prompt.substr(0, prompt.size() - 29), want;
  for (char c : screen) {
    if (c == '\n') {
      while (!want.empty() && want.back() == ' ') want.pop_back();
    }
    want += c;
  }
  const std::string kWrite =
      "Please write the p value down, it is not "
      "recorded.\n";
  ASSERT_NE(want.find(kWrite), std::string::npos);
  // In its place, as the limits 0.043 to 0.066 straddle 0.05, the advice
  // to run more.
  want.replace(want.find(kWrite), kWrite.size(),
               "The 95% limits lie on both sides of 0.05: run more iterations "
               "before you decide.\n");
  const std::string kTime = " mutants =\n  10.0 seconds = 0.2 minutes\n";
  ASSERT_EQ(want.substr(want.size() - kTime.size()), kTime) << want;
  want.replace(want.size() - kTime.size(), kTime.size(),
               " mutants: 10.0 seconds\n");
  EXPECT_EQ(sp.screen, "\nRandom number generator seeded with 777777\n" + want);
  EXPECT_EQ(sp.keywaits, 1);  // the first run's only
  EXPECT_TRUE(sp.live.empty());
}

TEST_F(MontabTest, SeedingPhaseSeedsFromTheClockAndSaysSo) {
  sp.clock = {1573039};
  std::unique_ptr<::Run> r(new ::Run{});
  seedrun(r.get());
  EXPECT_EQ(r->iseed, 1573039);
  EXPECT_EQ(sp.screen, "\nRandom number generator seeded with 1573039\n");
  double y, want;
  amrand_(&y);
  amrset_(1573039);
  amrand_(&want);
  EXPECT_EQ(y, want);
}

TEST_F(MontabTest, SpectraTypeSelectsTheBanner) {
  EXPECT_EQ(run(kTable, "30\n", "positionANDtype"), 0);
  EXPECT_TRUE(has("POSITION and TYPE"));
  mcreset();
  sp.screen.clear();
  EXPECT_EQ(run(kTable, "30\n", nullptr), 0);
  EXPECT_FALSE(has("These spectra"));
}

}  // namespace

namespace {

// A --report page that is the table, by the platform's word (the same
// file under another name), is a usage error before the table is even
// opened; another name is written.
TEST_F(MontabTest, TheReportNeverTakesTheTablesPlace) {
  sp.files["t.txt"] = kTable;
  sp.sameas["./t.txt"] = "t.txt";
  for (const char* report : {"t.txt", "./t.txt"}) {
    sp.errors.clear();
    const char* argv[] = {"mcspectra", "-n",       "10",   "-f",
                          "t.txt",     "--report", report, nullptr};
    EXPECT_EQ(mcspectra(7, argv), 64) << report;
    EXPECT_EQ(sp.errors, std::string("mcspectra: ") + report +
                             ": the report would replace the table being "
                             "compared (t.txt); name another file for the "
                             "page\n");
    EXPECT_EQ(sp.screen, "") << report;
    EXPECT_EQ(sp.replaces, 0) << report;
    EXPECT_EQ(sp.files["t.txt"], kTable);
  }
  const char* argv[] = {"mcspectra", "-n",    "10",       "-s",     "1",
                        "-f",        "t.txt", "--report", "r.html", nullptr};
  EXPECT_EQ(mcspectra(9, argv), 0) << sp.errors;
  EXPECT_EQ(sp.replaces, 1);
  EXPECT_EQ(sp.files["r.html"].rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(sp.files["t.txt"], kTable);
}

}  // namespace
