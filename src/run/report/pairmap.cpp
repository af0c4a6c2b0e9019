// The heat map of many comparisons and their table (run/report/pairmap.h).
// The clustering keeps, for every two live clusters, the sum of the
// distances over their pairs of samples; a merge adds two rows of sums, so
// the n - 1 merges cost about n^3 / 3 steps in all (a fraction of a second
// for the 300 samples of a large cohort).
#include "run/report/pairmap.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "run/report/htmlreport.h"
#include "run/report/parts.h"

using reportimpl::addf;
using reportimpl::gtext;
using reportimpl::ptext;
using reportimpl::shorten;

namespace {

// Whether a comparison names two distinct samples of n.
bool usable(const paircomparison& c, int32_t n) {
  return c.a >= 0 && c.b >= 0 && c.a < n && c.b < n && c.a != c.b;
}

// For each pair of samples (a * n + b, both ways) the first comparison of
// it, or -1.
std::vector<int64_t> pairindex(int32_t n,
                               const std::vector<paircomparison>& pairs) {
  std::vector<int64_t> at(static_cast<size_t>(n) * n, -1);
  for (size_t k = 0; k < pairs.size(); k++) {
    const paircomparison& c = pairs[k];
    if (!usable(c, n)) continue;
    int64_t ab = static_cast<int64_t>(c.a) * n + c.b;
    int64_t ba = static_cast<int64_t>(c.b) * n + c.a;
    if (at[ab] >= 0) continue;
    at[ab] = at[ba] = static_cast<int64_t>(k);
  }
  return at;
}

// -log10 q, infinite for q = 0, NaN when q is not a number in [0, 1].
double strength(double q) {
  if (!(q >= 0 && q <= 1)) return NAN;
  return q == 0 ? INFINITY : -std::log10(q);
}

// The fill of a share t (0 to 1) of the scale: white to a dark red.
std::string shade(double t) {
  if (!(t > 0)) t = 0;
  if (t > 1) t = 1;
  int r = static_cast<int>(std::lround(255 + t * (103 - 255)));
  int g = static_cast<int>(std::lround(255 + t * (0 - 255)));
  int b = static_cast<int>(std::lround(255 + t * (13 - 255)));
  std::string s;
  addf(&s, "#%02x%02x%02x", r, g, b);
  return s;
}

// A pair's words, escaped: "A and B: q = 0.0123, cosine = 0.912".
std::string pairwords(const std::vector<std::string>& names,
                      const paircomparison& c) {
  return htmlescape(names[c.a]) + " and " + htmlescape(names[c.b]) +
         ": q = " + ptext(c.q) + ", cosine = " + gtext(c.cosine, "%.3f");
}

}  // namespace

std::vector<int32_t> pairorder(int32_t n,
                               const std::vector<paircomparison>& pairs) {
  if (n <= 0) return {};
  const size_t N = static_cast<size_t>(n);
  std::vector<double> sum(N * N, 1.0);  // cluster i's with j's, by slot
  const std::vector<int64_t> at = pairindex(n, pairs);
  for (size_t q = 0; q < N * N; q++) {
    if (at[q] < 0) continue;
    const double cosine = pairs[static_cast<size_t>(at[q])].cosine;
    sum[q] = std::isnan(cosine) ? 1.0 : 1 - cosine;
  }
  // A cluster lives in the slot of its lowest-numbered sample.
  std::vector<std::vector<int32_t>> members(N);
  std::vector<double> size(N, 1);
  std::vector<char> alive(N, 1);
  for (int32_t i = 0; i < n; i++) members[i].push_back(i);
  for (int32_t step = 1; step < n; step++) {
    size_t bi = 0, bj = 0;
    double best = INFINITY;
    for (size_t i = 0; i < N; i++) {
      if (!alive[i]) continue;
      for (size_t j = i + 1; j < N; j++) {
        if (!alive[j]) continue;
        double mean = sum[i * N + j] / (size[i] * size[j]);
        if (bj == 0 || mean < best) best = mean, bi = i, bj = j;
      }
    }
    members[bi].insert(members[bi].end(), members[bj].begin(),
                       members[bj].end());
    size[bi] += size[bj];
    alive[bj] = 0;
    for (size_t k = 0; k < N; k++) {
      if (!alive[k] || k == bi) continue;
      sum[bi * N + k] = sum[k * N + bi] = sum[bi * N + k] + sum[bj * N + k];
    }
  }
  return members[0];
}

void pairmapsvg(std::string* o, const std::vector<std::string>& names,
                const std::vector<paircomparison>& pairs) {
  const int32_t n = static_cast<int32_t>(names.size());
  const std::vector<int32_t> order = pairorder(n, pairs);
  const std::vector<int64_t> at = pairindex(n, pairs);
  // The scale's top: the largest finite -log10 q, at least 2 (q = 0.01).
  double top = 2;
  for (const paircomparison& c : pairs) {
    double v = strength(c.q);
    if (usable(c, n) && std::isfinite(v) && v > top) top = v;
  }
  // Cells of 24 pixels, smaller for many samples (at least 3); labels of
  // at most 24 characters beside them.
  const double cell = std::max(3.0, std::min(24.0, 600.0 / std::max(n, 1)));
  const double font = std::min(11.0, std::max(3.0, cell - 2));
  size_t longest = 1;
  for (const std::string& s : names) {
    longest = std::max(longest, std::min<size_t>(s.size(), 24));
  }
  const double margin = 12 + 0.62 * font * static_cast<double>(longest);
  const double side = cell * n, legend = 90;
  const double W = margin + side + legend, H = margin + side + 10;
  addf(o,
       "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"pairmap\" "
       "role=\"img\" aria-labelledby=\"pairmap-t pairmap-d\" width=\"%.0f\" "
       "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" data-order=\"",
       W, H, W, H);
  for (size_t r = 0; r < order.size(); r++) addf(o, r ? " %d" : "%d", order[r]);
  *o +=
      "\">\n<title id=\"pairmap-t\">The comparisons' q values</title>\n"
      "<desc id=\"pairmap-d\">";
  *o += "A square for each pair of " + std::to_string(n) +
        " samples, shaded by -log10 of the comparison's q value (white at q "
        "= 1, darkest at " +
        gtext(top, "%.3g") +
        "), outlined at q &lt;= 0.05; the samples ordered by average-linkage "
        "clustering of their cosine distances.</desc>\n";
  // The labels, down and across, their full names on hover.
  addf(o, "<g font-size=\"%.1f\">", font);
  for (int32_t r = 0; r < n; r++) {
    const std::string& name = names[order[r]];
    const double mid = margin + cell * (r + 0.5);
    addf(o, "<text x=\"%.1f\" y=\"%.2f\" text-anchor=\"end\">", margin - 4,
         mid + font * 0.35);
    *o += "<title>" + htmlescape(name) + "</title>" +
          htmlescape(shorten(name, 24)) + "</text>";
    addf(o, "<text x=\"%.2f\" y=\"%.1f\" transform=\"rotate(-90 %.2f %.1f)\">",
         mid + font * 0.35, margin - 4, mid + font * 0.35, margin - 4);
    *o += "<title>" + htmlescape(name) + "</title>" +
          htmlescape(shorten(name, 24)) + "</text>";
  }
  *o += "</g>\n<g stroke-width=\"0.5\">";
  for (int32_t r = 0; r < n; r++) {
    for (int32_t c = 0; c < n; c++) {
      const double x = margin + cell * c, y = margin + cell * r;
      const int64_t k =
          at[static_cast<size_t>(order[r]) * static_cast<size_t>(n) +
             static_cast<size_t>(order[c])];
      if (k < 0) {
        addf(o,
             "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" "
             "fill=\"#ececec\"/>",
             x, y, cell, cell);
        continue;
      }
      const paircomparison& p = pairs[static_cast<size_t>(k)];
      const double v = strength(p.q);
      const bool marked = p.q <= 0.05;  // false for NaN
      addf(o,
           "<rect class=\"pair\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
           "height=\"%.2f\" fill=\"%s\"%s>",
           x, y, cell, cell,
           shade(std::isinf(v)   ? 1
                 : std::isnan(v) ? 0
                                 : v / top)
               .c_str(),
           marked ? " stroke=\"#000\"" : "");
      *o += "<title>" + pairwords(names, p) + "</title></rect>";
    }
    *o += "\n";
  }
  *o += "</g>\n";
  // The legend: five steps of the scale with their -log10 q.
  const double lx = margin + side + 16;
  addf(o, "<g font-size=\"10\"><text x=\"%.1f\" y=\"%.1f\">-log10 q</text>", lx,
       margin - 6);
  for (int s = 0; s <= 4; s++) {
    const double ly = margin + 18.0 * s;
    addf(o,
         "<rect x=\"%.1f\" y=\"%.1f\" width=\"14\" height=\"14\" fill=\"%s\" "
         "stroke=\"#999\" stroke-width=\"0.5\"/><text x=\"%.1f\" "
         "y=\"%.1f\">%s</text>",
         lx, ly, shade(s / 4.0).c_str(), lx + 18, ly + 11,
         gtext(top * s / 4, "%.3g").c_str());
  }
  *o += "</g>\n</svg>\n";
}

void pairtablehtml(std::string* o, const std::vector<std::string>& names,
                   const std::vector<paircomparison>& pairs) {
  const int32_t n = static_cast<int32_t>(names.size());
  *o +=
      "<div class=\"tablewrap\"><table id=\"pairs\"><caption>One row per "
      "comparison; q: the Benjamini-Hochberg q value over the run's "
      "comparisons; cosine: the similarity of the two spectra.</caption>\n"
      "<thead><tr><th scope=\"col\">#<th scope=\"col\" class=\"l\">A"
      "<th scope=\"col\" class=\"l\">B<th scope=\"col\">q"
      "<th scope=\"col\">-log10 q<th scope=\"col\">Cosine</tr></thead>\n"
      "<tbody>\n";
  int64_t row = 0;
  for (const paircomparison& c : pairs) {
    if (!usable(c, n)) continue;
    *o += c.q <= 0.05 ? "<tr class=\"sig\"><td>" : "<tr><td>";
    *o += std::to_string(++row) + "<td class=\"l\">" + htmlescape(names[c.a]) +
          "<td class=\"l\">" + htmlescape(names[c.b]) + "<td>" + ptext(c.q) +
          "<td>" + gtext(strength(c.q), "%.3g") + "<td>" +
          gtext(c.cosine, "%.3f") + "\n";
  }
  *o += "</tbody></table></div>\n";
}
