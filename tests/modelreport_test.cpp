// The report's section for the Dirichlet-multinomial model: each group's
// fitted mean spectrum as bars at the input's shares, a line a sample at
// that sample's own share over them, in the chart's order of columns; the
// fit and test in words; the categories its max-T marks, their labels and
// the group names escaped; nothing when there is no model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "reportparse.h"
#include "run/report/htmlreport.h"

namespace {

// The grouped input with a model whose means are the groups' pooled shares
// bent by a factor that differs a category from the next (so that bars at
// the pooled shares would be caught), and one hostile category label.
reportinput modelledinput() {
  reportinput in = groupedinput("m2");
  in.spectra = {"control", "<i>treated</i>"};
  in.categories[5].label = "<script>x</script>";
  reportmodel& M = in.groups.model;
  M.modeled = true;
  M.theta = {std::numeric_limits<double>::infinity(), 24.0};
  M.calphap = {0.61, 0.0123};
  size_t n = in.categories.size();
  M.mean.assign(2, std::vector<double>(n, 0.0));
  for (size_t g = 0; g < 2; g++) {
    double sum = 0;
    for (size_t i = 0; i < n; i++)
      sum +=
          (M.mean[g][i] = in.categories[i].counts[g] * (1.0 + 0.01 * (i % 7)));
    for (size_t i = 0; i < n; i++) M.mean[g][i] /= sum;
  }
  M.pmaxt.assign(n, 0.5);
  M.pmaxt[5] = 0.004;
  M.pmaxt[9] = 0.05;
  M.converged = true;
  M.lrt = 130.5;
  M.df = 95;
  M.count = 9;
  M.bootstrap = 999;
  M.p = 0.01;
  M.cplower = 0.0041;
  M.cpupper = 0.017;
  M.pchisq = 0.009;
  return in;
}

TEST(ModelReportTest, FittedMeansAndSampleLines) {
  reportinput in = modelledinput();
  std::string page = reportpage(in);
  std::string svg = tagwithid(page, "modelchart");
  ASSERT_FALSE(svg.empty());
  double scale = std::strtod(attr(svg, "data-scale").c_str(), nullptr);
  std::vector<double> order = numbers(attr(svg, "data-order"));
  ASSERT_EQ(order.size(), 96u);
  // The columns in the group chart's order.
  EXPECT_EQ(attr(svg, "data-order"),
            attr(tagwithid(page, "groupchart"), "data-order"));
  // The scale holds the tallest bar or line within the panel (110 high).
  double top = 0;
  for (size_t g = 0; g < 2; g++) {
    std::vector<drawnbar> bars = barsin(
        page, "class=\"modelbars\" data-group=\"" + std::to_string(g) + "\"");
    ASSERT_EQ(bars.size(), 96u) << g;
    for (size_t c = 0; c < 96; c++) {
      double mean = in.groups.model.mean[g][static_cast<size_t>(order[c])];
      EXPECT_NEAR(bars[c].h, -mean * scale, 6e-4) << g << " " << c;
      top = std::max(top, mean);
    }
    for (size_t s = 3 * g; s < 3 * g + 3; s++) {
      EXPECT_NE(
          page.find("class=\"modellines\" data-group=\"" + std::to_string(g) +
                    "\" data-sample=\"" + std::to_string(s) + "\""),
          std::string::npos)
          << s;
    }
  }
  EXPECT_LE(top * scale, 110 + 1e-9);
}

TEST(ModelReportTest, WordsMarksAndEscapes) {
  reportinput in = modelledinput();
  std::string page = reportpage(in);
  size_t at = page.find("<section id=\"model\"");
  ASSERT_NE(at, std::string::npos);
  std::string sec = page.substr(at, page.find("</section>", at) - at);
  EXPECT_NE(sec.find("By the Dirichlet-multinomial model, p = 0.01</p>"),
            std::string::npos);
  EXPECT_NE(sec.find("9 of 999 tables drawn under the null reach it"),
            std::string::npos);
  EXPECT_NE(sec.find("control: theta = &infin; (the multinomial), rho = 0; "
                     "the C(alpha) test of the multinomial p = 0.61"),
            std::string::npos);
  EXPECT_NE(sec.find("&lt;i&gt;treated&lt;/i&gt;: theta = 24, rho = 0.04; "
                     "the C(alpha) test of the multinomial p = 0.0123"),
            std::string::npos);
  // Marked: p at most 0.05, in the file's order, the label escaped.
  EXPECT_NE(sec.find("max-T p &le; 0.05 from the bootstrap tables): "
                     "&lt;script&gt;x&lt;/script&gt; (0.004), " +
                     htmlescape(in.categories[9].label) + " (0.05)."),
            std::string::npos);
  EXPECT_EQ(page.find("<script>x"), std::string::npos);
  EXPECT_EQ(page.find("<i>treated"), std::string::npos);
  // No fit that did not converge is passed over in silence.
  in.groups.model.converged = false;
  EXPECT_NE(reportpage(in).find("A fit did not converge."), std::string::npos);
  // No model: no section.
  in.groups.model = reportmodel();
  page = reportpage(in);
  EXPECT_EQ(page.find("id=\"model\""), std::string::npos);
  EXPECT_EQ(page.find("modelchart"), std::string::npos);
}

}  // namespace
