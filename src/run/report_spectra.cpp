// The report's spectra: one SVG with a column per category in the chart's
// order (plan()), and in it the share of each spectrum's mutants as bars
// (for two spectra the first above the axis and the second below, for more
// side by side), the adjusted standardized residuals in a panel under
// them with dashed lines at plus and minus 1.96, the categories' labels
// turned under the panel, and the marked categories' columns shaded. When
// every label is a trinucleotide context the columns follow the contexts'
// usual order, grouped under a coloured band per substitution class, and
// the bars take their class's colour. A legend above the chart and a note
// under it say the same in words; the SVG carries its scales, its order
// and the marked categories as data-* attributes, so that a test can read
// back what was drawn.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "run/report_parts.h"

namespace reportimpl {
namespace {

const char* const kClassColour[6] = {"#1ebff0", "#050708", "#e62725",
                                     "#cbcacb", "#a1cf64", "#edc8c5"};
// A class band's text: white on the dark ones.
const char* const kClassInk[6] = {"#000", "#fff", "#fff",
                                  "#000", "#000", "#000"};
const char* const kSpectrumColour[8] = {"#3a6fb0", "#d9822b", "#4f9a4f",
                                        "#b04a7a", "#7a5fb0", "#8c6d31",
                                        "#2b9ea6", "#666666"};

const double ml = 62, mr = 16;  // the chart's margins left and right

// The chart's geometry and scales.
struct spectrachart {
  bool mirror;          // two spectra, the second below the axis
  double cw;            // a column's width
  double plotw, width, height;
  double top;           // the bars' top (under the class bands)
  double axis;          // the bars' axis
  double barsbottom;    // the bars' bottom
  double rtop, rzero, rbottom;  // the residual panel
  size_t step;          // one label in step is shown
  double ystep, ytop, scale;  // the share axis; pixels per unit of share
  double rlim, rscale;  // the residuals drawn up to +-rlim; pixels per unit
  std::vector<size_t> sig;    // the marked categories, file indices
  std::vector<size_t> where;  // display column of each file index

  // Display column c starts at colx(c).
  double colx(size_t c) const { return ml + cw * static_cast<double>(c); }
};

spectrachart planchart(const reportinput& in, const layout& L) {
  spectrachart C;
  C.mirror = L.k == 2;
  // A column per category, wide enough to see, the chart wider than the
  // page (and scrolled) when there are many.
  double cw = 880.0 / static_cast<double>(L.n);
  double least = C.mirror ? 5 : 2.0 * static_cast<double>(L.k) + 2;
  double most = C.mirror ? 22 : 8.0 * static_cast<double>(L.k);
  cw = std::max(least, std::min(most, cw));
  // Up to 128 categories (the 96 contexts) every label fits under its bar.
  if (L.n <= 128) cw = std::max(cw, 10.0);
  C.cw = cw;
  C.plotw = cw * static_cast<double>(L.n);
  C.width = ml + C.plotw + mr;
  double band = L.contexts ? 20 : 0;
  C.top = 8 + band;
  double half = C.mirror ? 150 : 220;  // each side of the axis
  C.axis = C.top + half;
  C.barsbottom = C.axis + (C.mirror ? half : 0);
  double rhalf = 55;
  C.rtop = C.barsbottom + 24;
  C.rzero = C.rtop + rhalf;
  C.rbottom = C.rzero + rhalf;
  // Labels under the residuals, turned, every step-th one when the
  // columns are too narrow for each.
  size_t longest = 0;
  for (size_t i = 0; i < L.n; i++) {
    longest = std::max(longest, shorten(in.categories[i].label, 24).size());
  }
  double labelh = 10 + 6.2 * static_cast<double>(std::min<size_t>(longest, 25));
  C.step = static_cast<size_t>(std::ceil(10.0 / cw - 1e-9));
  if (C.step < 1) C.step = 1;
  C.height = C.rbottom + 8 + labelh;

  double maxshare = 0;
  for (const auto& s : L.share)
    for (double v : s) maxshare = std::max(maxshare, v);
  C.ystep = roundstep(maxshare / 4 > 0 ? maxshare / 4 : 0.25);
  C.ytop = std::ceil(maxshare / C.ystep - 1e-9) * C.ystep;
  if (C.ytop <= 0) C.ytop = C.ystep;
  C.scale = half / C.ytop;

  double rmax = 3;
  for (const auto& c : in.categories)
    for (double r : c.residual)
      if (std::isfinite(r)) rmax = std::max(rmax, std::fabs(r));
  double rstep = roundstep(rmax / 2);
  C.rlim = std::ceil(rmax / rstep - 1e-9) * rstep;
  C.rscale = rhalf / C.rlim;

  for (size_t i = 0; i < L.n; i++)
    if (marked(in.categories[i])) C.sig.push_back(i);
  C.where.resize(L.n);
  for (size_t c = 0; c < L.n; c++) C.where[L.order[c]] = c;
  return C;
}

// The end of the run of columns from c drawn as one path: the end of its
// substitution class, or of all the columns.
size_t runend(const layout& L, size_t c) {
  size_t e = c + 1;
  if (L.contexts) {
    while (e < L.n && L.cls[e] == L.cls[c]) e++;
  } else {
    e = L.n;
  }
  return e;
}

// Spectrum j's bars in a column: their width and their offset from the
// column's left.
void barplace(const layout& L, const spectrachart& C, size_t j, double* bw,
              double* off) {
  *bw = C.mirror ? C.cw * 0.78 : C.cw * 0.86 / static_cast<double>(L.k);
  *off = C.mirror ? (C.cw - *bw) / 2
                  : C.cw * 0.07 + *bw * static_cast<double>(j);
}

// The legend, in HTML above the chart.
void legend(std::string* o, const reportinput& in, const layout& L,
            const spectrachart& C) {
  *o += "<p class=\"legend\">";
  for (size_t j = 0; j < L.k; j++) {
    // Bars coloured by class: the side of the axis tells the spectrum.
    if (L.contexts && C.mirror) {
      *o += j == 0 ? "<span>\u25B2 " : "<span>\u25BC ";
    } else {
      *o += "<span><i class=\"key\" style=\"background:";
      *o += kSpectrumColour[j % 8];
      *o += "\"></i>";
    }
    *o += htmlescape(spectrumname(in, j));
    if (C.mirror) *o += j == 0 ? " (above the axis)" : " (below the axis)";
    *o += "</span>";
  }
  *o += "<span><i class=\"key\" style=\"background:#fff1c2\"></i>max-T or "
        "Holm adjusted p &lt; 0.05</span></p>\n";
}

// The marked categories' labels, escaped or not, the first 40 and a count
// of the rest.
std::string sigtext(const reportinput& in, const spectrachart& C,
                    bool escape) {
  std::string t;
  for (size_t s = 0; s < C.sig.size() && s < 40; s++) {
    const std::string& label = in.categories[C.sig[s]].label;
    t += (s ? ", " : "") + (escape ? htmlescape(label) : label);
  }
  if (C.sig.size() > 40) {
    t += " and " + std::to_string(C.sig.size() - 40) + " more";
  }
  return t;
}

// The SVG's start tag with the drawn figures, its title and description.
void chartopen(std::string* o, const reportinput& in, const layout& L,
               const spectrachart& C) {
  *o += "<div class=\"scroll\"><svg xmlns=\"http://www.w3.org/2000/svg\" "
        "id=\"spectrachart\" role=\"img\" aria-labelledby=\"spectra-t "
        "spectra-d\"";
  addf(o, " width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\"",
       C.width, C.height, C.width, C.height);
  addf(o, " data-scale=\"%.17g\" data-rscale=\"%.17g\"", C.scale, C.rscale);
  *o += " data-order=\"";
  for (size_t i = 0; i < L.n; i++) *o += (i ? " " : "") + itext(L.order[i]);
  *o += "\" data-marked=\"";
  for (size_t s = 0; s < C.sig.size(); s++) {
    *o += (s ? " " : "") + itext(C.sig[s]);
  }
  *o += "\">\n<title id=\"spectra-t\">The spectra, category by category"
        "</title>\n<desc id=\"spectra-d\">";
  // Made whole, then escaped whole.
  std::string d = "Bars: the share of each spectrum's mutants in each of " +
                  std::to_string(L.n) + " categories";
  if (C.mirror) {
    d += ", " + spectrumname(in, 0) + " above the axis and " +
         spectrumname(in, 1) + " below";
  } else {
    d += ", one bar per spectrum side by side";
  }
  if (L.contexts) d += ", grouped by substitution class";
  d += ". Under them the adjusted standardized residual of ";
  d += C.mirror ? "the first spectrum" : "each spectrum";
  d += " in each category, dashed lines at plus and minus 1.96. ";
  if (C.sig.empty()) {
    d += "No category has a max-T or Holm adjusted p value below 0.05.";
  } else {
    d += std::to_string(C.sig.size()) +
         (C.sig.size() == 1 ? " category has" : " categories have") +
         " a max-T or Holm adjusted p value below 0.05: " +
         sigtext(in, C, false) + ".";
  }
  *o += htmlescape(d);
  *o += "</desc>\n";
}

// The marked columns, behind everything, and the substitution classes as
// coloured bands over their columns.
void marks(std::string* o, const layout& L, const spectrachart& C) {
  if (!C.sig.empty()) {
    *o += "<path fill=\"#fff1c2\" d=\"";
    for (size_t s : C.sig) {
      addf(o, "M%.2f %.1fh%.2fV%.1fH%.2fz", C.colx(C.where[s]), C.top, C.cw,
           C.rbottom, C.colx(C.where[s]));
    }
    *o += "\"/>\n";
  }
  if (!L.contexts) return;
  size_t c = 0;
  while (c < L.n) {
    size_t e = runend(L, c);
    int k = L.cls[c];
    addf(o, "<rect x=\"%.2f\" y=\"4\" width=\"%.2f\" height=\"16\" "
            "fill=\"%s\"/>",
         C.colx(c), C.cw * static_cast<double>(e - c), kClassColour[k]);
    addf(o, "<text x=\"%.2f\" y=\"16\" text-anchor=\"middle\" "
            "font-size=\"11\" font-weight=\"600\" style=\"fill:%s\">%s</text>\n",
         (C.colx(c) + C.colx(e)) / 2, kClassInk[k],
         htmlescape(kClasses[k]).c_str());
    c = e;
  }
}

// The share axis: grid lines and ticks in percent, each side.
void shareaxis(std::string* o, const spectrachart& C) {
  *o += "<g stroke=\"#ddd\" stroke-width=\"1\" fill=\"none\">";
  for (double v = C.ystep; v <= C.ytop * (1 + 1e-9); v += C.ystep) {
    addf(o, "<path d=\"M%.1f %.2fH%.1f\"/>", ml, C.axis - v * C.scale,
         ml + C.plotw);
    if (C.mirror) {
      addf(o, "<path d=\"M%.1f %.2fH%.1f\"/>", ml, C.axis + v * C.scale,
           ml + C.plotw);
    }
  }
  *o += "</g>\n<g font-size=\"10\" text-anchor=\"end\">";
  for (double v = 0; v <= C.ytop * (1 + 1e-9); v += C.ystep) {
    std::string t = ticktext(v * 100) + "%";
    addf(o, "<text x=\"%.1f\" y=\"%.2f\">%s</text>", ml - 4,
         C.axis - v * C.scale + 3.5, t.c_str());
    if (C.mirror && v > 0) {
      addf(o, "<text x=\"%.1f\" y=\"%.2f\">%s</text>", ml - 4,
           C.axis + v * C.scale + 3.5, t.c_str());
    }
  }
  *o += "</g>\n";
}

// The bars: one path per spectrum and class, bars in column order; the
// axis, and for two spectra their names at each side.
void bars(std::string* o, const reportinput& in, const layout& L,
          const spectrachart& C) {
  for (size_t j = 0; j < L.k; j++) {
    addf(o, "<g class=\"bars\" data-spectrum=\"%u\">", static_cast<unsigned>(j));
    double bw, off;
    barplace(L, C, j, &bw, &off);
    int sign = C.mirror && j == 1 ? 1 : -1;  // down for the second
    for (size_t c = 0; c < L.n;) {
      size_t e = runend(L, c);
      const char* colour = L.contexts ? kClassColour[L.cls[c]]
                                      : kSpectrumColour[j % 8];
      addf(o, "<path fill=\"%s\"%s d=\"", colour,
           L.contexts && C.mirror && j == 1 ? " fill-opacity=\"0.7\"" : "");
      for (size_t d = c; d < e; d++) {
        double h = L.share[j][L.order[d]] * C.scale;
        addf(o, "M%.2f %.1fv%.3fh%.2fv%.3fz", C.colx(d) + off, C.axis,
             sign * h, bw, -sign * h);
      }
      *o += "\"/>";
      c = e;
    }
    *o += "</g>\n";
  }
  addf(o, "<path stroke=\"#444\" d=\"M%.1f %.1fH%.1f\"/>\n", ml, C.axis,
       ml + C.plotw);
  if (C.mirror) {
    addf(o, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\">\u25B2 %s</text>",
         ml + 4, C.top + 12,
         htmlescape(shorten(spectrumname(in, 0), 40)).c_str());
    addf(o, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\">\u25BC %s</text>\n",
         ml + 4, C.barsbottom - 4,
         htmlescape(shorten(spectrumname(in, 1), 40)).c_str());
  }
}

// The residual panel: the lines at +-1.96, its ticks, a path per spectrum
// and class (for two spectra the first's alone), the zero line.
void residuals(std::string* o, const reportinput& in, const layout& L,
               const spectrachart& C) {
  addf(o, "<g stroke=\"#999\" stroke-dasharray=\"3 3\" fill=\"none\">"
          "<path d=\"M%.1f %.2fH%.1fM%.1f %.2fH%.1f\"/></g>",
       ml, C.rzero - 1.96 * C.rscale, ml + C.plotw, ml,
       C.rzero + 1.96 * C.rscale, ml + C.plotw);
  addf(o, "<g font-size=\"10\" text-anchor=\"end\">"
          "<text x=\"%.1f\" y=\"%.1f\">%s</text><text x=\"%.1f\" y=\"%.1f\">0"
          "</text><text x=\"%.1f\" y=\"%.1f\">\u2212%s</text>"
          "<text x=\"%.1f\" y=\"%.1f\" transform=\"rotate(-90 %.1f %.1f)\" "
          "text-anchor=\"middle\">residual</text></g>\n",
       ml - 4, C.rtop + 3.5, ticktext(C.rlim).c_str(), ml - 4, C.rzero + 3.5,
       ml - 4, C.rbottom + 3.5, ticktext(C.rlim).c_str(), 14.0, C.rzero, 14.0,
       C.rzero);
  size_t rk = C.mirror ? 1 : L.k;
  for (size_t j = 0; j < rk; j++) {
    addf(o, "<g class=\"residuals\" data-spectrum=\"%u\">",
         static_cast<unsigned>(j));
    double bw, off;
    barplace(L, C, j, &bw, &off);
    for (size_t c = 0; c < L.n;) {
      size_t e = runend(L, c);
      const char* colour = L.contexts ? kClassColour[L.cls[c]]
                           : C.mirror ? "#5b6b7d"
                                      : kSpectrumColour[j % 8];
      addf(o, "<path fill=\"%s\" d=\"", colour);
      for (size_t d = c; d < e; d++) {
        const auto& res = in.categories[L.order[d]].residual;
        double r = j < res.size() && std::isfinite(res[j]) ? res[j] : 0;
        double h = std::max(-C.rlim, std::min(C.rlim, r)) * C.rscale;
        addf(o, "M%.2f %.1fv%.3fh%.2fv%.3fz", C.colx(d) + off, C.rzero, -h,
             bw, h);
      }
      *o += "\"/>";
      c = e;
    }
    *o += "</g>\n";
  }
  addf(o, "<path stroke=\"#444\" d=\"M%.1f %.1fH%.1f\"/>\n", ml, C.rzero,
       ml + C.plotw);
}

// The labels, turned, under the residuals; the end of the SVG.
void labels(std::string* o, const reportinput& in, const layout& L,
            const spectrachart& C) {
  *o += "<g class=\"labels\" font-size=\"10\" text-anchor=\"end\">";
  double ly = C.rbottom + 8;
  for (size_t c = 0; c < L.n; c += C.step) {
    double x = C.colx(c) + C.cw / 2 + 3.5;
    addf(o, "<text transform=\"translate(%.2f %.1f) rotate(-90)\">", x, ly);
    *o += htmlescape(shorten(in.categories[L.order[c]].label, 24));
    *o += "</text>";
  }
  *o += "</g>\n</svg></div>\n";
}

// The note under the chart, which ends the section.
void chartnote(std::string* o, const reportinput& in, const layout& L,
               const spectrachart& C) {
  *o += "<p class=\"note\">Each bar is the share of a spectrum's mutants in "
        "one category";
  if (L.contexts) {
    *o += "; the categories are trinucleotide contexts, grouped by "
          "substitution class";
  }
  if (C.step > 1) {
    *o += "; one label in " + std::to_string(C.step) +
          " is shown (every category is in the table below)";
  }
  *o += ". Under the bars, the adjusted standardized residual";
  *o += C.mirror ? " of " + htmlescape(spectrumname(in, 0)) +
                       " (positive: more mutants there than expected if the "
                       "spectra were the same)"
                 : " of each spectrum";
  *o += "; the dashed lines are at \u00B11.96. Shaded columns: max-T or Holm "
        "adjusted p below 0.05";
  if (!C.sig.empty()) {
    *o += " (" + std::to_string(C.sig.size()) + ": " + sigtext(in, C, true) +
          ")";
  }
  *o += ".</p>\n</section>\n";
}

}  // namespace

layout plan(const reportinput& in) {
  layout L;
  L.n = in.categories.size();
  L.k = in.totals.size();
  L.order.resize(L.n);
  for (size_t i = 0; i < L.n; i++) L.order[i] = i;
  std::vector<int> rank(L.n);
  L.contexts = L.n > 0;
  for (size_t i = 0; i < L.n; i++) {
    rank[i] = contextrank(in.categories[i].label);
    if (rank[i] < 0) L.contexts = false;
  }
  if (L.contexts) {
    std::stable_sort(L.order.begin(), L.order.end(),
                     [&](size_t a, size_t b) { return rank[a] < rank[b]; });
    for (size_t i : L.order) L.cls.push_back(rank[i] / 16);
  }
  L.share.assign(L.k, std::vector<double>(L.n, 0));
  for (size_t j = 0; j < L.k; j++) {
    double tot = static_cast<double>(in.totals[j]);
    for (size_t i = 0; i < L.n; i++) {
      const auto& c = in.categories[i].counts;
      if (j < c.size() && tot > 0) L.share[j][i] = c[j] / tot;
    }
  }
  return L;
}

void spectrasection(std::string* o, const reportinput& in, const layout& L) {
  *o += "<section id=\"spectra\"><h2>The spectra</h2>\n";
  if (L.n == 0 || L.k == 0) {
    *o += "<p>No category to show.</p></section>\n";
    return;
  }
  spectrachart C = planchart(in, L);
  legend(o, in, L, C);
  chartopen(o, in, L, C);
  marks(o, L, C);
  shareaxis(o, C);
  bars(o, in, L, C);
  residuals(o, in, L, C);
  labels(o, in, L, C);
  chartnote(o, in, L, C);
}

}  // namespace reportimpl
