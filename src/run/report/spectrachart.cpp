// The report's spectra: one SVG with a column per category in the chart's
// order (plan()), and in it the share of each spectrum's mutants as bars,
// the adjusted standardized residuals under them with dashed lines at
// plus and minus 1.96, the categories' labels turned at the foot, and the
// marked categories' columns shaded. It takes one of three forms:
//
//   mirror   two spectra: the first above the axis, the second below, the
//            first's residuals in a panel under them
//   grouped  three or more: a bar per spectrum side by side in each
//            column, each spectrum in its colour, and their residuals so
//            in a panel under them
//   panels   more spectra or categories than grouped bars can show (see
//            choose()): one panel per spectrum, one above the other on the
//            same scales, each with its own residuals
//
// When every label is a trinucleotide context the columns follow the
// contexts' usual order, and the substitution classes are shown by a band
// of the classes' colours: over the mirror, whose bars then take their
// class's colour (the side of the axis tells the spectrum), and under the
// axis of the grouped bars and of each panel. A chart that can fit the
// page (every grouped one, the 96 contexts in every form) is drawn the
// page's width and shrinks with a narrower window; a wider one scrolls in
// its own box. A legend above the chart and a note under it say the same
// in words; the SVG carries its form, its scales, its order and the
// marked categories as data-* attributes, so that a test can read back
// what was drawn.
#include "run/report/spectrachart.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace reportimpl {
namespace {

// The legend, in HTML above the chart: a key per spectrum (panels name
// their own), and the shading's.
void legend(std::string* o, const reportinput& in, const layout& L,
            const spectrachart& C) {
  *o += "<p class=\"legend\">";
  for (size_t j = 0; j < L.k && C.kind != kPanels; j++) {
    if (C.byclass) {
      *o += j == 0 ? "<span>\u25B2 " : "<span>\u25BC ";
    } else {
      *o += "<span><i class=\"key\" style=\"background:";
      *o += spectrumcolour(L, j);
      *o += "\"></i>";
    }
    *o += htmlescape(spectrumname(in, j));
    if (C.mirror) *o += j == 0 ? " (above the axis)" : " (below the axis)";
    *o += "</span>";
  }
  if (C.kind == kPanels) {
    *o += "<span>One panel per spectrum, all on the same scales.</span>";
  }
  *o +=
      "<span><i class=\"key\" style=\"background:#fff1c2\"></i>max-T or "
      "Holm adjusted p &lt; 0.05</span></p>\n";
}

// The marked categories' labels, escaped or not, the first 40 and a count
// of the rest.
std::string sigtext(const reportinput& in, const spectrachart& C, bool escape) {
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

const char* kindname(chartkind k) {
  return k == kMirror ? "mirror" : k == kGrouped ? "grouped" : "panels";
}

// The SVG's start tag with the drawn figures, its title and description.
void chartopen(std::string* o, const reportinput& in, const layout& L,
               const spectrachart& C) {
  *o +=
      "<div class=\"scroll\"><svg xmlns=\"http://www.w3.org/2000/svg\" "
      "id=\"spectrachart\"";
  if (C.fits) *o += " class=\"fit\"";
  *o += " role=\"img\" aria-labelledby=\"spectra-t spectra-d\"";
  addf(o, " width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\"",
       std::ceil(C.width), std::ceil(C.height), std::ceil(C.width),
       std::ceil(C.height));
  addf(o, " data-kind=\"%s\" data-scale=\"%.17g\" data-rscale=\"%.17g\"",
       kindname(C.kind), C.scale, C.rscale);
  *o += " data-order=\"";
  for (size_t i = 0; i < L.n; i++) *o += (i ? " " : "") + itext(L.order[i]);
  *o += "\" data-marked=\"";
  for (size_t s = 0; s < C.sig.size(); s++) {
    *o += (s ? " " : "") + itext(C.sig[s]);
  }
  *o +=
      "\">\n<title id=\"spectra-t\">The spectra, category by category"
      "</title>\n<desc id=\"spectra-d\">";
  // Made whole, then escaped whole.
  std::string d = "Bars: the share of each spectrum's mutants in each of " +
                  std::to_string(L.n) + " categories";
  if (C.mirror) {
    d += ", " + spectrumname(in, 0) + " above the axis and " +
         spectrumname(in, 1) + " below";
  } else if (C.kind == kGrouped) {
    d += ", one bar per spectrum side by side, each spectrum in its colour";
  } else {
    d += ", one panel per spectrum, all on the same scales";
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

// One class band, its top at y: a coloured stretch over each class's
// columns with the class's name.
void band(std::string* o, const layout& L, const spectrachart& C, double y) {
  double fs = C.bandh >= 16 ? 11 : 10;
  for (size_t c = 0; c < L.n;) {
    size_t e = c + 1;
    while (e < L.n && L.cls[e] == L.cls[c]) e++;
    int k = L.cls[c];
    std::string name = htmlescape(kClasses[k]);
    addf(o,
         "<rect class=\"band\" data-class=\"%s\" x=\"%.2f\" y=\"%.1f\" "
         "width=\"%.2f\" height=\"%.0f\" fill=\"%s\"/>",
         name.c_str(), C.colx(c), y, C.cw * static_cast<double>(e - c), C.bandh,
         kClassColour[k]);
    addf(o,
         "<text x=\"%.2f\" y=\"%.1f\" text-anchor=\"middle\" "
         "font-size=\"%.0f\" font-weight=\"600\" style=\"fill:%s\">%s"
         "</text>\n",
         (C.colx(c) + C.colx(e)) / 2, y + C.bandh - 4, fs, kClassInk[k],
         name.c_str());
    c = e;
  }
}

// The marked columns, behind everything, and the substitution classes'
// bands.
void marks(std::string* o, const layout& L, const spectrachart& C) {
  if (!C.sig.empty()) {
    *o += "<path fill=\"#fff1c2\" d=\"";
    for (size_t s : C.sig) {
      addf(o, "M%.2f %.1fh%.2fV%.1fH%.2fz", C.colx(C.where[s]), C.top, C.cw,
           C.bottom, C.colx(C.where[s]));
    }
    *o += "\"/>\n";
  }
  if (!L.contexts) return;
  if (C.mirror) {
    band(o, L, C, 4);
    return;
  }
  for (const panel& P : C.panels) band(o, L, C, P.band);
}

// The share axis of each panel: grid lines and ticks in percent, each
// side for the mirror.
void shareaxis(std::string* o, const spectrachart& C) {
  for (const panel& P : C.panels) {
    *o += "<g stroke=\"#ddd\" stroke-width=\"1\" fill=\"none\">";
    for (double v = C.ystep; v <= C.ytop * (1 + 1e-9); v += C.ystep) {
      addf(o, "<path d=\"M%.1f %.2fH%.1f\"/>", ml, P.axis - v * C.scale,
           ml + C.plotw);
      if (C.mirror) {
        addf(o, "<path d=\"M%.1f %.2fH%.1f\"/>", ml, P.axis + v * C.scale,
             ml + C.plotw);
      }
    }
    *o += "</g>\n<g font-size=\"10\" text-anchor=\"end\">";
    for (double v = 0; v <= C.ytop * (1 + 1e-9); v += C.ystep) {
      std::string t = ticktext(v * 100) + "%";
      addf(o, "<text x=\"%.1f\" y=\"%.2f\">%s</text>", ml - 4,
           P.axis - v * C.scale + 3.5, t.c_str());
      if (C.mirror && v > 0) {
        addf(o, "<text x=\"%.1f\" y=\"%.2f\">%s</text>", ml - 4,
             P.axis + v * C.scale + 3.5, t.c_str());
      }
    }
    *o += "</g>\n";
  }
}

// The bars: one path per spectrum (and class, in the class's colour),
// bars in column order; each panel's axis and name, and for the mirror
// the spectra's names at each side.
void bars(std::string* o, const reportinput& in, const layout& L,
          const spectrachart& C, pagework* w) {
  for (size_t j = 0; j < L.k; j++) {
    const panel& P = C.of(j);
    addf(o, "<g class=\"bars\" data-spectrum=\"%u\">",
         static_cast<unsigned>(j));
    double bw, off;
    barplace(L, C, j, &bw, &off);
    int sign = C.mirror && j == 1 ? 1 : -1;  // down for the second
    for (size_t c = 0; c < L.n;) {
      size_t e = runend(L, C, c);
      const char* colour =
          C.byclass ? kClassColour[L.cls[c]] : spectrumcolour(L, j);
      addf(o, "<path fill=\"%s\"%s d=\"", colour,
           C.byclass && j == 1 ? " fill-opacity=\"0.7\"" : "");
      for (size_t d = c; d < e; d++) {
        double h = L.share[j][L.order[d]] * C.scale;
        addf(o, "M%.2f %.1fv%.3fh%.2fv%.3fz", C.colx(d) + off, P.axis, sign * h,
             bw, -sign * h);
      }
      *o += "\"/>";
      c = e;
    }
    *o += "</g>\n";
    worked(w, L.n);
  }
  for (const panel& P : C.panels) {
    addf(o, "<path stroke=\"#444\" d=\"M%.1f %.1fH%.1f\"/>\n", ml, P.axis,
         ml + C.plotw);
    if (C.kind != kPanels) continue;
    std::string name = htmlescape(shorten(spectrumname(in, P.first), 60)) +
                       " (" + itext(in.totals[P.first]) +
                       (in.totals[P.first] == 1 ? " mutant)" : " mutants)");
    addf(o,
         "<g class=\"panelname\"><rect x=\"%.1f\" y=\"%.1f\" width=\"10\" "
         "height=\"10\" fill=\"%s\"/><text x=\"%.1f\" y=\"%.1f\" "
         "font-size=\"12\" font-weight=\"600\">",
         ml, P.title - 9, spectrumcolour(L, P.first), ml + 14, P.title);
    *o += name + "</text></g>\n";
  }
  if (C.mirror) {
    const panel& P = C.panels[0];
    addf(o, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\">\u25B2 %s</text>",
         ml + 4, P.top + 12,
         htmlescape(shorten(spectrumname(in, 0), 40)).c_str());
    addf(o, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\">\u25BC %s</text>\n",
         ml + 4, P.barsbottom - 4,
         htmlescape(shorten(spectrumname(in, 1), 40)).c_str());
  }
}

// The residuals: in each panel the lines at +-1.96 and its ticks; a path
// per spectrum (and class, in the class's colour; for the mirror the
// first's alone); each panel's zero line.
void residuals(std::string* o, const reportinput& in, const layout& L,
               const spectrachart& C, pagework* w) {
  for (const panel& P : C.panels) {
    addf(o,
         "<g stroke=\"#999\" stroke-dasharray=\"3 3\" fill=\"none\">"
         "<path d=\"M%.1f %.2fH%.1fM%.1f %.2fH%.1f\"/></g>",
         ml, P.rzero - 1.96 * C.rscale, ml + C.plotw, ml,
         P.rzero + 1.96 * C.rscale, ml + C.plotw);
    addf(o,
         "<g font-size=\"10\" text-anchor=\"end\">"
         "<text x=\"%.1f\" y=\"%.1f\">%s</text><text x=\"%.1f\" "
         "y=\"%.1f\">0</text><text x=\"%.1f\" y=\"%.1f\">\u2212%s</text>"
         "<text x=\"%.1f\" y=\"%.1f\" transform=\"rotate(-90 %.1f %.1f)\" "
         "text-anchor=\"middle\">residual</text></g>\n",
         ml - 4, P.rtop + 3.5, ticktext(C.rlim).c_str(), ml - 4, P.rzero + 3.5,
         ml - 4, P.rbottom + 3.5, ticktext(C.rlim).c_str(), 14.0, P.rzero, 14.0,
         P.rzero);
  }
  size_t rk = C.mirror ? 1 : L.k;
  for (size_t j = 0; j < rk; j++) {
    const panel& P = C.of(j);
    addf(o, "<g class=\"residuals\" data-spectrum=\"%u\">",
         static_cast<unsigned>(j));
    double bw, off;
    barplace(L, C, j, &bw, &off);
    for (size_t c = 0; c < L.n;) {
      size_t e = runend(L, C, c);
      const char* colour = C.byclass  ? kClassColour[L.cls[c]]
                           : C.mirror ? "#5b6b7d"
                                      : spectrumcolour(L, j);
      addf(o, "<path fill=\"%s\" d=\"", colour);
      for (size_t d = c; d < e; d++) {
        const auto& res = in.categories[L.order[d]].residual;
        double r = j < res.size() && std::isfinite(res[j]) ? res[j] : 0;
        double h = std::max(-C.rlim, std::min(C.rlim, r)) * C.rscale;
        addf(o, "M%.2f %.1fv%.3fh%.2fv%.3fz", C.colx(d) + off, P.rzero, -h, bw,
             h);
      }
      *o += "\"/>";
      c = e;
    }
    *o += "</g>\n";
    worked(w, L.n);
  }
  // The mirror draws one spectrum's residuals: the other's work is done.
  if (C.mirror) worked(w, L.n);
  for (const panel& P : C.panels) {
    addf(o, "<path stroke=\"#444\" d=\"M%.1f %.1fH%.1f\"/>\n", ml, P.rzero,
         ml + C.plotw);
  }
}

// The labels, turned, at the foot; the end of the SVG.
void labels(std::string* o, const reportinput& in, const layout& L,
            const spectrachart& C) {
  *o += "<g class=\"labels\" font-size=\"10\" text-anchor=\"end\">";
  double ly = C.bottom + 8;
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
  *o +=
      "<p class=\"note\">Each bar is the share of a spectrum's mutants in "
      "one category";
  if (C.kind == kGrouped) {
    *o += ", the spectra side by side in their colours";
  } else if (C.kind == kPanels) {
    *o += "; one panel per spectrum, all on the same scales";
  }
  if (L.contexts) {
    *o +=
        "; the categories are trinucleotide contexts, grouped by "
        "substitution class";
    if (!C.mirror) *o += " (the band under the axis)";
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
  *o +=
      "; the dashed lines are at \u00B11.96. Shaded columns: max-T or Holm "
      "adjusted p below 0.05";
  if (!C.sig.empty()) {
    *o +=
        " (" + std::to_string(C.sig.size()) + ": " + sigtext(in, C, true) + ")";
  }
  *o += ".</p>\n</section>\n";
}

}  // namespace

void spectrasection(std::string* o, const reportinput& in, const layout& L,
                    pagework* w) {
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
  bars(o, in, L, C, w);
  residuals(o, in, L, C, w);
  labels(o, in, L, C);
  chartnote(o, in, L, C);
}

}  // namespace reportimpl
