// Reading a written report back, for the tests: an element's attributes,
// the bars of a path, and report inputs to write. Works on the page as
// written and on the page as a browser's --dump-dom gives it (the same
// attributes, in the same order).
#ifndef MCSPECTRA_TESTS_REPORTPARSE_H_
#define MCSPECTRA_TESTS_REPORTPARSE_H_

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/report/htmlreport.h"
#include "stats/montecarlo/histogram.h"

// The start tag of the element with id="id" in page, or "".
inline std::string tagwithid(const std::string& page, const std::string& id) {
  size_t at = page.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  size_t start = page.rfind('<', at);
  size_t end = page.find('>', at);
  return page.substr(start, end - start + 1);
}

// The value of attribute name in a start tag, or "".
inline std::string attr(const std::string& tag, const std::string& name) {
  size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  return tag.substr(at, tag.find('"', at) - at);
}

inline std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  const char* s = text.c_str();
  char* end;
  for (;;) {
    double x = std::strtod(s, &end);
    if (end == s) break;
    v.push_back(x);
    s = end;
  }
  return v;
}

// How often needle occurs in hay.
inline size_t occurrences(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos;
       at = hay.find(needle, at + needle.size()))
    n++;
  return n;
}

// One bar of a path: "M x y v h ..." gives its left x and its signed height.
struct drawnbar {
  double x, h;
};

// The bars of every path inside the first element after `from` whose
// start tag holds `marker`, up to that element's closing </g>.
inline std::vector<drawnbar> barsin(const std::string& page,
                                    const std::string& marker) {
  std::vector<drawnbar> bars;
  size_t at = page.find(marker);
  if (at == std::string::npos) return bars;
  size_t end = page.find("</g>", at);
  for (size_t d = page.find(" d=\"", at); d < end;
       d = page.find(" d=\"", d + 1)) {
    size_t close = page.find('"', d + 4);
    std::string path = page.substr(d + 4, close - d - 4);
    for (size_t m = path.find('M'); m != std::string::npos;
         m = path.find('M', m + 1)) {
      const char* s = path.c_str() + m + 1;
      char* e;
      double x = std::strtod(s, &e);
      std::strtod(e, &e);  // y
      if (*e != 'v') continue;
      double h = std::strtod(e + 1, &e);
      bars.push_back({x, h});
    }
  }
  return bars;
}

// A category with every figure given.
inline catrow category(const std::string& label, int64_t a, int64_t b,
                       double residual, double pmaxt) {
  catrow c;
  c.label = label;
  c.counts = {a, b};
  c.expected = {a * 0.9 + b * 0.1, a * 0.1 + b * 0.9};
  c.residual = {residual, -residual};
  c.contribution = residual * residual / 2;
  c.pexact = pmaxt / 2;
  c.pholm = std::fmin(1, pmaxt * 1.5);
  c.pbh = pmaxt;
  c.pmaxt = pmaxt;
  c.pmaxtlo = pmaxt * 0.9;
  c.pmaxthi = std::fmin(1, pmaxt * 1.1);
  return c;
}

// A report of the given categories (two spectra), their totals summed,
// with a histogram of made-up statistics spread like a chi-square.
inline reportinput sampleinput(std::vector<catrow> cats) {
  reportinput in{};
  in.file = "examples/c5ne491g.d8t";
  in.spectra = {"spontaneous", "treated"};
  in.totals = {0, 0};
  for (const auto& c : cats) {
    in.totals[0] += c.counts[0];
    in.totals[1] += c.counts[1];
  }
  in.categories = std::move(cats);
  in.kind = "Position";
  in.date = "2025-03-14 09:26";
  in.version = "mcspectra 1.1.0";
  in.seed = 12345;
  in.iterations = 1700;
  in.df = static_cast<double>(in.categories.size()) - 1;
  in.chisq = in.df + 2 * std::sqrt(2 * in.df);
  in.count = 83;
  in.p = 83.0 / 1700;
  in.lower = 0.046105;
  in.upper = 0.052095;
  in.exact = kExactNotAsked;
  in.exact_p = in.exact_lower = in.exact_upper = NAN;
  in.hashistogram = true;
  histinit(&in.hist, in.chisq, in.df);
  // Sums of squares of fixed normal-like deviates: a chi-square shape.
  uint64_t s = 99;
  for (uint32_t m = 0; m < in.iterations; m++) {
    double x2 = 0;
    for (int r = 0; r < static_cast<int>(in.df); r++) {
      double z = -6;
      for (int u = 0; u < 12; u++) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        z += static_cast<double>(s >> 11) / 9007199254740992.0;
      }
      x2 += z * z;
    }
    histadd(&in.hist, x2);
  }
  return in;
}

// The 96 trinucleotide contexts in their usual order.
inline std::vector<std::string> contexts96() {
  const char* classes[] = {"C>A", "C>G", "C>T", "T>A", "T>C", "T>G"};
  const char bases[] = "ACGT";
  std::vector<std::string> v;
  for (const char* c : classes)
    for (int f = 0; f < 4; f++)
      for (int t = 0; t < 4; t++)
        v.push_back(std::string(1, bases[f]) + "[" + c + "]" + bases[t]);
  return v;
}

// Two groups of three samples over the 96 contexts given in a scrambled
// order (so the chart's order is not the file's), counts made up.
inline reportinput groupedinput(const std::string& hostile) {
  std::vector<std::string> labels = contexts96();
  std::vector<catrow> cats;
  const size_t S = 6;
  std::vector<int64_t> counts;
  for (size_t q = 0; q < labels.size(); q++) {
    size_t i = (q * 37) % labels.size();  // 37 is prime to 96
    std::vector<int64_t> row(S);
    for (size_t s = 0; s < S; s++) row[s] = 1 + (i * 7 + s * 13 + i * s) % 17;
    counts.insert(counts.end(), row.begin(), row.end());
    catrow c = category(labels[i], row[0] + row[1] + row[2],
                        row[3] + row[4] + row[5], 0.5, 0.5);
    cats.push_back(c);
  }
  reportinput in = sampleinput(cats);
  in.spectra = {"control", "treated"};
  reportgroups& G = in.groups;
  G.grouped = true;
  G.samples = {"m1", hostile, "m3", "t1", "t2", "t3"};
  G.group = {0, 0, 0, 1, 1, 1};
  G.counts = counts;
  G.exact = true;
  G.reassignments = 20;
  G.iterations = 20;
  G.count = 4;
  G.p = 0.2;
  G.smallestp = 0.1;
  G.observed = 150;
  G.hetp = {0.01, 0.6};
  G.theta = {0.02, 0.001};
  G.hashistogram = true;
  histinit(&G.hist, G.observed, 95);
  for (int k = 0; k < 20; k++) histadd(&G.hist, 60.0 + 5 * k);
  return in;
}

#endif  // MCSPECTRA_TESTS_REPORTPARSE_H_
