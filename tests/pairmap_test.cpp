// The heat map of many comparisons and their table: the samples' order
// against clusterings worked by hand, the cells' shading and hover text,
// and the escaping of hostile names.
#include "run/report/pairmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reportparse.h"

namespace {

bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// Distances d = 1 - cosine, as the hand workings below use them.
paircomparison pair(int32_t a, int32_t b, double distance, double q = 0.5) {
  return {a, b, q, 1 - distance};
}

// Each case worked by hand with average linkage (the mean distance over
// every pair of samples of the two clusters):
//  - "linkage": d01 .10 merges {0,1}; then {0,1}-2 is (.15 + .85) / 2 =
//    .50, {0,1}-3 is (.30 + .50) / 2 = .40, 2-3 .45: {0,1,3}, then 2.
//    Single linkage (.15 least) and complete linkage (2-3 .45 least)
//    would both give 0 1 2 3.
//  - "relabelled": the same distances with the samples renamed 0->2,
//    1->0, 2->3, 3->1, given in another order and either way round: d02
//    .10 merges {0,2}; {0,2}-1 (.50 + .30) / 2 = .40, {0,2}-3 (.85 + .15)
//    / 2 = .50, 1-3 .45: {0,2,1}, then 3.
//  - "missing": only 0-2 (.1) and 1-2 (.8) compared; 0-1 counts as 1:
//    {0,2}, then 1 at (1 + .8) / 2. (Counting it as 0 would merge 0-1
//    first.)
//  - "ties": every distance .5: the first pair scanned merges each time.
TEST(PairMapTest, TheOrderIsAverageLinkageOfTheCosineDistances) {
  const struct {
    const char* name;
    int32_t n;
    std::vector<paircomparison> pairs;
    std::vector<int32_t> order;
  } cases[] = {
      {"linkage",
       4,
       {pair(0, 1, .10), pair(0, 2, .15), pair(1, 2, .85), pair(0, 3, .30),
        pair(1, 3, .50), pair(2, 3, .45)},
       {0, 1, 3, 2}},
      {"relabelled",
       4,
       {pair(1, 3, .45), pair(3, 2, .15), pair(0, 1, .50), pair(2, 0, .10),
        pair(0, 3, .85), pair(1, 2, .30)},
       {0, 2, 1, 3}},
      {"missing", 3, {pair(0, 2, .1), pair(2, 1, .8)}, {0, 2, 1}},
      {"ties",
       4,
       {pair(0, 1, .5), pair(0, 2, .5), pair(0, 3, .5), pair(1, 2, .5),
        pair(1, 3, .5), pair(2, 3, .5)},
       {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pairorder(c.n, c.pairs), c.order) << c.name;
  }
  EXPECT_EQ(pairorder(1, {}), std::vector<int32_t>{0});
  EXPECT_TRUE(pairorder(0, {}).empty());
}

// The map's rows follow the order, each cell shaded by -log10 q on the
// scale's top (here 2, q = 0.01) and named on hover; names that would be
// markup are escaped everywhere.
TEST(PairMapTest, TheMapShadesEachPairAndNamesItEscaped) {
  const std::vector<std::string> names = {"<script>alert(1)</script>",
                                          "Tom & Jerry's", "\"><img onerror=x>",
                                          "plain"};
  // The "linkage" distances above, with q values: 0.01 (the scale's top),
  // 0.1 (half way), 1 (white), 0.05 (outlined), NaN (white, a dash), and
  // one pair left out.
  const std::vector<paircomparison> pairs = {
      {0, 1, 0.01, 0.90}, {0, 2, 0.1, 0.85}, {1, 2, 1, 0.15},
      {0, 3, 0.05, 0.70}, {1, 3, NAN, 0.50}, {7, 1, 0.01, 0.9},
      {2, 2, 0.01, 0.9}};
  std::string o;
  pairmapsvg(&o, names, pairs);
  // Without 2-3 (a distance of 1), 2 joins last: {0,1}, {0,1,3}, then 2.
  EXPECT_EQ(attr(tagwithid(o, "pairmap"), "data-order"), "0 1 3 2");
  for (const char* raw : {"<script", "<img", "Tom & ", "Jerry's"}) {
    EXPECT_EQ(o.find(raw), std::string::npos) << raw;
  }
  // Each pair's cell twice (above and below the diagonal); the text by
  // hand from the figures given.
  const std::string first =
      "<title>&lt;script&gt;alert(1)&lt;/script&gt; and Tom &amp; "
      "Jerry&#39;s: q = 0.01, cosine = 0.900</title>";
  EXPECT_EQ(occurrences(o, first), 2u);
  EXPECT_EQ(occurrences(o,
                        "<title>Tom &amp; Jerry&#39;s and plain: q = "
                        "\u2013, cosine = 0.500</title>"),
            2u);
  EXPECT_EQ(occurrences(o, "<rect class=\"pair\""), 10u);  // 5 pairs, twice
  // The label of each row, its full name on hover.
  EXPECT_EQ(occurrences(o, "<title>&quot;&gt;&lt;img onerror=x&gt;</title>"),
            2u);
  // The shades: q = 0.01 at the top, #67000d; q = 0.1, half way, (255 -
  // 152 / 2, 255 - 255 / 2, 255 - 242 / 2) rounded = #b38086; q = 1 and
  // NaN white. Only q <= 0.05 is outlined.
  auto fillof = [&](const std::string& title) {
    size_t at = o.find(title);
    size_t tag = o.rfind("<rect", at);
    return o.substr(tag, at - tag);
  };
  EXPECT_TRUE(has(fillof(first), "fill=\"#67000d\" stroke=\"#000\""));
  EXPECT_TRUE(has(fillof("q = 0.1, cosine = 0.850"), "fill=\"#b38086\">"));
  EXPECT_TRUE(has(fillof("q = 1, cosine = 0.150"), "fill=\"#ffffff\">"));
  EXPECT_TRUE(has(fillof("q = 0.05, cosine"), "stroke=\"#000\""));
  EXPECT_TRUE(has(fillof("q = \u2013"), "fill=\"#ffffff\">"));
}

TEST(PairMapTest, TheTableHasARowForEachPairEscaped) {
  const std::vector<std::string> names = {"a<b", "c&d", "e\"f"};
  const std::vector<paircomparison> pairs = {
      {0, 1, 0.001, 0.5}, {2, 1, 0.5, 0.25}, {0, 0, 0.1, 1}, {0, 3, 0.1, 1}};
  std::string o;
  pairtablehtml(&o, names, pairs);
  EXPECT_EQ(occurrences(o, "<tr class=\"sig\">"), 1u);
  EXPECT_EQ(occurrences(o, "<tr><td>"), 1u);  // the heading's row has no td
  EXPECT_TRUE(has(o,
                  "<tr class=\"sig\"><td>1<td class=\"l\">a&lt;b<td "
                  "class=\"l\">c&amp;d<td>0.001<td>3<td>0.500\n"))
      << o;
  EXPECT_TRUE(has(o,
                  "<tr><td>2<td class=\"l\">e&quot;f<td class=\"l\">c&amp;d"
                  "<td>0.5<td>0.301<td>0.250\n"))
      << o;
  EXPECT_EQ(o.find("a<b"), std::string::npos);
}

}  // namespace
