// The HTML report as written: the escaping of users' texts, the result in
// words, the drawn bars and histogram against the figures given, the order
// of the categories, the table, the page's size at 1536 categories, and
// the writing of the file through the scripted and the native platform.
// (The page in a real browser: report_browser_test.cpp.)
#include "run/report/htmlreport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scripted.h"
#include "reportparse.h"
#include "run/output/reportout.h"

namespace {

std::vector<catrow> positions(int n) {
  std::vector<catrow> v;
  for (int i = 0; i < n; i++) {
    v.push_back(category("codon " + std::to_string(100 + 7 * i), (i * 7) % 13,
                         (i * 5) % 11 + (i % 3 == 0), (i % 9 - 4) * 0.8,
                         i == 3 ? 0.01 : 0.5 + i * 1e-3));
  }
  return v;
}

TEST(HtmlReportTest, EscapesEveryUserText) {
  struct {
    std::string in, out;
  } cases[] = {
      {"A[C>T]G", "A[C&gt;T]G"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror=alert(1)>",
       "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"Tom & Jerry's", "Tom &amp; Jerry&#39;s"},
      {"a\tb\nc\x01", "a\u2409b\u240Ac\u2401"},  // control pictures
      {std::string("a\0b", 3), "a\u2400b"},      // NUL
      {"\x7F", "\u2421"},                        // DEL
      {"caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\xA7\xAC",
       "caf\u00E9 \u2192 \U0001F9EC"},
      {"\xFF", "\uFFFD"},                                // not UTF-8
      {"\xC0\x80", "\uFFFD\uFFFD"},                      // overlong NUL
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xE2\x82", "\uFFFD\uFFFD"},                      // cut short
      {"\xC2\x85", "\uFFFD"},                            // C1 control
      {"\xEF\xBF\xBE", "\uFFFD"},                        // U+FFFE
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlescape(c.in), c.out) << c.in;
}

TEST(HtmlReportTest, TrinucleotideContextRanks) {
  std::vector<std::string> all = contexts96();
  for (size_t i = 0; i < all.size(); i++) {
    EXPECT_EQ(contextrank(all[i]), static_cast<int>(i)) << all[i];
  }
  for (const char* no : {"A[C>C]A", "A[G>A]A", "a[C>A]A", "A[C>A]AA", "N[C>A]A",
                         "A(C>A)A", "A[C-A]A", "", "codon 12"}) {
    EXPECT_EQ(contextrank(no), -1) << no;
  }
}

TEST(HtmlReportTest, HostileTextsAddNoMarkup) {
  std::vector<catrow> cats = positions(4);
  cats[0].label = "<script>alert(1)</script>";
  cats[1].label = "\"><img src=x onerror=alert(1)>";
  cats[2].label = "</svg></table><svg onload=alert(1)>";
  cats[3].label = "]]><!-- &amp;";
  reportinput in = sampleinput(cats);
  in.file = "\"><img src=x onerror=alert(2)>.txt";
  in.spectra = {"<b>one</b>", "two' onmouseover='x"};
  in.kind = "<i>kind</i>";
  in.command = "mcspectra -f '<script>'";
  std::string page = reportpage(in);
  EXPECT_EQ(occurrences(page, "<script"), 1u);  // the page's own
  EXPECT_EQ(occurrences(page, "<img"), 0u);
  EXPECT_EQ(occurrences(page, "<b>"), 0u);
  EXPECT_EQ(occurrences(page, "<i>"), 0u);
  EXPECT_EQ(occurrences(page, "<!--"), 0u);
  EXPECT_EQ(occurrences(page, "onmouseover='"), 0u);
  // An SVG for the spectra and one for the histogram, nothing more.
  EXPECT_EQ(occurrences(page, "<svg"), 2u);
  EXPECT_EQ(occurrences(page, "</svg>"), 2u);
  EXPECT_EQ(occurrences(page, "</table>"), 1u);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(page.find("<title>Spectra compared: &quot;&gt;&lt;img src=x "
                      "onerror=alert(2)&gt;.txt</title>"),
            std::string::npos);
  // And the page forbids what escaping would have missed.
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

TEST(HtmlReportTest, ResultInWords) {
  struct {
    uint32_t iterations;
    double count, p, lower, upper;
    reportexact exact;
    double ep, elo, ehi;
    const char* says;
    bool advice;  // the limits straddle 0.05
    // A headline the text output never gives.
    const char* never = "id=\"pvalue\">p &lt;";
  } cases[] = {
      {1700, 83, 83.0 / 1700, 0.046105, 0.052095, kExactNotAsked, 0, 0, 0,
       "p = 0.0488 (95% limits 0.0461 to 0.0521)", true},
      {10000, 3, 3e-4, 0, 6.4e-4, kExactValue, 2.71828e-4, 0, 0,
       "Exact p = 0.000272", false},
      {10000, 3, 3e-4, 0, 6.4e-4, kExactValue, 2.5e-6, 0, 0,
       "Exact p = 2.50e-06", false},
      // No table as extreme: the bound the text gives, 1 - 0.025^(1/1700)
      // (Clopper-Pearson's upper limit at 0 of 1700, in closed form).
      {1700, 0, 0, 0, 0, kExactBounds, 0, 1e-5, 3e-5,
       "id=\"pvalue\">p below 0.00217 (95% confidence)</p>", false},
      // Of 50 tables none: the bound, 1 - 0.025^(1/50) = 0.0711, is above
      // 0.05, so nothing is called significant.
      {50, 0, 0, 0, 0, kExactNotAsked, 0, 0, 0,
       "id=\"pvalue\">p below 0.0711 (95% confidence)</p>", true,
       "differ significantly"},
      // Every table as extreme: p is 1, and, as in the text, no limits.
      {1700, 1700, 1, 1, 1, kExactNotAsked, 0, 0, 0, "id=\"pvalue\">p = 1</p>",
       false, "p = 1 (95% limits"},
      {1700, 0, 0, 0, 0, kExactBounds, 0, 1e-5, 3e-5,
       "The exact p value lies between 1.00e-05 and 3.00e-05", false},
      {1700, 900, 900.0 / 1700, 0.5, 0.55, kExactUnavailable, 0, 0, 0,
       "could not be computed", false},
      {1700, 900, 900.0 / 1700, 0.5, 0.55, kExactNotAsked, 0, 0, 0,
       "no significant difference", false},
      {0, 0, 0, 0, 0, kExactNotAsked, 0, 0, 0,
       "p not estimated: no iteration was run", false},
  };
  for (const auto& c : cases) {
    reportinput in = sampleinput(positions(5));
    in.iterations = c.iterations;
    in.count = c.count;
    in.p = c.p;
    in.lower = c.lower;
    in.upper = c.upper;
    in.exact = c.exact;
    in.exact_p = c.ep;
    in.exact_lower = c.elo;
    in.exact_upper = c.ehi;
    std::string page = reportpage(in);
    EXPECT_NE(page.find(c.says), std::string::npos) << c.says;
    EXPECT_EQ(page.find("run more iterations") != std::string::npos, c.advice)
        << c.says;
    EXPECT_EQ(page.find(c.never), std::string::npos) << c.says;
    EXPECT_EQ(page.find("id=\"exact\"") != std::string::npos,
              c.exact != kExactNotAsked);
  }
}

TEST(HtmlReportTest, HeaderHoldsWhatRepeatsTheRun) {
  reportinput in = sampleinput(positions(5));
  std::string page = reportpage(in);
  for (const char* s :
       {"<dd>examples/c5ne491g.d8t",
        "spontaneous: ", "treated: ", "<dd>2025-03-14 09:26",
        "<dd>mcspectra 1.1.0", "<dd>12345", "<dd>1700", "<dd>5 (Position)"}) {
    EXPECT_NE(page.find(s), std::string::npos) << s;
  }
  EXPECT_NE(
      page.find("spontaneous: " + std::to_string(in.totals[0]) + " mutants"),
      std::string::npos);
}

// Each bar's height is its spectrum's share of the category times the
// chart's scale; the first spectrum's go up, the second's down; the
// residuals likewise, and bars stand in the chart's order of columns.
void expectbars(const std::string& page, const reportinput& in, size_t k) {
  std::string svg = tagwithid(page, "spectrachart");
  ASSERT_FALSE(svg.empty());
  double scale = std::strtod(attr(svg, "data-scale").c_str(), nullptr);
  double rscale = std::strtod(attr(svg, "data-rscale").c_str(), nullptr);
  std::vector<double> order = numbers(attr(svg, "data-order"));
  ASSERT_EQ(order.size(), in.categories.size());
  for (size_t j = 0; j < k; j++) {
    std::vector<drawnbar> bars = barsin(
        page, "class=\"bars\" data-spectrum=\"" + std::to_string(j) + "\"");
    ASSERT_EQ(bars.size(), in.categories.size()) << j;
    for (size_t c = 0; c < bars.size(); c++) {
      const catrow& cat = in.categories[static_cast<size_t>(order[c])];
      double share = static_cast<double>(cat.counts[j]) /
                     static_cast<double>(in.totals[j]);
      double up = k == 2 && j == 1 ? 1 : -1;
      EXPECT_NEAR(bars[c].h, up * share * scale, 6e-4) << j << " " << c;
      if (c > 0) {
        EXPECT_GT(bars[c].x, bars[c - 1].x);
      }
    }
  }
  size_t rk = k == 2 ? 1 : k;
  for (size_t j = 0; j < rk; j++) {
    std::vector<drawnbar> bars =
        barsin(page, "class=\"residuals\" data-spectrum=\"" +
                         std::to_string(j) + "\"");
    ASSERT_EQ(bars.size(), in.categories.size());
    for (size_t c = 0; c < bars.size(); c++) {
      double r = in.categories[static_cast<size_t>(order[c])].residual[j];
      EXPECT_NEAR(bars[c].h, -r * rscale, 6e-4) << c;
    }
  }
}

TEST(HtmlReportTest, BarsAndResidualsAsTheInputSays) {
  reportinput in = sampleinput(positions(32));
  std::string page = reportpage(in);
  expectbars(page, in, 2);
  // Positions keep the file's order.
  std::vector<double> order =
      numbers(attr(tagwithid(page, "spectrachart"), "data-order"));
  for (size_t c = 0; c < order.size(); c++) EXPECT_EQ(order[c], c);
  // The marked category (max-T p 0.01) and no other.
  EXPECT_EQ(attr(tagwithid(page, "spectrachart"), "data-marked"), "3");
  EXPECT_EQ(occurrences(page, "<tr class=\"sig\">"), 1u);
}

TEST(HtmlReportTest, MoreThanTwoSpectraStandSideBySide) {
  std::vector<catrow> cats = positions(12);
  for (auto& c : cats) {
    c.counts.push_back(c.counts[0] + 1);
    c.expected.push_back(1);
    c.residual.push_back(0.5);
  }
  reportinput in = sampleinput(cats);
  in.spectra.push_back("third");
  in.totals.push_back(0);
  for (const auto& c : in.categories) in.totals[2] += c.counts[2];
  std::string page = reportpage(in);
  expectbars(page, in, 3);
  EXPECT_NE(page.find("Residual third"), std::string::npos);
}

TEST(HtmlReportTest, ContextsGroupedBySubstitutionClass) {
  std::vector<std::string> all = contexts96();
  // The file lists them in another order: 5 steps apart round the 96.
  std::vector<catrow> cats;
  for (size_t i = 0; i < all.size(); i++) {
    size_t at = (i * 5) % all.size();
    cats.push_back(category(all[at], static_cast<int64_t>(at % 7),
                            static_cast<int64_t>((at * 3) % 5), 0.3, 0.7));
  }
  reportinput in = sampleinput(cats);
  std::string page = reportpage(in);
  std::vector<double> order =
      numbers(attr(tagwithid(page, "spectrachart"), "data-order"));
  ASSERT_EQ(order.size(), 96u);
  for (size_t c = 0; c < 96; c++) {
    EXPECT_EQ(cats[static_cast<size_t>(order[c])].label, all[c]) << c;
  }
  expectbars(page, in, 2);
  // The six classes' bands, in their order and colours.
  size_t at = 0;
  const char* bands[][2] = {{"#1ebff0", "C&gt;A"}, {"#050708", "C&gt;G"},
                            {"#e62725", "C&gt;T"}, {"#cbcacb", "T&gt;A"},
                            {"#a1cf64", "T&gt;C"}, {"#edc8c5", "T&gt;G"}};
  for (const auto& b : bands) {
    at = page.find(std::string("fill=\"") + b[0] + "\"/><text", at);
    ASSERT_NE(at, std::string::npos) << b[1];
    at = page.find(b[1], at);
    ASSERT_NE(at, std::string::npos) << b[1];
  }
  // One context short of the 96 is not the rest in another order: a file
  // with one label that is no context keeps its order.
  cats[10].label = "other";
  std::string mixed = reportpage(sampleinput(cats));
  order = numbers(attr(tagwithid(mixed, "spectrachart"), "data-order"));
  for (size_t c = 0; c < order.size(); c++) EXPECT_EQ(order[c], c);
}

// k spectra over n categories, each spectrum's counts its own.
reportinput manyspectra(size_t n, size_t k) {
  std::vector<catrow> cats = positions(static_cast<int>(n));
  for (auto& c : cats) {
    for (size_t j = 2; j < k; j++) {
      c.counts.push_back(c.counts[0] + static_cast<int64_t>(j));
      c.expected.push_back(1);
      c.residual.push_back(0.1 * static_cast<double>(j));
    }
  }
  reportinput in = sampleinput(cats);
  for (size_t j = 2; j < k; j++) {
    in.spectra.push_back("s" + std::to_string(j + 1));
    in.totals.push_back(0);
    for (const auto& c : in.categories) in.totals[j] += c.counts[j];
  }
  return in;
}

// Grouped bars while each bar of a chart the page's width is 2.5 px wide
// at least (n * k up to 350) and the palette has a colour for each
// spectrum; else a panel per spectrum, with every bar where it belongs.
TEST(HtmlReportTest, PanelsWhenGroupedBarsWouldBeTooThin) {
  struct {
    size_t n, k;
    const char* kind;
  } cases[] = {{96, 2, "mirror"},   {96, 3, "grouped"}, {96, 4, "panels"},
               {35, 10, "grouped"}, {36, 10, "panels"}, {3, 10, "grouped"},
               {3, 11, "panels"},  // the palette's ten colours
               {1536, 3, "panels"}};
  for (const auto& c : cases) {
    reportinput in = manyspectra(c.n, c.k);
    std::string page = reportpage(in);
    std::string svg = tagwithid(page, "spectrachart");
    EXPECT_EQ(attr(svg, "data-kind"), c.kind) << c.n << " x " << c.k;
    expectbars(page, in, c.k);
    if (std::string(c.kind) != "grouped") continue;
    // Grouped: no colour twice.
    std::vector<std::string> fills;
    for (size_t j = 0; j < c.k; j++) {
      std::string g = "class=\"bars\" data-spectrum=\"" + std::to_string(j) +
                      "\"><path fill=\"";
      size_t at = page.find(g);
      ASSERT_NE(at, std::string::npos);
      fills.push_back(page.substr(at + g.size(), 7));
    }
    std::sort(fills.begin(), fills.end());
    EXPECT_EQ(std::unique(fills.begin(), fills.end()), fills.end());
  }
}

// The categories left out for having no mutants are named under the
// table, escaped, and counted in the header; none, no such line.
TEST(HtmlReportTest, LeftOutCategoriesNamed) {
  reportinput in = sampleinput(positions(5));
  in.leftout = {"<b>gone</b>", "T[C>A]T", "Tom & Jerry"};
  std::string page = reportpage(in);
  std::string line = page.substr(page.find("id=\"leftout\""));
  line = line.substr(0, line.find("</p>"));
  EXPECT_NE(line.find("3 categories with no mutants"), std::string::npos);
  for (const char* named :
       {"<code>&lt;b&gt;gone&lt;/b&gt;</code>", "<code>T[C&gt;A]T</code>",
        "<code>Tom &amp; Jerry</code>"}) {
    EXPECT_NE(line.find(named), std::string::npos) << named;
  }
  EXPECT_EQ(occurrences(page, "<b>"), 0u);
  EXPECT_NE(page.find("<dd>5 (Position); 3 left out with no mutants"),
            std::string::npos);
  in.leftout.clear();
  page = reportpage(in);
  EXPECT_EQ(page.find("id=\"leftout\""), std::string::npos);
  EXPECT_EQ(page.find("left out"), std::string::npos);
}

TEST(HtmlReportTest, HistogramAsTheInputSays) {
  reportinput in = sampleinput(positions(32));
  histadd(&in.hist, 1e9);  // past the widest bins: over
  std::string page = reportpage(in);
  std::string svg = tagwithid(page, "nullchart");
  ASSERT_FALSE(svg.empty());
  std::vector<double> counts = numbers(attr(svg, "data-counts"));
  ASSERT_EQ(counts.size(), static_cast<size_t>(kHistBins));
  for (int k = 0; k < kHistBins; k++) {
    EXPECT_EQ(counts[k], static_cast<double>(in.hist.count[k])) << k;
  }
  EXPECT_EQ(attr(svg, "data-over"), "1");
  EXPECT_EQ(attr(svg, "data-total"), std::to_string(in.iterations + 1));
  EXPECT_EQ(std::strtod(attr(svg, "data-lo").c_str(), nullptr), in.hist.lo);
  EXPECT_EQ(std::strtod(attr(svg, "data-width").c_str(), nullptr),
            in.hist.width);
  // Every shown bin drawn at its place with its count's height; the bin
  // that holds the observed statistic is drawn twice, split there.
  int first = std::atoi(attr(svg, "data-first").c_str());
  int last = std::atoi(attr(svg, "data-last").c_str());
  double left = std::strtod(attr(svg, "data-left").c_str(), nullptr);
  double xs = std::strtod(attr(svg, "data-xscale").c_str(), nullptr);
  double ys = std::strtod(attr(svg, "data-yscale").c_str(), nullptr);
  std::vector<drawnbar> bars = barsin(page, "<g class=\"hist\">");
  ASSERT_EQ(bars.size(), static_cast<size_t>(last - first + 1));
  uint64_t shown = 0;
  for (int k = first; k < last; k++) {
    double x = left + (histedge(in.hist, k) - histedge(in.hist, first)) * xs;
    auto hit = std::find_if(bars.begin(), bars.end(), [&](const drawnbar& b) {
      return std::fabs(b.x - x) < 0.006;
    });
    ASSERT_NE(hit, bars.end()) << k;
    EXPECT_NEAR(hit->h, -static_cast<double>(in.hist.count[k]) * ys, 6e-4);
    shown += in.hist.count[k];
  }
  EXPECT_EQ(shown, in.iterations);  // no table of the sample left out
  EXPECT_NE(page.find("class=\"observed\""), std::string::npos);
  EXPECT_NE(page.find("class=\"density\""), std::string::npos);
}

TEST(HtmlReportTest, TableRowsAndFiguresNotComputed) {
  std::vector<catrow> cats = positions(6);
  cats[2].pexact = cats[2].pholm = cats[2].pbh = NAN;
  cats[2].pmaxt = cats[2].pmaxtlo = cats[2].pmaxthi = NAN;
  reportinput in = sampleinput(cats);
  in.hashistogram = false;
  std::string page = reportpage(in);
  size_t body = page.find("<tbody>");
  std::string rows = page.substr(body, page.find("</tbody>") - body);
  EXPECT_EQ(occurrences(rows, "<tr"), 6u);
  for (const auto& c : cats) {
    EXPECT_NE(rows.find("<td class=\"l\">" + htmlescape(c.label) + "<td>" +
                        std::to_string(c.counts[0]) + "<td>" +
                        std::to_string(c.counts[1])),
              std::string::npos)
        << c.label;
  }
  // The third row: five dashes for the figures not computed.
  size_t third = rows.find("<td class=\"l\">" + cats[2].label);
  std::string row = rows.substr(third, rows.find('\n', third) - third);
  EXPECT_EQ(occurrences(row, "\u2013"), 5u) << row;
  EXPECT_NE(page.find("No random table was drawn"), std::string::npos);
  EXPECT_EQ(tagwithid(page, "nullchart"), "");
}

TEST(HtmlReportTest, ManyCategoriesStayReadableAndSmall) {
  std::vector<catrow> cats;
  for (int i = 0; i < 1536; i++) {
    cats.push_back(category("A" + std::to_string(1000 + i) + "T", i % 17,
                            (i * 7) % 19, ((i * 37) % 81 - 40) / 10.0,
                            (i % 50) / 49.0));
  }
  reportinput in = sampleinput(cats);
  std::string page = reportpage(in);
  EXPECT_LT(page.size(), 600000u);
  expectbars(page, in, 2);
  // The chart wider than a page, and the labels thinned.
  std::string svg = tagwithid(page, "spectrachart");
  EXPECT_GT(std::atof(attr(svg, "width").c_str()), 5000);
  size_t labels = page.find("class=\"labels\"");
  size_t shown = occurrences(
      page.substr(labels, page.find("</g>", labels) - labels), "<text");
  EXPECT_LT(shown, 1536u);
  EXPECT_GE(shown, 1536u / 3);
  EXPECT_NE(page.find("@media print"), std::string::npos);
}

TEST(HtmlReportTest, WrittenThroughThePlatform) {
  ScriptedPlatform sp;
  setplat(&sp);
  reportinput in = sampleinput(positions(8));
  std::string why;
  EXPECT_TRUE(writereport("out/report.html", in, &why));
  EXPECT_EQ(sp.files["out/report.html"], reportpage(in));
  EXPECT_EQ(sp.replaces, 1);
  sp.unwritable.insert("locked.html");
  EXPECT_FALSE(writereport("locked.html", in, &why));
  EXPECT_EQ(why, "Permission denied");
  EXPECT_EQ(sp.files.count("locked.html"), 0u);
  setplat(nullptr);
}

// Making a page shows its progress on a terminal, a quarter of a second
// apart at most often, and erases it at the end; on no terminal, or
// within a quarter of a second, nothing is shown.
TEST(HtmlReportTest, ProgressWhileThePageIsMade) {
  reportinput in = manyspectra(40, 3);  // 3 x 40 bars, residuals, cells
  struct {
    bool terminal;
    double step;  // seconds between the clock's readings
    size_t lines;
  } cases[] = {{true, 0.3, 46},  // each spectrum's bars and residuals, rows
               {true, 0.1, 15},  // every third reading a quarter on
               {true, 0, 0},
               {false, 0.3, 0}};
  for (const auto& c : cases) {
    ScriptedPlatform sp;
    sp.errtty = c.terminal;
    for (int i = 0; i < 100; i++) sp.monosecs.push_back(c.step * i);
    setplat(&sp);
    std::string why;
    EXPECT_TRUE(writereport("r.html", in, &why));
    setplat(nullptr);
    EXPECT_EQ(sp.files["r.html"], reportpage(in));
    SCOPED_TRACE(sp.errors);
    EXPECT_EQ(occurrences(sp.errors, "mcspectra: writing the report, "),
              c.lines);
    if (c.lines == 0) {
      EXPECT_EQ(sp.errors, "");
      continue;
    }
    EXPECT_EQ(sp.errors.rfind("\r\x1b[K"), sp.errors.size() - 4);  // erased
    if (c.step == 0.3) {
      // The first spectrum's bars are 40 of 3 x 40 x 3 units: 11%.
      EXPECT_EQ(sp.errors.find("\rmcspectra: writing the report, 11% done"
                               "\x1b[K"),
                0u);
      EXPECT_NE(sp.errors.find("100% done"), std::string::npos);
    }
  }
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The native platform's filereplace(), on this system's file system: the
// whole file or the old one, and nothing left beside it.
TEST(HtmlReportTest, ReplacesAFileOnDisk) {
  namespace fs = std::filesystem;
  fs::path dir =
      fs::temp_directory_path() /
      ("mcspectra-report-" +
       std::to_string(
           std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Platform* native = default_platform();
  std::string target = (dir / "report.html").string();
  std::string big(3 << 20, 'x');  // more than one write's worth
  for (const std::string& bytes : {std::string("first"), big, std::string()}) {
    ASSERT_TRUE(native->filereplace(target.c_str(), bytes.data(), bytes.size()))
        << native->filereason();
    EXPECT_EQ(slurp(target), bytes);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
        1);
  }
  // A folder that is not there, and a folder in the way.
  std::string nowhere = (dir / "no" / "report.html").string();
  EXPECT_FALSE(native->filereplace(nowhere.c_str(), "x", 1));
  EXPECT_FALSE(native->filereason().empty());
  fs::create_directories(dir / "taken");
  std::string taken = (dir / "taken").string();
  EXPECT_FALSE(native->filereplace(taken.c_str(), "x", 1));
  EXPECT_FALSE(native->filereason().empty());
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
      2);  // report.html and taken/, no temporary file
  fs::remove_all(dir);
}

}  // namespace
