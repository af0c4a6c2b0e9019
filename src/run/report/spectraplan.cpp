// The plan of the report's spectra chart: the order of its columns, its
// form, geometry and scales (run/report/spectrachart.h).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "run/report/spectrachart.h"

namespace reportimpl {

// Two spectra are tested for first, so they are mirrored however many categories there are. A
// single spectrum counts as grouped up to 350 categories and gets one panel beyond that.
chartkind choose(const layout& L) {
  if (L.k == 2) return kMirror;
  return L.k <= kMostGrouped && L.n * L.k <= kMostBars ? kGrouped : kPanels;
}

const char* spectrumcolour(const layout& L, size_t j) {
  return L.k == 2 ? kPairColour[j % 2] : kPalette[j % 10];
}

spectrachart planchart(const reportinput& in, const layout& L) {
  spectrachart C;
  C.kind = choose(L);
  C.mirror = C.kind == kMirror;
  C.byclass = C.mirror && L.contexts;
  double n = static_cast<double>(L.n), k = static_cast<double>(L.k);
  double cw;
  if (C.mirror) {
    // A column per category, wide enough to see, the chart wider than
    // the page (and scrolled) when there are many; up to 128 categories
    // (the 96 contexts) every label fits under its bar.
    cw = std::max(5.0, std::min(22.0, 880.0 / n));
    // For the 96 contexts 880 / 96 is 9.2, raised to 10: the chart is 62 + 960 + 16 = 1038 px wide
    // and still fits the page.
    if (L.n <= 128) cw = std::max(cw, 10.0);
  } else if (C.kind == kGrouped) {
    // Each spectrum gets 8 px at most, and the columns never outgrow the page: 96 categories of 3
    // spectra get min(24, 10.125) = 10.125 px.
    cw = std::min(8.0 * k, kFitPlot / n);
  } else {
    // The floor of 2 px lets the chart outgrow the page above 486 categories (972 / 2).
    cw = std::max(2.0, std::min(22.0, kFitPlot / n));
  }
  C.cw = cw;
  C.plotw = cw * n;
  C.width = ml + C.plotw + mr;
  // The half pixel absorbs rounding when cw is exactly the page's room divided by n.
  C.fits = C.width <= kPageWidth + 0.5;
  C.bandh = !L.contexts ? 0 : C.kind == kPanels ? 14 : 16;

  if (C.kind == kPanels) {
    C.half = 80;
    C.rhalf = 22;
    // y runs down the page from strip to strip. With class bands the first has its top at 24, axis
    // at 104, band at 106 and residuals from 130 to 174, and the next starts from y = 188.
    double y = 4;
    for (size_t j = 0; j < L.k; j++) {
      panel P;
      P.first = j;
      P.count = 1;
      P.title = y + 12;
      P.top = y + 20;
      P.axis = P.top + C.half;
      P.barsbottom = P.axis;
      P.band = L.contexts ? P.axis + 2 : -1;
      P.rtop = P.axis + (L.contexts ? 2 + C.bandh : 0) + 10;
      P.rzero = P.rtop + C.rhalf;
      P.rbottom = P.rzero + C.rhalf;
      C.panels.push_back(P);
      y = P.rbottom + 14;
    }
  } else {
    panel P;
    P.first = 0;
    P.count = L.k;
    P.title = 0;
    C.rhalf = 55;
    if (C.mirror) {
      C.half = 150;                       // each side of the axis
      P.top = 8 + (L.contexts ? 20 : 0);  // under the class band
      P.axis = P.top + C.half;
      P.barsbottom = P.axis + C.half;
      // The mirror keeps its room for the class band above the bars, in the 20 px added to top, so
      // no band is placed under the axis here.
      P.band = -1;
      P.rtop = P.barsbottom + 24;
    } else {
      C.half = 220;
      P.top = 8;
      P.axis = P.top + C.half;
      P.barsbottom = P.axis;
      P.band = L.contexts ? P.axis + 3 : -1;
      P.rtop = P.axis + (L.contexts ? 3 + C.bandh : 0) + 24;
    }
    P.rzero = P.rtop + C.rhalf;
    P.rbottom = P.rzero + C.rhalf;
    C.panels.push_back(P);
  }
  C.top = C.panels.front().top;
  C.bottom = C.panels.back().rbottom;

  // Labels under the residuals, turned, every step-th one when the
  // columns are too narrow for each.
  size_t longest = 0;
  for (size_t i = 0; i < L.n; i++) {
    longest = std::max(longest, shorten(in.categories[i].label, 24).size());
  }
  double labelh = 10 + 6.2 * static_cast<double>(std::min<size_t>(longest, 25));
  // Labels need about 10 px each: columns of 5 px show every second one, columns of 10 px or more
  // all. The 1e-9 keeps a quotient a rounding error above a whole number from adding a step.
  C.step = static_cast<size_t>(std::ceil(10.0 / cw - 1e-9));
  if (C.step < 1) C.step = 1;
  C.height = C.bottom + 8 + labelh;

  double maxshare = 0;
  for (const auto& s : L.share)
    for (double v : s) maxshare = std::max(maxshare, v);
  double ticks = C.kind == kPanels ? 2 : 4;
  // When all shares are zero the step is 0.25 and ytop, first 0, becomes one step, so the scale
  // never divides by zero. All panels share this scale, which keeps their bars comparable.
  C.ystep = roundstep(maxshare / ticks > 0 ? maxshare / ticks : 0.25);
  C.ytop = std::ceil(maxshare / C.ystep - 1e-9) * C.ystep;
  if (C.ytop <= 0) C.ytop = C.ystep;
  C.scale = C.half / C.ytop;

  // Starting from 3 keeps the lines at plus and minus 1.96 inside the strip even when all
  // residuals are small. Infinite or NaN residuals don't count, as one would spoil the scale.
  double rmax = 3;
  for (const auto& c : in.categories)
    for (double r : c.residual)
      if (std::isfinite(r)) rmax = std::max(rmax, std::fabs(r));
  double rstep = roundstep(rmax / 2);
  C.rlim = std::ceil(rmax / rstep - 1e-9) * rstep;
  C.rscale = C.rhalf / C.rlim;

  for (size_t i = 0; i < L.n; i++)
    if (marked(in.categories[i])) C.sig.push_back(i);
  C.where.resize(L.n);
  // The inverse of order: with order {2, 0, 1}, where is {1, 2, 0}.
  for (size_t c = 0; c < L.n; c++) C.where[L.order[c]] = c;
  return C;
}

// c must be a display column below L.n, as cls is indexed by column, not by file index. The result
// is past c, so a loop that continues from it ends.
size_t runend(const layout& L, const spectrachart& C, size_t c) {
  size_t e = c + 1;
  if (C.byclass) {
    while (e < L.n && L.cls[e] == L.cls[c]) e++;
  } else {
    e = L.n;
  }
  return e;
}

// Only grouped bars depend on j. With cw 10.125 and 3 spectra each bar is 3.04 px wide, at offsets
// 0.51, 3.54 and 6.58, which leaves a twentieth of the column free at each side.
void barplace(const layout& L, const spectrachart& C, size_t j, double* bw,
              double* off) {
  if (C.kind == kMirror) {
    *bw = C.cw * 0.78;
    *off = (C.cw - *bw) / 2;
  } else if (C.kind == kGrouped) {
    *bw = C.cw * 0.9 / static_cast<double>(L.k);
    *off = C.cw * 0.05 + *bw * static_cast<double>(j);
  } else {
    *bw = C.cw * 0.86;
    *off = C.cw * 0.07;
  }
}

// order and cls go by display column, the inner index of share by file index. One label that is no
// context turns the class order off for all.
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
    // Stable, so categories of equal rank keep their file order.
    std::stable_sort(L.order.begin(), L.order.end(),
                     [&](size_t a, size_t b) { return rank[a] < rank[b]; });
    for (size_t i : L.order) L.cls.push_back(rank[i] / 16);
  }
  L.share.assign(L.k, std::vector<double>(L.n, 0));
  for (size_t j = 0; j < L.k; j++) {
    double tot = static_cast<double>(in.totals[j]);
    for (size_t i = 0; i < L.n; i++) {
      const auto& c = in.categories[i].counts;
      // A spectrum with no mutants, or a category with too few counts, keeps its share of 0.
      if (j < c.size() && tot > 0) L.share[j][i] = c[j] / tot;
    }
  }
  return L;
}

}  // namespace reportimpl
