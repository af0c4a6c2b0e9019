// The report's section for samples as the units (--groups): the design
// (each group's samples and mutants), the group test in words, each
// group's heterogeneity; then a panel a group of its share of mutants in
// each category as a bar, with a thin line a sample at that sample's own
// share over it, so that the variation within a group is seen beside the
// difference between groups; then the histogram of the reassignments'
// statistics with the observed one. The SVGs carry their scales and
// shares as data-* attributes, so that a test can read back what was
// drawn.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "run/report/parts.h"
#include "run/report/spectrachart.h"
#include "stats/montecarlo/histogram.h"

namespace reportimpl {
namespace {

const double kPanel = 110;  // a panel's height for its bars
const double kTitle = 18;   // room for its name above them
// The margins above the first panel and below the last. The class labels, or the categories'
// names, stand in the bottom one. Two groups make a chart 10 + 2 * (18 + 110) + 30 = 296 high.
const double kTop = 10, kBottom = 30;

// With two groups g has to be 0 or 1, as it indexes the pair's colours directly. Otherwise the
// palette is taken modulo 10, so the eleventh group has the first one's colour again.
const char* groupcolour(size_t g, size_t groups) {
  return groups == 2 ? kPairColour[g] : kPalette[g % 10];
}

// The design, the group test and the heterogeneity, in words.
void designwords(std::string* o, const reportinput& in) {
  const reportgroups& G = in.groups;
  // The number of groups is taken from the totals; G.group holds for each sample a group number
  // that is compared with 0 to k - 1.
  size_t k = in.totals.size();
  *o += "<ul id=\"design\">";
  for (size_t g = 0; g < k; g++) {
    std::string names;
    size_t n = 0;
    // n does two jobs: it tells whether a comma is due before the name, and after the loop it is
    // the group's sample count. Samples A and B give "A, B" and 2.
    for (size_t s = 0; s < G.samples.size(); s++) {
      if (G.group[s] != static_cast<int32_t>(g)) continue;
      names += (n++ ? ", " : "") + htmlescape(G.samples[s]);
    }
    *o += "<li>" + htmlescape(spectrumname(in, g)) + ": " + itext(n) +
          (n == 1 ? " sample (" : " samples (") + names + "), " +
          itext(in.totals[g]) + " mutants";
    // The heterogeneity is told only for groups that hetp covers. theta is read at the same index,
    // so it must be at least as long as hetp.
    if (g < G.hetp.size()) {
      *o += "; samples against each other p = " + ptext(G.hetp[g]) +
            ", overdispersion theta = " + gtext(G.theta[g]);
    }
  }
  *o += "</ul>\n";
  if (G.strata > 0) {
    *o += "<p>" + itext(static_cast<int64_t>(G.strata)) +
          " strata: samples move only within their own.</p>\n";
  }
  *o +=
      "<p class=\"verdict\" id=\"grouptest\">With samples as the units, p "
      "= " +
      ptext(G.p) + "</p>\n<p>";
  // When every reassignment was counted the p value has no sampling error, so only the drawn case
  // below prints limits.
  if (G.exact) {
    *o += "Exact: " + std::to_string(G.count) + " of the " +
          std::to_string(G.iterations) +
          " reassignments of the samples to the groups reach the observed "
          "statistic (the pooled chi-square, " +
          gtext(G.observed, "%.2f") + ").";
  } else {
    if (G.timedout) {
      *o +=
          "The count of every reassignment ran out of its time: the p "
          "value is drawn. ";
    }
    *o += "Monte Carlo: " + std::to_string(G.count) + " of " +
          std::to_string(G.iterations) + " random reassignments (of " +
          gtext(G.reassignments, "%.4g") +
          ") reach the observed statistic (the pooled chi-square, " +
          gtext(G.observed, "%.2f") + "); 95% exact limits " +
          ptext(G.cplower) + " to " + ptext(G.cpupper) + ".";
  }
  *o += " The smallest p value this design can give is " + ptext(G.smallestp) +
        ".";
  // Few samples can put 0.05 out of reach. Three against three without strata have 20
  // reassignments, and swapping the two equal groups leaves the chi-square as it is, so at least 2
  // of 20 reach the observed one: 0.1, and the sentence appears. At exactly 0.05 it does not.
  if (G.smallestp > 0.05) {
    *o +=
        " This design cannot show a difference at 0.05 with samples as "
        "the units.";
  }
  bool differ = false;
  // A NaN p value compares false, so a group whose heterogeneity was not computed does not set the
  // warning off.
  for (double p : G.hetp) differ = differ || p <= 0.05;
  if (differ && in.iterations > 0) {
    *o +=
        " The samples within a group differ (p &le; 0.05): the pooled "
        "test's p value, " +
        ptext(in.p) +
        ", treats every mutation as independent and is too small.";
  }
  *o += "</p>\n";
}

}  // namespace

// The bars come from the caller, by group and then by category in the file's order, not by column;
// L.order turns a column into its category. The strings in names go into the markup as they stand,
// so they must be free of markup characters, and the id must be unique on its page.
void sharepanels(std::string* o, const reportinput& in, const layout& L,
                 const std::vector<std::vector<double>>& barshare,
                 const panelnames& names) {
  const reportgroups& G = in.groups;
  size_t k = in.totals.size(), n = L.n, S = G.samples.size();
  // Columns share the plot's width but stay between 4 and 18 wide, so very many categories make
  // the chart wider and its box scrolls. The inner maximum keeps an empty table from dividing by
  // zero.
  double col = std::min(18.0, std::max(4.0, kFitPlot / std::max<size_t>(n, 1)));
  double W = ml + mr + col * static_cast<double>(n);
  double H = kTop + static_cast<double>(k) * (kTitle + kPanel) + kBottom;
  // Every share a sample or a group has, for one scale.
  std::vector<double> sampletotal(S, 0.0);
  // The counts lie category by category, one value per sample: with 3 samples, category 2 of
  // sample 1 is at 2 * 3 + 1 = 7.
  for (size_t i = 0; i < n; i++) {
    for (size_t s = 0; s < S; s++) {
      sampletotal[s] += static_cast<double>(G.counts[i * S + s]);
    }
  }
  // A sample without mutants gets shares of 0; dividing by its total would put NaN into the path
  // data.
  auto share = [&](size_t i, size_t s) {
    return sampletotal[s] > 0
               ? static_cast<double>(G.counts[i * S + s]) / sampletotal[s]
               : 0.0;
  };
  // One maximum over samples and groups gives the panels a common scale, so that heights compare
  // from one group to the next.
  double top = 0;
  for (size_t i = 0; i < n; i++) {
    for (size_t s = 0; s < S; s++) top = std::max(top, share(i, s));
    for (size_t g = 0; g < k; g++) top = std::max(top, barshare[g][i]);
  }
  // The axis ends on a whole step. A top share of 0.23 gives 0.0575 a quarter, hence a step of
  // 0.1, an axis up to 0.3 and a scale of 110 / 0.3. The 1e-9 stops rounding from adding a step
  // when the top is already a multiple. With all shares 0 the step is 1 and so is the axis, which
  // keeps the scale finite.
  double step = roundstep(top / 4);
  double ytop = std::max(step, std::ceil(top / step - 1e-9) * step);
  double scale = kPanel / ytop;
  // Lists the category's index for each column, so that a reader of the SVG can trace a drawn bar
  // back to its row.
  std::string order;
  for (size_t c = 0; c < n; c++) order += (c ? " " : "") + itext(L.order[c]);
  *o += std::string(
            "<div class=\"scroll\"><svg xmlns=\"http://www.w3.org/2000/svg\" "
            "id=\"") +
        names.id + "\" class=\"fit\" role=\"img\" aria-labelledby=\"" +
        names.id + "-t\"";
  // Seventeen significant digits let the scale read back as the same double, while the drawn
  // coordinates are rounded.
  addf(o,
       " width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
       "data-scale=\"%.17g\" data-column=\"%.17g\" data-left=\"%.17g\"",
       W, H, W, H, scale, col, ml);
  *o += " data-order=\"" + order + "\">\n<title id=\"" + names.id + "-t\">" +
        names.title + "</title>\n";
  for (size_t g = 0; g < k; g++) {
    // The panel's zero line; y grows downwards in SVG. The first is at 10 + 128 = 138, with its
    // bars reaching up to 28 and its name at 23.
    double base = kTop + static_cast<double>(g + 1) * (kTitle + kPanel);
    addf(o, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">", ml,
         base - kPanel - 5);
    *o += htmlescape(shorten(spectrumname(in, g), 80)) + "</text>\n";
    *o += "<g font-size=\"10\" text-anchor=\"end\">";
    // The small excess lets the top grid line be drawn even if the repeated additions of step end
    // slightly above ytop.
    for (double v = 0; v <= ytop * (1 + 1e-9); v += step) {
      addf(o,
           "<path stroke=\"#e3e3e3\" d=\"M%.1f %.2fH%.1f\"/><text x=\"%.1f\" "
           "y=\"%.2f\">%s</text>",
           ml, base - v * scale, W - mr, ml - 4, base - v * scale + 3.5,
           ticktext(v).c_str());
    }
    *o += "</g>\n";
    addf(o, "<g class=\"%s\" data-group=\"%lu\"><path fill=\"%s\" ", names.bars,
         static_cast<unsigned long>(g), groupcolour(g, k));
    *o += "fill-opacity=\"0.55\" d=\"";
    // A group's bars are subpaths of one path, each going up, across and down from the zero line.
    // A tenth of the column stays free on both sides.
    for (size_t c = 0; c < n; c++) {
      double h = barshare[g][L.order[c]] * scale;
      addf(o, "M%.2f %.2fv%.3fh%.2fv%.3fz", ml + col * c + col * 0.1, base, -h,
           col * 0.8, h);
    }
    *o += "\"/></g>\n";
    // SVG paints in document order, so the lines must follow the bars to be seen over them. Each
    // sample is its own element with a title, which browsers show on hover.
    for (size_t s = 0; s < S; s++) {
      if (G.group[s] != static_cast<int32_t>(g)) continue;
      addf(o, "<g class=\"%s\" data-group=\"%lu\" data-sample=\"%lu\"><title>",
           names.lines, static_cast<unsigned long>(g),
           static_cast<unsigned long>(s));
      *o += htmlescape(G.samples[s]) +
            "</title><path stroke=\"#222\" stroke-opacity=\"0.75\" "
            "stroke-width=\"1\" fill=\"none\" d=\"";
      // Each column starts with its own move, so the strokes are separate level marks, not one
      // joined curve. They span the whole column and stick out past the bar.
      for (size_t c = 0; c < n; c++) {
        addf(o, "M%.2f %.3fh%.2f", ml + col * c,
             base - share(L.order[c], s) * scale, col);
      }
      *o += "\"/></g>\n";
    }
    addf(o, "<path stroke=\"#444\" d=\"M%.1f %.1fH%.1f\"/>\n", ml, base,
         W - mr);
  }
  // Under the last panel the contexts' substitution classes, or the
  // categories' names when there is room.
  if (L.contexts) {
    double base = kTop + static_cast<double>(k) * (kTitle + kPanel);
    *o += "<g font-size=\"11\" text-anchor=\"middle\">";
    // Neighbouring columns of the same class share one label, centred under their run: columns 0
    // to 15 put it 8 columns from the left. L.cls goes by column, not by category. e moves past c
    // at once, so the loop always advances.
    for (size_t c = 0; c < n;) {
      size_t e = c;
      while (e < n && L.cls[e] == L.cls[c]) e++;
      addf(o, "<text x=\"%.2f\" y=\"%.1f\">%s</text>", ml + col * (c + e) / 2.0,
           base + 16, kClasses[L.cls[c]]);
      c = e;
    }
    *o += "</g>\n";
  } else if (col >= 10) {
    double base = kTop + static_cast<double>(k) * (kTitle + kPanel);
    *o += "<g font-size=\"9\" text-anchor=\"end\">";
    for (size_t c = 0; c < n; c++) {
      // The text turns about its end, so it hangs below the axis and reads upwards; the 3 shifts
      // its baseline to centre the letters in the column. The label is shortened before it is
      // escaped, as the other order could cut a character reference in two.
      double x = ml + col * c + col / 2 + 3;
      addf(o,
           "<text transform=\"rotate(-90 %.2f %.1f)\" x=\"%.2f\" y=\"%.1f\">",
           x, base + 4, x, base + 4);
      *o += htmlescape(shorten(in.categories[L.order[c]].label, 6)) + "</text>";
    }
    *o += "</g>\n";
  }
  *o += "</svg></div>\n";
}

namespace {

// The reassignments' statistics as a histogram, the observed statistic a
// line; those at or beyond it in red.
void groupnull(std::string* o, const reportinput& in) {
  const reportgroups& G = in.groups;
  const histogram& h = G.hist;
  uint64_t total = histtotal(h);
  // Without a histogram nothing is written, neither the chart nor its note.
  if (!G.hashistogram || total == 0) return;
  const double W = 760, H = 240, left = 64, right = 24, top = 24, bottom = 40;
  // The range starts reversed and closes in on the filled bins, b being one past the last: bins 12
  // to 30 give a = 12 and b = 31.
  int a = kHistBins, b = 0;
  for (int q = 0; q < kHistBins; q++) {
    if (h.count[q] > 0) {
      a = std::min(a, q);
      b = q + 1;
    }
  }
  double x2 = G.observed;
  // An observed statistic outside the bins gets neither a line nor red bars.
  bool inside = x2 >= h.lo && x2 < histedge(h, kHistBins);
  if (inside) {
    // The clamp guards the index against rounding in the division when the statistic lies right at
    // an outer edge.
    int q = std::max(
        0, std::min(kHistBins - 1, static_cast<int>((x2 - h.lo) / h.width)));
    // Widens the range to the observed statistic's bin, which may be empty, so that its line falls
    // inside the chart.
    a = std::min(a, q);
    b = std::max(b, q + 1);
  }
  // Still reversed: no bin is filled and the observed statistic is outside, so the whole histogram
  // is shown.
  if (a >= b) {
    a = 0;
    b = kHistBins;
  }
  // One more bin on each side as a margin, as far as the histogram has one.
  a = std::max(0, a - 1);
  b = std::min(kHistBins, b + 1);
  double xa = histedge(h, a), xb = histedge(h, b);
  double xs = (W - left - right) / (xb - xa);
  // Starting from 1 keeps the axis above zero, and so ys finite, when the bins shown are empty.
  uint64_t most = 1;
  for (int q = a; q < b; q++) most = std::max(most, h.count[q]);
  // Leaves at least 5% above the tallest bar. A highest count of 200 gives 210 / 4 = 52.5, a step
  // of 100 and an axis up to 300, so a count takes 176 / 300 of a unit of height.
  double ystep = roundstep(static_cast<double>(most) * 1.05 / 4);
  double ytop = std::ceil(static_cast<double>(most) * 1.05 / ystep) * ystep;
  double ys = (H - top - bottom) / ytop, base = H - bottom;
  *o +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"groupnull\" "
      "class=\"fit\" role=\"img\" aria-labelledby=\"groupnull-t\"";
  addf(o,
       " width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
       "data-lo=\"%.17g\" data-width=\"%.17g\" data-first=\"%d\" "
       "data-last=\"%d\" data-total=\"%llu\" data-yscale=\"%.17g\"",
       W, H, W, H, h.lo, h.width, a, b, static_cast<unsigned long long>(total),
       ys);
  *o +=
      ">\n<title id=\"groupnull-t\">The statistic over the reassignments "
      "of the samples to the groups</title>\n<g font-size=\"10\" "
      "text-anchor=\"end\">";
  for (double v = 0; v <= ytop * (1 + 1e-9); v += ystep) {
    addf(o,
         "<path stroke=\"#e3e3e3\" d=\"M%.1f %.2fH%.1f\"/><text x=\"%.1f\" "
         "y=\"%.2f\">%s</text>",
         left, base - v * ys, W - right, left - 4, base - v * ys + 3.5,
         ticktext(v).c_str());
  }
  *o += "</g>\n<g font-size=\"10\" text-anchor=\"middle\">";
  double xstep = roundstep((xb - xa) / 7);
  // The labels start at the first multiple of the step inside the range: from 3.2 with a step of 2
  // that is 4.
  for (double v = std::ceil(xa / xstep - 1e-9) * xstep; v <= xb + 1e-9;
       v += xstep) {
    addf(o, "<text x=\"%.2f\" y=\"%.1f\">%s</text>", left + (v - xa) * xs,
         base + 15, ticktext(v).c_str());
  }
  addf(o,
       "<text x=\"%.1f\" y=\"%.1f\">pooled chi-square of a "
       "reassignment</text></g>\n",
       (W + left - right) / 2, H - 6);
  std::string plain, shaded;
  for (int q = a; q < b; q++) {
    double e0 = histedge(h, q), e1 = histedge(h, q + 1);
    double hh = static_cast<double>(h.count[q]) * ys;
    // A bin is coloured whole, by its upper edge: with bins one wide and 10.4 observed, the bin
    // from 10 to 11 is already red, though it may hold statistics below 10.4.
    std::string* to = inside && e1 > x2 ? &shaded : &plain;
    addf(to, "M%.2f %.1fv%.3fH%.2fv%.3fz", left + (e0 - xa) * xs, base, -hh,
         left + (e1 - xa) * xs, hh);
  }
  *o += "<g class=\"reassigned\"><path fill=\"#9aa7b5\" d=\"" + plain +
        "\"/><path fill=\"#d9534f\" fill-opacity=\"0.8\" d=\"" + shaded +
        "\"/></g>\n";
  if (inside) {
    double xv = left + (x2 - xa) * xs;
    // Past the plot's middle, at 400, the label goes to the left of its line, so that it does not
    // run over the right edge.
    bool before = xv > (W + left - right) / 2;
    addf(o,
         "<path class=\"observed\" stroke=\"#a01010\" stroke-width=\"2\" "
         "d=\"M%.2f %.1fV%.1f\"/><text x=\"%.2f\" y=\"%.1f\" font-size=\"11\" "
         "text-anchor=\"%s\" style=\"fill:#a01010\">observed %s</text>\n",
         xv, base, top - 6, xv + (before ? -4 : 4), top + 4,
         before ? "end" : "start", gtext(x2, "%.2f").c_str());
  }
  addf(o, "<path stroke=\"#444\" d=\"M%.1f %.1fH%.1f\"/>\n</svg>\n", left, base,
       W - right);
  *o += "<p class=\"note\">Bars: the pooled chi-square of " +
        std::to_string(total) +
        (G.exact ? " reassignments, every one" : " random reassignments") +
        " (" + std::to_string(h.under + h.over) +
        " beyond the bins). Red: the bins at or beyond the observed "
        "statistic, whose reassignments make the p value. They spread wider "
        "than a chi-square when the samples differ among themselves.</p>\n";
}

}  // namespace

// Without groups the section adds nothing to the page.
void groupsection(std::string* o, const reportinput& in, const layout& L) {
  if (!in.groups.grouped) return;
  // Samples' names may run long without a break: they wrap anywhere (set
  // here, so that pages without the section keep their bytes).
  *o +=
      "<section id=\"groups\" style=\"overflow-wrap:anywhere\"><h2>Samples "
      "as the units</h2>\n";
  designwords(o, in);
  // The id also makes the title's id, groupchart-t, which the SVG's aria-labelledby points to; the
  // last two strings are the classes of the bars' and the lines' elements.
  const panelnames names = {"groupchart",
                            "Each group's share of its mutants in each "
                            "category, a line a sample over its group's bar",
                            "groupbars", "samplelines"};
  sharepanels(o, in, L, L.share, names);
  *o +=
      "<p class=\"note\">Bars: each group's share of its mutants in each "
      "category (the pooled counts). Lines: each sample's own share, over "
      "its group's bar; lines far apart mean samples that differ among "
      "themselves.</p>\n";
  groupnull(o, in);
  *o += "</section>\n";
}

}  // namespace reportimpl
