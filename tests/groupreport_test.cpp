// The report's section for samples as the units: each group's bar at its
// share of the group's mutants, a line a sample at that sample's own
// share over it, in the chart's order of columns; the design and the
// group test in the header and in words; the reassignments' histogram as
// the input says; users' sample names escaped; nothing when not grouped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "reportparse.h"
#include "run/report/htmlreport.h"

namespace {

// The y of each segment "M x y h w" of the path inside the element whose
// start tag holds marker.
std::vector<double> segmentys(const std::string& page,
                              const std::string& marker) {
  std::vector<double> ys;
  size_t at = page.find(marker);
  if (at == std::string::npos) return ys;
  size_t d = page.find(" d=\"", at);
  std::string path = page.substr(d + 4, page.find('"', d + 4) - d - 4);
  for (size_t m = path.find('M'); m != std::string::npos;
       m = path.find('M', m + 1)) {
    char* e;
    std::strtod(path.c_str() + m + 1, &e);
    ys.push_back(std::strtod(e, &e));
  }
  return ys;
}

TEST(GroupReportTest, BarsAndSampleLinesAsTheInputSays) {
  reportinput in = groupedinput("m2");
  std::string page = reportpage(in);
  std::string svg = tagwithid(page, "groupchart");
  ASSERT_FALSE(svg.empty());
  double scale = std::strtod(attr(svg, "data-scale").c_str(), nullptr);
  std::vector<double> order = numbers(attr(svg, "data-order"));
  ASSERT_EQ(order.size(), 96u);
  // The contexts' usual order, whatever the file's.
  for (size_t c = 0; c < order.size(); c++) {
    EXPECT_EQ(contextrank(in.categories[static_cast<size_t>(order[c])].label),
              static_cast<int>(c));
  }
  const size_t S = 6;
  std::vector<double> total(S, 0);
  for (size_t i = 0; i < 96; i++)
    for (size_t s = 0; s < S; s++) total[s] += in.groups.counts[i * S + s];
  for (size_t g = 0; g < 2; g++) {
    std::vector<drawnbar> bars = barsin(
        page, "class=\"groupbars\" data-group=\"" + std::to_string(g) + "\"");
    ASSERT_EQ(bars.size(), 96u) << g;
    double base = 0;
    for (size_t c = 0; c < 96; c++) {
      const catrow& cat = in.categories[static_cast<size_t>(order[c])];
      double share = static_cast<double>(cat.counts[g]) / in.totals[g];
      EXPECT_NEAR(bars[c].h, -share * scale, 6e-4) << g << " " << c;
    }
    // Each sample's line at its own share, measured from the bars' base
    // (the first bar's "M x base").
    std::string marker =
        "class=\"groupbars\" data-group=\"" + std::to_string(g) + "\"";
    base = segmentys(page, marker)[0];
    for (size_t s = 3 * g; s < 3 * g + 3; s++) {
      std::vector<double> ys = segmentys(
          page, "class=\"samplelines\" data-group=\"" + std::to_string(g) +
                    "\" data-sample=\"" + std::to_string(s) + "\"");
      ASSERT_EQ(ys.size(), 96u) << s;
      for (size_t c = 0; c < 96; c++) {
        size_t i = static_cast<size_t>(order[c]);
        double share = in.groups.counts[i * S + s] / total[s];
        EXPECT_NEAR(ys[c], base - share * scale, 6e-4) << s << " " << c;
      }
    }
  }
  // The reassignments' histogram holds all of them.
  std::string null = tagwithid(page, "groupnull");
  ASSERT_FALSE(null.empty());
  EXPECT_EQ(attr(null, "data-total"), "20");
}

TEST(GroupReportTest, DesignAndTestInTheHeaderAndInWords) {
  reportinput in = groupedinput("<b>m2\"</b>");
  std::string page = reportpage(in);
  EXPECT_NE(page.find("<dt>Design<dd>2 groups, 6 samples as the units"),
            std::string::npos);
  EXPECT_NE(page.find("<dt>Group test<dd>p = 0.2, exact (20 reassignments); "
                      "the smallest p the design can give 0.1"),
            std::string::npos);
  EXPECT_NE(page.find("With samples as the units, p = 0.2</p>"),
            std::string::npos);
  EXPECT_NE(page.find("Exact: 4 of the 20 reassignments"), std::string::npos);
  EXPECT_NE(page.find("cannot show a difference at 0.05"), std::string::npos);
  // control's samples differ (p 0.01): the pooled p's warning.
  EXPECT_NE(page.find("treats every mutation as independent and is too small"),
            std::string::npos);
  // The hostile sample name as text only, in the list and the line's title.
  EXPECT_EQ(page.find("<b>m2"), std::string::npos);
  EXPECT_EQ(occurrences(page, "&lt;b&gt;m2&quot;&lt;/b&gt;"), 2u);
  // Not grouped: no section, no header lines.
  in.groups = reportgroups();
  page = reportpage(in);
  EXPECT_EQ(page.find("id=\"groups\""), std::string::npos);
  EXPECT_EQ(page.find("<dt>Design"), std::string::npos);
}

}  // namespace
