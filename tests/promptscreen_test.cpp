/*
 * Builds runs with hand-set results, passes them to report() and checks the text it writes, so no
 * simulation is needed to reach a given p value, iteration count or time. The tests go through
 * show(), which also checks that the storage is given back, and then compare the returned screen
 * in full or search it for fragments. The captured text lives in the fixture's shared sp, so a
 * test that calls show() again empties sp.screen first.
 */
#include "run/promptscreen.h"

#include <memory>
#include <string>

#include "core/ticks.h"
#include "run/run.h"
#include "run/storage.h"
#include "stats/tables/boyett.h"
#include "testutil.h"

namespace {

class ReportTest : public ScriptedTest {
 protected:
  // The result screen of a run with these values; the storage is the one
  // the screen releases.
  std::string show(double axrat, double lo, double hi, uint16_t sims,
                   int16_t type = 0, int32_t t1 = 100, int32_t t2 = 282) {
    std::unique_ptr<::Run> r(new ::Run{});
    r->t.rows = 2;
    r->t.cols = 2;
    EXPECT_EQ(allocstorage(r.get()), 0);
    r->nSpectraType = type;
    r->x.axrat = axrat;
    r->x.lowerConfid = lo;
    r->x.upperConfid = hi;
    r->NUMSIMS = sims;
    r->time1 = t1;
    r->time2 = t2;
    EXPECT_EQ(report(r.get()), 0);
    EXPECT_TRUE(sp.live.empty());  // the screen gave all 14 blocks back
    EXPECT_EQ(sp.releases, 14);
    // The count is checked for equality with 14, so a second call in the same test has to start
    // from zero.
    sp.releases = 0;
    return sp.screen;
  }
  static bool has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
  }
};

std::string rule(char c, int n) { return std::string(n, c) + "\n"; }

TEST_F(ReportTest, WholeScreenForPositionSpectra) {
  // The mutant count is read from the global a_1, not from the Run, so show() cannot set it; 352
  // comes back in the timing line.
  a_1.ntotal = 352;
  // The default times are 282 - 100 = 182 ticks; at 18.2 ticks a second that is 10.0 seconds, and
  // 0.17 minutes prints as 0.2.
  std::string got = show(0.5, 0.402, 0.598, 100, 2);
  std::string want =
      rule('-', 73) +
      " This program uses a randomly generated number, therefore, \n"
      "   if this program is run twice with the same input tables, some\n"
      "   variation in results is absolutely NORMAL.\n" +
      rule('-', 73) + "\n" + rule('=', 67) +
      "  These spectra are based on the POSITION of the mutations.\n" +
      rule('=', 67) + "\n" + rule('*', 69) +
      "The probability that the two spectra are the same is: 0.500000  \n" +
      rule('*', 69) +
      "\nThe 95% confidence limits on the p value range from 0.402000 - "
      "0.598000\n"
      "\nA p value of <= 0.05 means that the spectra are different.\n"
      "Please write the p value down, it is not recorded.\n"
      "\nYour value is based on 100 iterations.\n"
      "REMINDER - 1700 iterations are recommended for accurracy.\n"
      "\nTime to execute 100 iterations with 352 mutants = \n"
      "  10.0 seconds = 0.2 minutes\n"
      "  Hit any key to continue ...";
  EXPECT_EQ(got, want);
  EXPECT_EQ(sp.clears, 1);
  EXPECT_EQ(sp.clear_at, std::vector<size_t>{0});  // cleared before anything
  EXPECT_EQ(sp.keywaits, 1);
}

TEST_F(ReportTest, BannerFollowsTheSpectraType) {
  std::string both = "\n" + rule('=', 67) +
                     "  These spectra are based on the POSITION and TYPE of "
                     "the mutations. \n" +
                     rule('=', 67);
  EXPECT_TRUE(has(show(0.5, 0.4, 0.6, 100, 1), both));
  // Without this the banner from the call above could still be found by the searches for its
  // absence.
  sp.screen.clear();
  std::string none = show(0.5, 0.4, 0.6, 100, 0);
  EXPECT_FALSE(has(none, "These spectra"));
  EXPECT_FALSE(has(none, "====="));
}

TEST_F(ReportTest, LimitsOnlyBetweenZeroAndOne) {
  struct {
    double p;
    const char* shown;
    bool limits;
  } cases[] = {{0, "0.000000", false},
               {1, "1.000000", false},
               {0.017, "0.017000", true},
               {0.9999, "0.999900", true}};
  for (const auto& c : cases) {
    sp.screen.clear();
    // The limits are the same in all four cases, so p alone decides whether they appear. They also
    // show the rounding to six places: 0.0089877 becomes 0.008988.
    std::string s = show(c.p, 0.0089877, 0.0250123, 1000);
    EXPECT_TRUE(has(s, std::string("are the same is: ") + c.shown + "  \n"));
    EXPECT_EQ(has(s, "confidence limits"), c.limits) << c.p;
    if (c.limits) {
      EXPECT_TRUE(has(s, "range from 0.008988 - 0.025012\n"));
    }
  }
}

TEST_F(ReportTest, ReminderBelow1700) {
  EXPECT_TRUE(has(show(0.5, 0.4, 0.6, 1699), "REMINDER"));
  sp.screen.clear();
  EXPECT_FALSE(has(show(0.5, 0.4, 0.6, 1700), "REMINDER"));
  sp.screen.clear();
  // 65535 is the top of the 16-bit NUMSIMS; read as signed it would print as -1.
  EXPECT_TRUE(has(show(0.5, 0.4, 0.6, 65535),
                  "based on 65535 iterations.\n\nTime to execute 65535 "));
}

TEST_F(ReportTest, TimeLine) {
  struct {
    int32_t t1, t2;
    const char* line;
  } cases[] = {
      {0, 182, "  10.0 seconds = 0.2 minutes\n"},
      {500, 500, "  0.0 seconds = 0.0 minutes\n"},
      {0, 1092 * 60, "  3600.0 seconds = 60.0 minutes\n"},
      {1573000, 142, "  10.0 seconds = 0.2 minutes\n"},  // across midnight
  };
  for (const auto& c : cases) {
    sp.screen.clear();
    EXPECT_TRUE(has(show(0.5, 0.4, 0.6, 100, 0, c.t1, c.t2), c.line)) << c.line;
  }
  EXPECT_EQ(elapsedticks(1573039, 0), 1);
}

TEST_F(ReportTest, NoIterationShowsNoPValue) {
  // The zero count selects the message, not the zero p value: p = 0 with 1000 iterations prints
  // 0.000000 in the limits test.
  std::string s = show(0, 0, 0, 0);
  EXPECT_TRUE(has(s,
                  "The probability that the two spectra are the same is: "
                  "not estimated, no iteration was run.\n"));
  EXPECT_FALSE(has(s, "0.000000"));
  EXPECT_FALSE(has(s, "nan"));
  EXPECT_FALSE(has(s, "confidence limits"));
  EXPECT_TRUE(has(s, "Time to execute 0 iterations with 0 mutants = \n"));
}

}  // namespace
