// The report's null distribution: the histogram of the random tables'
// chi-square statistics as bars (the tables at or beyond the observed
// statistic shaded, the bin that holds it split there), the tables below
// and beyond the bins as a bar at each end, the observed statistic as a
// line (or an arrow when it lies past the bins), and the chi-square
// density with the table's degrees of freedom scaled to the count of
// tables. The SVG carries the bins and the scales as data-* attributes,
// so that a test can read back what was drawn. With no histogram, or none
// drawn, the section says so.
//
// The bins shown run from the first to the last that holds a table, two
// more each side, and always include the observed statistic's bin when it
// lies inside the bins.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "run/report/parts.h"
#include "stats/montecarlo/histogram.h"

namespace reportimpl {
namespace {

// The chart's size and margins.
const double W = 760, H = 300, ml = 64, mr = 24, mt = 28, mb = 44;
const double kGap = 24;   // room for the under and over bars
const int kPoints = 240;  // the density's points

// Where everything goes.
struct nullchart {
  const histogram* h;
  uint64_t total;  // tables counted
  double x2;       // the observed statistic
  bool x2in;       // it lies inside the bins, in x2bin
  int x2bin;
  int a, b;                    // bins shown: a to b - 1
  bool under, over;            // tables below and beyond the bins
  double pl, pr;               // the bins' left and right ends, in pixels
  double xa, xb, xs;           // values at pl and pr, pixels per unit
  double ystep, ytop;          // the count axis: its step and top
  double ys, base;             // pixels per table, the bars' baseline
  std::vector<double> dx, dy;  // the density, scaled to tables

  double X(double v) const { return pl + (v - xa) * xs; }
  double Y(double v) const { return base - v * ys; }
};

nullchart plannull(const reportinput& in, uint64_t total) {
  nullchart P;
  const histogram& h = in.hist;
  P.h = &h;
  P.total = total;
  int a = kHistBins, b = 0;
  for (int k = 0; k < kHistBins; k++) {
    if (h.count[k] > 0) {
      a = std::min(a, k);
      b = k + 1;
    }
  }
  double x2 = in.chisq;
  P.x2 = x2;
  P.x2in = std::isfinite(x2) && x2 >= h.lo && x2 < histedge(h, kHistBins);
  P.x2bin = -1;
  if (P.x2in) {
    P.x2bin = static_cast<int>((x2 - h.lo) / h.width);
    P.x2bin = std::max(0, std::min(kHistBins - 1, P.x2bin));
    a = std::min(a, P.x2bin);
    b = std::max(b, P.x2bin + 1);
  }
  if (a >= b) {
    a = 0;
    b = kHistBins;
  }
  P.a = a = std::max(0, a - 2);
  P.b = b = std::min(kHistBins, b + 2);
  P.under = h.under > 0;
  P.over = h.over > 0;
  P.pl = ml + (P.under ? kGap : 0);
  P.pr = W - mr - (P.over ? kGap : 0);
  P.xa = histedge(h, a);
  P.xb = histedge(h, b);
  P.xs = (P.pr - P.pl) / (P.xb - P.xa);
  // Density scaled to counts: tables expected in a bin of this width.
  double dscale = static_cast<double>(total) * h.width;
  uint64_t ymax = std::max(h.under, h.over);
  for (int k = a; k < b; k++) ymax = std::max(ymax, h.count[k]);
  double dmax = 0;
  P.dx.resize(kPoints + 1);
  P.dy.resize(kPoints + 1);
  for (int q = 0; q <= kPoints; q++) {
    P.dx[q] = P.xa + (P.xb - P.xa) * q / kPoints;
    double v = chisqdensity(P.dx[q], in.df) * dscale;
    P.dy[q] = v;
    if (std::isfinite(v)) dmax = std::max(dmax, v);
  }
  double ytopv = std::max(static_cast<double>(ymax), dmax) * 1.05;
  P.ystep = roundstep(ytopv / 5);
  P.ytop = std::ceil(ytopv / P.ystep - 1e-9) * P.ystep;
  if (P.ytop <= 0) P.ytop = 1;
  P.ys = (H - mt - mb) / P.ytop;
  P.base = H - mb;
  return P;
}

// The SVG's start tag with the drawn figures, its title and description.
void nullopen(std::string* o, const reportinput& in, const nullchart& P) {
  const histogram& h = *P.h;
  *o +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"nullchart\" "
      "role=\"img\" aria-labelledby=\"null-t null-d\"";
  addf(o, " width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\"", W, H, W,
       H);
  addf(o,
       " data-lo=\"%.17g\" data-width=\"%.17g\" data-first=\"%d\" "
       "data-last=\"%d\" data-left=\"%.17g\" data-xscale=\"%.17g\" "
       "data-base=\"%.17g\" data-yscale=\"%.17g\" data-under=\"%llu\" "
       "data-over=\"%llu\" data-total=\"%llu\"",
       h.lo, h.width, P.a, P.b, P.pl, P.xs, P.base, P.ys,
       static_cast<unsigned long long>(h.under),
       static_cast<unsigned long long>(h.over),
       static_cast<unsigned long long>(P.total));
  *o += " data-counts=\"";
  for (int k = 0; k < kHistBins; k++) {
    addf(o, k ? " %llu" : "%llu", static_cast<unsigned long long>(h.count[k]));
  }
  *o +=
      "\">\n<title id=\"null-t\">The null distribution of the chi-square "
      "statistic</title>\n<desc id=\"null-d\">";
  std::string d = "Histogram of the chi-square statistics of " +
                  std::to_string(P.total) +
                  " random tables with the observed totals, in bins of " +
                  ticktext(h.width) + ". The observed statistic, " +
                  gtext(P.x2, "%.2f") + ", is a vertical line";
  d += P.x2in ? "; the bars at or beyond it are shaded"
              : ", beyond the right end of the bins";
  d += ". The curve is the chi-square density with " + gtext(in.df, "%.0f") +
       " degrees of freedom, scaled to the count of tables.";
  *o += htmlescape(d);
  *o += "</desc>\n";
}

// The grid, the count axis and the statistic's axis.
void nullaxes(std::string* o, const nullchart& P) {
  *o += "<g stroke=\"#e3e3e3\" fill=\"none\">";
  for (double v = P.ystep; v <= P.ytop * (1 + 1e-9); v += P.ystep) {
    addf(o, "<path d=\"M%.1f %.2fH%.1f\"/>", ml, P.Y(v), W - mr);
  }
  *o += "</g>\n<g font-size=\"10\" text-anchor=\"end\">";
  for (double v = 0; v <= P.ytop * (1 + 1e-9); v += P.ystep) {
    addf(o, "<text x=\"%.1f\" y=\"%.2f\">%s</text>", ml - 4, P.Y(v) + 3.5,
         ticktext(v).c_str());
  }
  addf(o,
       "<text x=\"14\" y=\"%.1f\" transform=\"rotate(-90 14 %.1f)\" "
       "text-anchor=\"middle\">random tables</text>",
       (mt + P.base) / 2, (mt + P.base) / 2);
  *o += "</g>\n<g font-size=\"10\" text-anchor=\"middle\">";
  double xstep = roundstep((P.xb - P.xa) / 7);
  for (double v = std::ceil(P.xa / xstep - 1e-9) * xstep; v <= P.xb + 1e-9;
       v += xstep) {
    addf(o,
         "<path stroke=\"#999\" d=\"M%.2f %.1fv4\"/><text x=\"%.2f\" "
         "y=\"%.1f\">%s</text>",
         P.X(v), P.base, P.X(v), P.base + 15, ticktext(v).c_str());
  }
  addf(o, "<text x=\"%.1f\" y=\"%.1f\">chi-square statistic</text>",
       (P.pl + P.pr) / 2, H - 8);
  *o += "</g>\n";
}

// The bins' bars, the under and over bars, the baseline.
void nullbars(std::string* o, const nullchart& P) {
  const histogram& h = *P.h;
  // Below the observed statistic plain, at or beyond it shaded; the bin
  // that holds it is split there.
  std::string plain, shaded;
  for (int k = P.a; k < P.b; k++) {
    double e0 = histedge(h, k), e1 = histedge(h, k + 1);
    double hh = static_cast<double>(h.count[k]) * P.ys;
    std::string* to = P.x2in && e0 >= P.x2 ? &shaded : &plain;
    addf(to, "M%.2f %.1fv%.3fH%.2fv%.3fz", P.X(e0), P.base, -hh, P.X(e1), hh);
    if (P.x2in && k == P.x2bin && P.x2 > e0) {
      addf(&shaded, "M%.2f %.1fv%.3fH%.2fv%.3fz", P.X(P.x2), P.base, -hh,
           P.X(e1), hh);
    }
  }
  *o += "<g class=\"hist\"><path fill=\"#9aa7b5\" d=\"" + plain +
        "\"/><path fill=\"#d9534f\" fill-opacity=\"0.8\" d=\"" + shaded +
        "\"/></g>\n";
  if (P.under) {
    double hh = static_cast<double>(h.under) * P.ys;
    addf(o,
         "<path class=\"under\" fill=\"#9aa7b5\" d=\"M%.1f "
         "%.1fv%.3fh14v%.3fz\"/>"
         "<text x=\"%.1f\" y=\"%.1f\" font-size=\"9\" text-anchor=\"middle\">"
         "&lt;%s</text>\n",
         ml + 4, P.base, -hh, hh, ml + 11, P.base + 26, ticktext(h.lo).c_str());
  }
  if (P.over) {
    double hh = static_cast<double>(h.over) * P.ys;
    const char* fill =
        P.x2in || !(P.x2 < histedge(h, kHistBins)) ? "#d9534f" : "#9aa7b5";
    addf(o,
         "<path class=\"over\" fill=\"%s\" d=\"M%.1f %.1fv%.3fh14v%.3fz\"/>"
         "<text x=\"%.1f\" y=\"%.1f\" font-size=\"9\" text-anchor=\"middle\">"
         "\u2265%s</text>\n",
         fill, W - mr - 18, P.base, -hh, hh, W - mr - 11, P.base + 26,
         ticktext(histedge(h, kHistBins)).c_str());
  }
  addf(o, "<path stroke=\"#444\" d=\"M%.1f %.1fH%.1f\"/>\n", ml, P.base,
       W - mr);
}

// The density as one path, lifted where it is not finite, held under the
// top margin.
void nulldensity(std::string* o, const nullchart& P) {
  *o +=
      "<path class=\"density\" fill=\"none\" stroke=\"#222\" "
      "stroke-width=\"1.5\" d=\"";
  bool pen = false;
  for (int q = 0; q <= kPoints; q++) {
    if (!std::isfinite(P.dy[q])) {
      pen = false;
      continue;
    }
    double yv = std::max(mt, P.Y(P.dy[q]));
    addf(o, "%s%.2f %.2f", pen ? "L" : "M", P.X(P.dx[q]), yv);
    pen = true;
  }
  *o += "\"/>\n";
}

// The observed statistic: a line with its value, or an arrow at the right
// when it lies outside the bins.
void nullobserved(std::string* o, const nullchart& P) {
  std::string label = "observed " + gtext(P.x2, "%.2f");
  if (P.x2in) {
    double xv = P.X(P.x2);
    bool left = xv > (P.pl + P.pr) / 2;
    addf(o,
         "<path class=\"observed\" stroke=\"#a01010\" stroke-width=\"2\" "
         "d=\"M%.2f %.1fV%.1f\"/><text x=\"%.2f\" y=\"%.1f\" "
         "font-size=\"11\" text-anchor=\"%s\" style=\"fill:#a01010\">%s"
         "</text>\n",
         xv, P.base, mt - 6, xv + (left ? -4 : 4), mt + 4,
         left ? "end" : "start", label.c_str());
  } else {
    addf(o,
         "<text class=\"observed\" x=\"%.1f\" y=\"%.1f\" font-size=\"11\" "
         "text-anchor=\"end\" style=\"fill:#a01010\">%s \u2192</text>\n",
         W - mr, mt - 10 + 4, label.c_str());
  }
}

// The note under the chart, which ends the section.
void nullnote(std::string* o, const reportinput& in, const nullchart& P) {
  const histogram& h = *P.h;
  *o += "<p class=\"note\">Bars: the random tables' statistics (" +
        std::to_string(P.total) + " tables";
  if (P.under || P.over) {
    *o += "; " + std::to_string(h.under + h.over) +
          " beyond the bins at the ends";
  }
  *o += "). Red: the tables whose statistic is at least the observed " +
        gtext(P.x2, "%.2f") + " (" + gtext(in.count, "%.0f") + " of " +
        std::to_string(in.iterations) +
        ", the p value). Line: the chi-square density with " +
        gtext(in.df, "%.0f") +
        " degrees of freedom, which the random tables follow when every "
        "category holds many mutants.</p>\n</section>\n";
}

}  // namespace

void nullsection(std::string* o, const reportinput& in) {
  *o += "<section id=\"null\"><h2>The null distribution</h2>\n";
  uint64_t total = in.hashistogram ? histtotal(in.hist) : 0;
  if (total == 0) {
    *o +=
        "<p>No random table was drawn: there is no distribution to "
        "show.</p></section>\n";
    return;
  }
  nullchart P = plannull(in, total);
  nullopen(o, in, P);
  nullaxes(o, P);
  nullbars(o, P);
  nulldensity(o, P);
  nullobserved(o, P);
  *o += "</svg>\n";
  nullnote(o, in, P);
}

}  // namespace reportimpl
