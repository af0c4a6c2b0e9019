// The page of many comparisons: hostile names add no markup anywhere on
// it, the heat map only for the pairs, the summary in words as the run
// decided.
#include "run/report/comparepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "reportparse.h"

namespace {

bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// Three samples, every pair compared, one name hostile in each way the
// page could be broken.
comparepageinput threepairs(const std::string& hostile) {
  comparepageinput in;
  in.file = "\"><img src=x onerror=alert(2)>.tsv";
  in.date = "2026-01-05 05:00 UTC";
  in.version = "mcspectra 1.1.0";
  in.command = "mcspectra -f '<script>' --compare pairs";
  in.mode = "pairs";
  in.pairs = true;
  in.iterations = 1500;
  in.seed = 7;
  in.names = {"A", hostile, "C"};
  in.comparisons = {{0, 1, 0.001, 0.4}, {0, 2, 0.2, 0.9}, {1, 2, 0.04, 0.5}};
  in.differ = 2;
  return in;
}

TEST(ComparePageTest, HostileNamesAddNoMarkup) {
  for (const char* hostile :
       {"<script>alert(1)</script>", "\"><img src=x onerror=alert(1)>",
        "</svg></table><svg onload=alert(1)>", "]]><!-- &amp;",
        "two' onmouseover='x"}) {
    for (bool pairs : {true, false}) {
      comparepageinput in = threepairs(hostile);
      in.pairs = pairs;
      in.mode = pairs ? "pairs" : "<b>list</b>.csv";
      in.statistic = pairs ? "" : "<i>g</i>";
      std::string page = comparepage(in);
      EXPECT_EQ(occurrences(page, "<script"), 0u) << hostile;
      EXPECT_EQ(occurrences(page, "<img"), 0u) << hostile;
      EXPECT_EQ(occurrences(page, "<b>"), 0u);
      EXPECT_EQ(occurrences(page, "<i>"), 0u);
      EXPECT_EQ(occurrences(page, "<!--"), 0u) << hostile;
      EXPECT_EQ(occurrences(page, "onmouseover='"), 0u) << hostile;
      // The map only for the pairs; the table either way, once.
      EXPECT_EQ(occurrences(page, "<svg"), pairs ? 1u : 0u) << hostile;
      EXPECT_EQ(occurrences(page, "</svg>"), pairs ? 1u : 0u) << hostile;
      EXPECT_EQ(occurrences(page, "<table"), 1u) << hostile;
      EXPECT_EQ(occurrences(page, "</table>"), 1u) << hostile;
      EXPECT_TRUE(has(page, htmlescape(hostile))) << hostile;
      // No script, and none allowed.
      EXPECT_TRUE(has(page, "default-src 'none'"));
      EXPECT_TRUE(has(page, "script-src 'none'"));
      EXPECT_TRUE(has(page, "<title>Spectra compared: &quot;&gt;&lt;img"));
    }
  }
}

TEST(ComparePageTest, TheMapHoldsEachPairAndTheTableEachComparison) {
  comparepageinput in = threepairs("B");
  std::string page = comparepage(in);
  std::string svg = tagwithid(page, "pairmap");
  ASSERT_FALSE(svg.empty());
  // Every sample once in the map's order.
  std::vector<double> order = numbers(attr(svg, "data-order"));
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<double>{0, 1, 2}));
  // Each pair a cell on each side of the diagonal; q <= 0.05 marked.
  EXPECT_EQ(occurrences(page, "<rect class=\"pair\""), 6u);
  EXPECT_EQ(occurrences(page, "<title>A and B: q = "), 2u);
  const size_t body = page.find("<tbody>");
  ASSERT_NE(body, std::string::npos);
  const std::string rows = page.substr(body, page.find("</tbody>") - body);
  EXPECT_EQ(occurrences(rows, "<tr"), 3u);
  EXPECT_EQ(occurrences(rows, "<tr class=\"sig\">"), 2u);
  EXPECT_TRUE(has(page, "2 of 3 pairs differ at q &lt;= 0.05"));
  EXPECT_TRUE(has(page, "1500 a comparison"));
  EXPECT_TRUE(has(page, "<code>mcspectra -f &#39;&lt;script&gt;&#39;"));
}

TEST(ComparePageTest, TheSummarySaysHowTheRunDecided) {
  const struct {
    bool sequential;
    int64_t below, above, undecided;
    const char* says;
  } cases[] = {
      {false, 0, 0, 0, "2 of 3 pairs differ at q &lt;= 0.05"},
      {true, 1, 1, 1,
       "1 of 3 pairs differ at BH level 0.05; 1 do not; 1 undecided"},
      {true, 3, 0, 0,
       "3 of 3 pairs differ at BH level 0.05; 0 do not; 0 undecided"},
  };
  for (const auto& c : cases) {
    comparepageinput in = threepairs("B");
    in.sequential = c.sequential;
    in.alpha = 0.05;
    in.risk = 0.001;
    in.below = c.below;
    in.above = c.above;
    in.undecided = c.undecided;
    std::string page = comparepage(in);
    EXPECT_TRUE(has(page, c.says)) << c.says;
    EXPECT_EQ(has(page, "at most 1500 a comparison"), c.sequential);
    EXPECT_EQ(has(page, "to the risk 0.001"), c.sequential);
  }
}

}  // namespace
