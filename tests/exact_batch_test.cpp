// The built program with --exact: the exact p value's line on the result
// screen, its key in the JSON object, the time limit, the bounds, and bad
// input treated as the Monte Carlo run treats it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "jsonread.h"
#include "program.h"
#include "run/options/options.h"
#include "run/phases.h"
#include "run/run.h"
#include "testutil.h"

namespace {

// Rows (4,1),(3,5): 342 of 1287 shares of the tables reach the observed
// statistic, ties included.
const std::string kTies = "4 1\n3 5\n";
const double kTiesP = 342.0 / 1287.0;

// 1000 mutants in 120 rows of every size: far too many tables to count in
// a fraction of a second.
std::string bigtable() {
  std::string t;
  uint32_t s = 7;
  int left = 1000;
  for (int i = 0; i < 120; i++) {
    int tot = i == 119 ? left : 1 + static_cast<int>(std::pow(0.97, i) * 20);
    left -= tot;
    s = s * 1103515245u + 12345u;
    int a = static_cast<int>((s >> 16) % (tot + 1));
    t += std::to_string(a) + " " + std::to_string(tot - a) + "\n";
  }
  return t;
}

Outcome run(const std::string& data, std::vector<std::string> args,
            const std::string& typed = "") {
  Scratch s;
  if (!data.empty()) s.data(data);
  return runprogram(s.dir(), args, typed, 60);
}

bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

JValue json(const Outcome& o) {
  JValue v;
  EXPECT_TRUE(JReader::parse(o.out, &v)) << o.out;
  return v;
}

TEST(ExactBatchTest, TheLineFollowsTheProbabilityBlock) {
  Outcome o = run(kTies, {"-n", "2000", "-s", "3", "--exact"});
  ASSERT_EQ(o.status, 0) << o.err;
  size_t limits = o.out.find("\nThe 95% confidence limits");
  size_t exact = o.out.find("\nThe exact p value is: 0.265734\n");
  size_t advice = o.out.find("\nA p value of <= 0.05");
  ASSERT_NE(limits, std::string::npos) << o.out;
  ASSERT_NE(exact, std::string::npos) << o.out;
  EXPECT_LT(limits, exact);
  EXPECT_EQ(o.out.find('\n', exact + 1) + 1, advice);  // right before it
  // Without the option the screen has no such line.
  EXPECT_FALSE(has(run(kTies, {"-n", "2000", "-s", "3"}).out, "exact"));
}

TEST(ExactBatchTest, JsonHoldsTheValueAfterTheLimits) {
  Outcome o =
      run(kTies, {"-n", "500", "-s", "1", "--exact", "--format", "json"});
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v = json(o);
  EXPECT_EQ(v.keys(),
            (std::vector<std::string>{
                "file", "spectra_type", "rows", "mutants", "chi_square", "seed",
                "iterations", "count", "p_value", "confidence_limits",
                "p_value_plus_one", "exact_limits", "exact", "seconds"}));
  const JValue& e = v["exact"];
  EXPECT_EQ(e.keys(),
            (std::vector<std::string>{"p_value", "lower", "upper", "seconds"}));
  EXPECT_NEAR(e["p_value"].num, kTiesP, 1e-12 * kTiesP);
  // Certain bounds close enough to give the value, which lies between
  // them: 342/1287 lies between the doubles 0x1.101ca4b3055eep-2 and
  // 0x1.101ca4b3055efp-2 (tests/tools/exact_fraction.py rows 4,1 3,5).
  EXPECT_LE(e["lower"].num, e["p_value"].num);
  EXPECT_LE(e["p_value"].num, e["upper"].num);
  EXPECT_LE(e["lower"].num, 0x1.101ca4b3055eep-2);
  EXPECT_GE(e["upper"].num, 0x1.101ca4b3055efp-2);
  EXPECT_LE(e["upper"].num - e["lower"].num, 1e-12 * e["lower"].num);
  EXPECT_GE(e["seconds"].num, 0);
}

TEST(ExactBatchTest, NoIterationGivesOnlyTheExactValue) {
  Outcome t = run(kTies, {"-n", "0", "--exact"});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_TRUE(has(t.out, "not estimated, no iteration was run.\n"));
  EXPECT_TRUE(has(t.out, "\nThe exact p value is: 0.265734\n")) << t.out;
  JValue v = json(run(kTies, {"-n", "0", "--exact", "--format", "json"}));
  EXPECT_EQ(v["p_value"].kind, JValue::NUL);
  EXPECT_NEAR(v["exact"]["p_value"].num, kTiesP, 1e-12 * kTiesP);
}

TEST(ExactBatchTest, AtThePromptToo) {
  Outcome o = run(kTies, {"--exact"}, "300\n\n");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(has(o.out, "\nThe exact p value is: 0.265734\n")) << o.out;
}

// A table too large to count in the time given: certain bounds, within
// the time limit (and a little for the clock's steps and the start).
TEST(ExactBatchTest, TooManyTablesGiveBoundsInTheTimeAllowed) {
  std::string big = bigtable();
  Outcome o = run(big, {"-n", "0", "--exact", "--exact-seconds", "0.5",
                        "--format", "json"});
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v = json(o);
  const JValue& e = v["exact"];
  EXPECT_EQ(e["p_value"].kind, JValue::NUL);
  EXPECT_LT(e["lower"].num, e["upper"].num);
  EXPECT_GE(e["lower"].num, 0);
  EXPECT_LE(e["upper"].num, 1);
  EXPECT_LE(e["seconds"].num, 1.5);
  Outcome t = run(big, {"-n", "0", "--exact-seconds=0.5", "--exact"});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_TRUE(has(t.out, "\nThe exact p value lies between ")) << t.out;
}

TEST(ExactBatchTest, BadTimeLimitsAreUsageErrors) {
  for (const char* s : {"0", "-1", "abc", "1e3", "", "1.2.3", ".", "+5"}) {
    Outcome o = run(kTies, {"-n", "5", "--exact", "--exact-seconds", s});
    EXPECT_EQ(o.status, 64) << s;
    EXPECT_EQ(o.out, "") << s;
    EXPECT_TRUE(has(o.err, "invalid time limit")) << s << o.err;
  }
  EXPECT_EQ(run(kTies, {"-n", "5", "--exact=yes"}).status, 64);
  EXPECT_EQ(run(kTies, {"-n", "5", "--exact-seconds"}).status, 64);
  EXPECT_EQ(run(kTies, {"-n", "5", "--exact", "--exact-seconds", "2.5"}).status,
            0);
}

// Bad tables end as the Monte Carlo run ends them, with the same message
// and code, even when no iteration is run.
TEST(ExactBatchTest, BadInputGetsWhatTheMonteCarloGets) {
  std::string many;
  for (int i = 0; i < 11; i++) many += "50 50\n";
  const std::string cases[] = {
      "0 3\n0 4\n",  // the first spectrum is empty
      "3 0\n4 0\n",  // the second is
      many,          // 1100 mutants
      "1 2\n0 0\n",  // a row of zeros
      "1 2 3\n",     // an odd count of numbers
      "1 x\n",       // a letter
  };
  for (const std::string& data : cases) {
    Outcome mc = run(data, {"-n", "5"});
    ASSERT_NE(mc.status, 0) << data;
    for (const char* n : {"5", "0"}) {
      Outcome ex = run(data, {"-n", n, "--exact"});
      EXPECT_EQ(ex.status, mc.status) << data << n;
      EXPECT_EQ(ex.err, mc.err) << data << n;
    }
  }
}

}  // namespace

namespace {

// The exact phase on a terminal whose clock moves at each reading (so
// that each way's work takes some of its seconds): for every way the work
// goes (every table told apart, the grids, the depth-first walk of the
// last two stages; on one worker and on four), the progress line is drawn
// in place, shows the bounds found so far once there are some, and is
// erased at the end.
class ExactProgressTest : public ScriptedTest {};

TEST_F(ExactProgressTest, TheLineShowsForEveryWayTheWorkGoes) {
  // (With workers the clock is read every 20 ms of real time too, so the
  // count of readings depends on the machine. The count of every table
  // and the walk end by themselves with the value, long before their
  // limits, on a clock that draws the line at every reading; the grids
  // give bounds at once, by readings on the calling thread, and then run
  // to the limit.)
  struct way {
    const char* name;
    double step;   // the clock's seconds a reading
    double limit;  // --exact-seconds
    bool exact;    // the way ends with the value
    std::vector<std::vector<double>> rows;
  };
  // Six hotspots of 34 to 133 mutants, whose totals share few factors,
  // among rows of 1 to 3 (1000 mutants): their network's last two stages
  // are walked depth first (as the same bits as a walk alone showed).
  std::vector<std::vector<double>> walked = {{20, 14}, {20, 26}, {40, 30},
                                             {50, 51}, {60, 52}, {60, 73}};
  for (int i = 0, left = 504; left > 0; i++) {
    const int tot = std::min(left, 1 + i % 3), a = std::min((i * 7) % 4, tot);
    walked.push_back({static_cast<double>(a), static_cast<double>(tot - a)});
    left -= tot;
  }
  std::vector<std::vector<double>> gridded;  // 1000 mutants in 120 rows
  uint32_t s = 7;
  double left = 1000;
  for (int i = 0; i < 120; i++) {
    const double tot =
        i == 119 ? left : 1 + static_cast<int>(std::pow(0.97, i) * 20);
    left -= tot;
    s = s * 1103515245u + 12345u;
    const double a = (s >> 16) % (static_cast<int>(tot) + 1);
    gridded.push_back({a, tot - a});
  }
  const way ways[] = {
      {"every table told apart",
       0.3,
       1e6,
       true,
       {{47, 53},
        {54, 46},
        {50, 50},
        {54, 46},
        {41, 59},
        {43, 57},
        {51, 49},
        {46, 54}}},
      {"the walk", 0.3, 1e6, true, walked},
      {"the grids", 0.002, 1, false, gridded},
  };
  for (const way& w : ways) {
    for (int32_t jobs : {1, 4}) {
      const std::string what =
          std::string(w.name) + ", -j " + std::to_string(jobs);
      sp.errors.clear();
      sp.errtty = true;
      sp.monosecs.clear();
      for (int i = 0; i < 400000; i++) sp.monosecs.push_back(i * w.step);
      sp.monosecpos = 0;
      TestTable tt(w.rows);
      for (size_t i = 0; i < w.rows.size(); i++) {
        tt.t.irow[i] = static_cast<int16_t>(w.rows[i][0] + w.rows[i][1]);
      }
      tt.t.icol[0] = static_cast<int16_t>(tt.t.n[0]);
      tt.t.icol[1] = static_cast<int16_t>(tt.t.n[1]);
      ::Run* r = freshrun(2);
      r->t = tt.t;
      runopts o = {};
      o.batch = true;
      o.exact = true;
      o.exactseconds = w.limit;
      o.jobs = jobs;
      ASSERT_EQ(exactphase(r, &o), 0) << what;
      r->t = Table{};  // the storage is the test table's
      EXPECT_TRUE(r->exactdone) << what;
      EXPECT_EQ(r->ex.exact, w.exact) << what;
      const std::string& e = sp.errors;
      const size_t first = e.find("\rmcspectra: exact p value, ");
      ASSERT_NE(first, std::string::npos) << what << ": " << e;
      // Bounds found, in place of the 0 and 1 known at the start.
      size_t lines = 0, unknown = 0;
      for (size_t at = first; (at = e.find("\rmcspectra: exact p value, ",
                                           at)) != std::string::npos;
           at++) {
        lines++;
        unknown += e.compare(e.find(", between ", at), 19,
                             ", between 0 and 1\x1b[") == 0;
      }
      EXPECT_LT(unknown, lines) << what << ": " << e;
      EXPECT_EQ(e.substr(e.size() - 4), "\r\x1b[K") << what;
    }
  }
}

}  // namespace
