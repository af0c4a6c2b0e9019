/*
 * Builds the whole HTML report as one string and writes it to a path. reportpage has plan work out
 * the columns' order and the shares, then lets each section append its part to the same string, so
 * the order of the calls is the order on the page. Names and labels from the input go through
 * htmlescape once, just before they enter the page. Two indices run through the drawing code: a
 * category's place in the file and its column in the chart, joined by layout's order. The page
 * loads nothing from elsewhere: style, script and charts are all inside it.
 */
#include "run/htmlreport.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// ---- Text ---------------------------------------------------------------

// The length of the UTF-8 sequence at s[0, left) (1 to 4), or 0 when none
// starts there: overlong forms, surrogates and values past U+10FFFF are
// not UTF-8. *cp gets the code point.
int utf8at(const unsigned char* s, size_t left, uint32_t* cp) {
  // The top bits of the first byte give the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
  // 4; a continuation byte gives 0. s[0] is read before left is looked at, so left must be at
  // least 1.
  unsigned c = s[0];
  int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3
                                      : (c >> 3) == 0x1E       ? 4
                                                               : 0;
  // A sequence cut off by the end of the text is refused here, before its missing bytes would be
  // read.
  if (n == 0 || static_cast<size_t>(n) > left) return 0;
  for (int k = 1; k < n; k++) {
    if ((s[k] >> 6) != 0x2) return 0;
  }
  // The mask drops the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. E2 80 93
  // starts as 0x2, becomes 0x80 after the second byte and 0x2013 after the third.
  uint32_t v = n == 1 ? c : c & (0x7Fu >> n);
  for (int k = 1; k < n; k++) v = (v << 6) | (s[k] & 0x3Fu);
  // The least code point that needs each length, indexed by n. C0 AF decodes to 0x2F, below 0x80,
  // so it is an overlong form and refused.
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[n] || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return 0;
  *cp = v;
  return n;
}

// A code point that no page may hold as text: the C1 controls, and the
// noncharacters U+FFFE and U+FFFF, which XML forbids.
bool unfit(uint32_t cp) {
  // htmlescape asks this of sequences that utf8at accepted and puts U+FFFD in their place. The
  // controls below U+0020 and DEL never get here: it replaces them earlier.
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0xFFFE || cp == 0xFFFF;
}

// The first `most` characters of text (UTF-8 sequences kept whole), with
// an ellipsis when it is longer.
std::string shorten(const std::string& text, size_t most) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); i++) {
    // Continuation bytes are not counted, so the cut below falls on the first byte of a character.
    // With most = 3, "abcd" is cut at i = 3, when the count reaches 4; "abc" comes back unchanged.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++chars > most) return text.substr(0, i) + "\u2026";
  }
  return text;
}

// ---- Numbers ------------------------------------------------------------

void addf(std::string* o, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Appends printf-style output to *o. vsnprintf returns the length the whole text needs even when
// the buffer is too small, and that chooses between the short path and the long one. A negative
// return, an error in the format, appends nothing.
void addf(std::string* o, const char* fmt, ...) {
  char buf[160];
  va_list ap, again;
  va_start(ap, fmt);
  // The first vsnprintf uses up ap, so the copy for a second pass must be taken before it.
  va_copy(again, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
    o->append(buf, static_cast<size_t>(n));
  } else if (n > 0) {  // a long text: written in place
    size_t at = o->size();
    // One byte more than the text, for the terminating null that vsnprintf writes; the resize
    // after it cuts that byte off again.
    o->resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(&(*o)[at], static_cast<size_t>(n) + 1, fmt, again);
    o->resize(at + static_cast<size_t>(n));
  }
  va_end(again);
}

// f must hold exactly one conversion, for a double, since it is handed to vsnprintf as the format.
std::string fmt(const char* f, double v) {
  std::string s;
  addf(&s, f, v);
  return s;
}

const char kDash[] = "\u2013";

// A p value as the page prints it: three significant digits, powers of
// ten below 0.0001; a dash when it was not computed.
std::string ptext(double p) {
  // NaN is tested first because it compares false with everything and would otherwise be printed
  // as a number. 0.0123456 gives "0.0123" and 0.00001234 gives "1.23e-05".
  if (std::isnan(p)) return kDash;
  if (p == 0) return "0";
  return fmt(p < 1e-4 ? "%.2e" : "%.3g", p);
}

// Other figures: %.4g, a dash for NaN.
std::string gtext(double v, const char* f = "%.4g") {
  if (std::isnan(v)) return kDash;
  return fmt(f, v);
}

std::string itext(int64_t v) { return std::to_string(v); }

// The smallest round step (1, 2 or 5 times a power of ten) at least r.
double roundstep(double r) {
  // Written as !(r > 0) so that NaN is caught along with zero and negative values, for which the
  // logarithm below has no use.
  if (!(r > 0) || !std::isfinite(r)) return 1;
  double p = std::pow(10.0, std::floor(std::log10(r)));
  static const double kSteps[] = {1, 2, 5, 10, 20};
  // For r = 0.07, p is 0.01: 0.05 is too small, so the step is 10 * 0.01 = 0.1. The tolerance lets
  // an r that rounding left a hair above a round step keep that step, and the entry 20 covers a
  // logarithm rounded down across a power of ten.
  for (double m : kSteps) {
    if (m * p >= r * (1 - 1e-12)) return m * p;
  }
  return 20 * p;
}

// A tick value without trailing noise ("0.1", not "0.1000000001").
std::string ticktext(double v) {
  // Takes a tick that rounding left beside zero to zero itself, which would otherwise print as
  // something like "-1e-17".
  if (std::fabs(v) < 1e-12) v = 0;
  return fmt("%.6g", v);
}

// ---- The spectra's colours and classes ----------------------------------

const char* const kClasses[6] = {"C>A", "C>G", "C>T", "T>A", "T>C", "T>G"};
// Indexed by class number, as kClasses and kClassInk are; the three must keep the same order.
const char* const kClassColour[6] = {"#1ebff0", "#050708", "#e62725",
                                     "#cbcacb", "#a1cf64", "#edc8c5"};
// A class band's text: white on the dark ones.
const char* const kClassInk[6] = {"#000", "#fff", "#fff",
                                  "#000", "#000", "#000"};
// Taken modulo 8, so a ninth spectrum has the first one's colour again.
const char* const kSpectrumColour[8] = {"#3a6fb0", "#d9822b", "#4f9a4f",
                                        "#b04a7a", "#7a5fb0", "#8c6d31",
                                        "#2b9ea6", "#666666"};

// The values serve contextrank as digits in base 4, so they must stay 0 to 3. Lower-case letters
// give -1.
int baseindex(char c) {
  switch (c) {
    case 'A': return 0;
    case 'C': return 1;
    case 'G': return 2;
    case 'T': return 3;
    default: return -1;
  }
}

// ---- The page's parts ---------------------------------------------------

// The sort script. The page's content security policy lets no script run
// but the one whose SHA-256 is kSortHash: any change here needs the hash
// made again, as
//   printf '%s' "$script" | openssl dgst -sha256 -binary | base64
// (the browser test sees whether the script ran).
const char kSortScript[] =
    "(function(){var t=document.getElementById('cats');if(!t)return;"
    "var hs=t.tHead.rows[0].cells;"
    "function sorter(i){var h=hs[i],num=h.className.indexOf('l')<0;"
    "return function(){var b=t.tBodies[0],"
    "rs=Array.prototype.slice.call(b.rows),"
    "d=h.getAttribute('aria-sort')==='ascending'?-1:1;"
    "rs.sort(function(x,y){var a=x.cells[i].textContent,"
    "c=y.cells[i].textContent;if(num){a=parseFloat(a);c=parseFloat(c);"
    "var an=isNaN(a),cn=isNaN(c);if(an||cn)return an-cn;return(a-c)*d;}"
    "return a.localeCompare(c)*d;});"
    "for(var j=0;j<hs.length;j++)hs[j].removeAttribute('aria-sort');"
    "h.setAttribute('aria-sort',d>0?'ascending':'descending');"
    "var f=document.createDocumentFragment();"
    "rs.forEach(function(r){f.appendChild(r);});b.appendChild(f);};}"
    "for(var i=0;i<hs.length;i++){var go=sorter(i);hs[i].tabIndex=0;"
    "hs[i].addEventListener('click',go);"
    "hs[i].addEventListener('keydown',(function(go){return function(e){"
    "if(e.key==='Enter'||e.key===' '){e.preventDefault();go();}};})(go));}"
    "document.documentElement.setAttribute('data-sortable','1');})();";
// Goes into the page's policy in reportpage. If it does not match the script, the browser refuses
// to run it: the table is still complete, but clicks do not sort it.
const char kSortHash[] = "sha256-6znokJoF2Fo0CBW+I7KFmTIwoZKBNMAsVoxv44v5xkQ=";

// Appended as it stands, not through addf, so its percent signs are not doubled. The colour of
// tr.sig is the one spectrasection gives the shaded columns, and the two should change together.
const char kStyle[] =
    ":root{color-scheme:light}"
    "body{font:15px/1.45 system-ui,-apple-system,'Segoe UI',Roboto,"
    "Helvetica,Arial,sans-serif;color:#222;background:#fff;margin:0 auto;"
    "max-width:1100px;padding:.5em 1.5em 2em}"
    "h1{font-size:1.45em;margin:.4em 0 .2em}"
    "h2{font-size:1.15em;margin:1.5em 0 .4em;border-bottom:1px solid #ccc}"
    "dl.meta{display:grid;grid-template-columns:max-content 1fr;"
    "gap:.1em 1em;margin:.4em 0}"
    "dl.meta dt{font-weight:600;color:#555}"
    "dl.meta dd{margin:0;overflow-wrap:anywhere}"
    "code{font-size:.92em;overflow-wrap:anywhere}"
    ".verdict{font-size:1.2em;font-weight:600;margin:.3em 0}"
    ".scroll{overflow-x:auto;border:1px solid #eee}"
    "svg{display:block}"
    "svg text{font-family:system-ui,-apple-system,'Segoe UI',Roboto,"
    "Helvetica,Arial,sans-serif;fill:#333}"
    ".legend span{display:inline-block;margin-right:1.2em}"
    ".key{display:inline-block;width:.9em;height:.9em;margin-right:.3em;"
    "vertical-align:-.1em;border:1px solid #0003}"
    ".note{color:#555;font-size:.92em}"
    ".tablewrap{max-height:80vh;overflow:auto;border:1px solid #eee}"
    "table{border-collapse:collapse;font-size:13px;"
    "font-variant-numeric:tabular-nums}"
    "caption{text-align:left;padding:.3em;color:#555}"
    "th,td{padding:.12em .55em;border-bottom:1px solid #eee;"
    "text-align:right;white-space:nowrap}"
    "th{position:sticky;top:0;background:#f3f3f3;cursor:pointer;"
    "vertical-align:bottom}"
    "th[aria-sort=ascending]::after{content:' \\25B2'}"
    "th[aria-sort=descending]::after{content:' \\25BC'}"
    ".l{text-align:left}"
    "tr.sig td{background:#fff1c2}"
    "@media print{body{max-width:none;font-size:10pt;padding:0}"
    ".scroll,.tablewrap{overflow:visible;max-height:none;border:0}"
    "svg{max-width:100%;height:auto}th{position:static}"
    "tr{break-inside:avoid}h2{break-after:avoid}"
    "tr.sig td{background:none;font-weight:600}}";

// One spectrum's name, or "spectrum N" when the file gives none.
std::string spectrumname(const reportinput& in, size_t j) {
  // The number of spectra comes from the totals, so there may be fewer names than spectra. j
  // counts from 0: a missing first name gives "spectrum 1".
  if (j < in.spectra.size() && !in.spectra[j].empty()) return in.spectra[j];
  return "spectrum " + std::to_string(j + 1);
}

// One rule for the chart's shaded columns and the table's shaded rows, so that the two agree.
// Either p value is enough; 0.05 itself is not marked.
bool marked(const reportcategory& c) {
  return c.p_maxt < 0.05 || c.p_holm < 0.05;  // false for NaN
}

// Made once by plan and read by the chart and the table. Mind the indices: cls goes by column,
// share by file index, so the bar in column c has class cls[c] and share share[j][order[c]]. cls
// stays empty when contexts is false and must not be read then.
struct layout {
  size_t n, k;                 // categories, spectra
  std::vector<size_t> order;   // file indices in the chart's order
  bool contexts;               // grouped by substitution class
  std::vector<int> cls;        // each shown column's class (contexts)
  std::vector<std::vector<double>> share;  // [j][i], file order
};

// The spectra are counted by in.totals. A category with fewer counts than that keeps a share of 0
// for the rest.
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
    // One label that is not a context turns the grouping off for the whole table, and the columns
    // stay in the file's order.
    if (rank[i] < 0) L.contexts = false;
  }
  if (L.contexts) {
    // Stable, so that two categories with the same label keep the file's order.
    std::stable_sort(L.order.begin(), L.order.end(),
                     [&](size_t a, size_t b) { return rank[a] < rank[b]; });
    // Each class has 16 ranks: "A[C>T]G" has rank 34, and 34 / 16 = 2, the index of "C>T".
    for (size_t i : L.order) L.cls.push_back(rank[i] / 16);
  }
  L.share.assign(L.k, std::vector<double>(L.n, 0));
  for (size_t j = 0; j < L.k; j++) {
    double tot = static_cast<double>(in.totals[j]);
    for (size_t i = 0; i < L.n; i++) {
      // A spectrum with a total of 0 keeps shares of 0 instead of a division by zero.
      const auto& c = in.categories[i].counts;
      if (j < c.size() && tot > 0) L.share[j][i] = c[j] / tot;
    }
  }
  return L;
}

// The dt and dd elements are left open, as HTML allows: each ends where the next begins. The kind
// and the command are left out when empty.
void header(std::string* o, const reportinput& in) {
  *o += "<header><h1>Comparison of mutational spectra</h1>\n<dl class=\"meta\">";
  *o += "<dt>File<dd>" + htmlescape(in.file);
  *o += "<dt>Spectra<dd>";
  for (size_t j = 0; j < in.totals.size(); j++) {
    *o += (j ? "; " : "") + htmlescape(spectrumname(in, j)) + ": " +
          itext(in.totals[j]) + (in.totals[j] == 1 ? " mutant" : " mutants");
  }
  *o += "<dt>Categories<dd>" + std::to_string(in.categories.size());
  if (!in.kind.empty()) *o += " (" + htmlescape(in.kind) + ")";
  *o += "<dt>Date<dd>" + htmlescape(in.date);
  *o += "<dt>Program<dd>" + htmlescape(in.version);
  *o += "<dt>Seed<dd>" + std::to_string(in.seed);
  *o += "<dt>Iterations<dd>" + std::to_string(in.iterations);
  if (!in.command.empty()) {
    *o += "<dt>Command<dd><code>" + htmlescape(in.command) + "</code>";
  }
  *o += "</dl></header>\n";
}

void resultsection(std::string* o, const reportinput& in) {
  *o += "<section id=\"result\"><h2>Result</h2>\n<p class=\"verdict\" "
        "id=\"pvalue\">";
  // Guards the division by the number of iterations below, and the sentences that speak of random
  // tables. With a count of 0, p is given as a bound: 10000 iterations print "p < 0.0001".
  bool ran = in.iterations > 0;
  if (!ran) {
    *o += "p not estimated: no iteration was run</p>\n";
  } else if (in.count == 0) {
    *o += "p &lt; " + ptext(1.0 / in.iterations) + "</p>\n";
  } else {
    *o += "p = " + ptext(in.p) + " (95% limits " + ptext(in.lower) + " to " +
          ptext(in.upper) + ")</p>\n";
  }
  *o += "<p>The observed chi-square statistic is " + gtext(in.chisq, "%.2f") +
        ", with " + gtext(in.df, "%.0f") + " degrees of freedom.";
  if (ran) {
    *o += " Of " + std::to_string(in.iterations) +
          " random tables with the same totals (the mutants dealt to the "
          "spectra at random), " +
          gtext(in.count, "%.0f") +
          (in.count == 1 ? " had" : " had") +
          " a statistic at least as large.";
  }
  *o += "</p>\n";
  // A value of in.exact other than these three adds nothing to the page.
  if (in.exact == kExactValue) {
    *o += "<p id=\"exact\">Exact p = " + ptext(in.exact_p) + "</p>\n";
  } else if (in.exact == kExactBounds) {
    *o += "<p id=\"exact\">The exact p value lies between " +
          ptext(in.exact_lower) + " and " + ptext(in.exact_upper) + "</p>\n";
  } else if (in.exact == kExactUnavailable) {
    *o += "<p id=\"exact\">The exact p value was asked for but could not be "
          "computed for this table.</p>\n";
  }
  if (ran) {
    // With no table as extreme as the observed one the verdict takes p as 0, whatever in.p holds,
    // to agree with the bound printed above.
    double p = in.count == 0 ? 0 : in.p;
    *o += "<p>";
    *o += p <= 0.05 ? "A p value of 0.05 or less: the spectra differ "
                      "significantly."
                    : "A p value above 0.05: no significant difference "
                      "between the spectra.";
    // Limits of 0.045 and 0.056 bring the warning; a limit of exactly 0.05 does not, as both
    // comparisons are strict.
    if (in.lower < 0.05 && in.upper > 0.05) {
      *o += " The 95% limits lie on both sides of 0.05: run more iterations "
            "before you decide.";
    }
    *o += "</p>\n";
  }
  *o += "</section>\n";
}

// The bars of every spectrum and the residuals, in one SVG.
void spectrasection(std::string* o, const reportinput& in, const layout& L) {
  *o += "<section id=\"spectra\"><h2>The spectra</h2>\n";
  // Returning here also keeps the width below from being divided by zero.
  if (L.n == 0 || L.k == 0) {
    *o += "<p>No category to show.</p></section>\n";
    return;
  }
  // Two spectra are drawn back to back, the first above the axis and the second below it. Any
  // other number stands side by side in each column, above the axis.
  bool mirror = L.k == 2;
  // Geometry: a column per category, wide enough to see, the chart wider
  // than the page (and scrolled) when there are many.
  double cw = 880.0 / static_cast<double>(L.n);
  double least = mirror ? 5 : 2.0 * static_cast<double>(L.k) + 2;
  double most = mirror ? 22 : 8.0 * static_cast<double>(L.k);
  // For 96 contexts and two spectra, 880 / 96 = 9.17 lies between 5 and 22 and is then raised to
  // 10 by the next rule. The plot is 960 wide and the whole chart 62 + 960 + 16 = 1038.
  cw = std::max(least, std::min(most, cw));
  // Up to 128 categories (the 96 contexts) every label fits under its bar.
  if (L.n <= 128) cw = std::max(cw, 10.0);
  const double ml = 62, mr = 16;
  double plotw = cw * static_cast<double>(L.n);
  double width = ml + plotw + mr;
  double band = L.contexts ? 20 : 0;
  double top = 8 + band;
  double half = mirror ? 150 : 220;  // each side of the axis
  double axis = top + (mirror ? half : half);
  double barsbottom = axis + (mirror ? half : 0);
  // The residual panel starts 24 below the bars and reaches 55 to each side of its own zero line.
  double rtop = barsbottom + 24, rhalf = 55;
  double rzero = rtop + rhalf;
  double rbottom = rzero + rhalf;
  // Labels under the residuals, turned, every step-th one when the
  // columns are too narrow for each.
  size_t longest = 0;
  for (size_t i = 0; i < L.n; i++) {
    // The size is in bytes, so a label with letters beyond ASCII can only make the strip higher
    // than needed. The cap of 25 below stands for the 24 characters kept and the ellipsis.
    longest = std::max(longest, shorten(in.categories[i].label, 24).size());
  }
  double labelh = 10 + 6.2 * static_cast<double>(std::min<size_t>(longest, 25));
  // A label needs about 10 pixels across: columns of 5 give a step of 2, every second label. The
  // small subtraction keeps a quotient that rounding put just above a whole number from going up
  // to the next one.
  size_t step = static_cast<size_t>(std::ceil(10.0 / cw - 1e-9));
  if (step < 1) step = 1;
  double height = rbottom + 8 + labelh;

  double maxshare = 0;
  for (const auto& s : L.share)
    for (double v : s) maxshare = std::max(maxshare, v);
  // The axis ends on a whole step at or above the largest share. For 0.13, a quarter is 0.0325,
  // the step 0.05 and the end 0.15, so a mirrored chart has 150 / 0.15 = 1000 pixels per unit.
  // When all shares are 0, the step is 0.5 and the axis ends there.
  double ystep = roundstep(maxshare / 4 > 0 ? maxshare / 4 : 0.25);
  double ytop = std::ceil(maxshare / ystep - 1e-9) * ystep;
  if (ytop <= 0) ytop = ystep;
  double scale = half / ytop;  // pixels per unit of share

  // Starting at 3 keeps the dashed lines at 1.96 inside the panel and keeps small residuals
  // looking small. Without a larger one the step is 2 and the limit 4, which makes 13.75 pixels
  // per unit. Residuals that are not finite are passed over, or one infinity would flatten the
  // panel.
  double rmax = 3;
  for (const auto& c : in.categories)
    for (double r : c.residual)
      if (std::isfinite(r)) rmax = std::max(rmax, std::fabs(r));
  double rstep = roundstep(rmax / 2);
  double rlim = std::ceil(rmax / rstep - 1e-9) * rstep;
  double rscale = rhalf / rlim;

  // Holds file indices in rising order, not columns; the shading goes through where to place them.
  std::vector<size_t> sig;
  for (size_t i = 0; i < L.n; i++)
    if (marked(in.categories[i])) sig.push_back(i);

  // The legend, in HTML above the chart.
  *o += "<p class=\"legend\">";
  for (size_t j = 0; j < L.k; j++) {
    // Bars coloured by class: the side of the axis tells the spectrum.
    if (L.contexts && mirror) {
      *o += j == 0 ? "<span>\u25B2 " : "<span>\u25BC ";
    } else {
      *o += "<span><i class=\"key\" style=\"background:";
      *o += kSpectrumColour[j % 8];
      *o += "\"></i>";
    }
    *o += htmlescape(spectrumname(in, j));
    if (mirror) *o += j == 0 ? " (above the axis)" : " (below the axis)";
    *o += "</span>";
  }
  *o += "<span><i class=\"key\" style=\"background:#fff1c2\"></i>max-T or "
        "Holm adjusted p &lt; 0.05</span></p>\n";

  *o += "<div class=\"scroll\"><svg xmlns=\"http://www.w3.org/2000/svg\" "
        "id=\"spectrachart\" role=\"img\" aria-labelledby=\"spectra-t "
        "spectra-d\"";
  addf(o, " width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\"", width,
       height, width, height);
  // Seventeen significant digits give back the same double when read, so bar heights can be turned
  // into shares and residuals again from the page alone.
  addf(o, " data-scale=\"%.17g\" data-rscale=\"%.17g\"", scale, rscale);
  *o += " data-order=\"";
  // data-order lists the file index of each column from left to right, counted from 0, while the
  // table's first column counts from 1. data-marked uses the same indices.
  for (size_t i = 0; i < L.n; i++) *o += (i ? " " : "") + itext(L.order[i]);
  *o += "\" data-marked=\"";
  for (size_t s = 0; s < sig.size(); s++) *o += (s ? " " : "") + itext(sig[s]);
  *o += "\">\n<title id=\"spectra-t\">The spectra, category by category"
        "</title>\n<desc id=\"spectra-d\">";
  {
    // The chart in words, for readers who cannot see it; aria-labelledby points to it. The names
    // go in raw and the whole is escaped once at the end, so escaping them here as well would show
    // the entities as text.
    std::string d = "Bars: the share of each spectrum's mutants in each of " +
                    std::to_string(L.n) + " categories";
    if (mirror) {
      d += ", " + spectrumname(in, 0) + " above the axis and " +
           spectrumname(in, 1) + " below";
    } else {
      d += ", one bar per spectrum side by side";
    }
    if (L.contexts) d += ", grouped by substitution class";
    d += ". Under them the adjusted standardized residual of ";
    d += mirror ? "the first spectrum" : "each spectrum";
    d += " in each category, dashed lines at plus and minus 1.96. ";
    if (sig.empty()) {
      d += "No category has a max-T or Holm adjusted p value below 0.05.";
    } else {
      d += std::to_string(sig.size()) +
           (sig.size() == 1 ? " category has" : " categories have") +
           " a max-T or Holm adjusted p value below 0.05: ";
      // Names the first 40 in the file's order and counts the rest: 45 marked categories end in "
      // and 5 more".
      for (size_t s = 0; s < sig.size() && s < 40; s++) {
        d += (s ? ", " : "") + in.categories[sig[s]].label;
      }
      if (sig.size() > 40) d += " and " + std::to_string(sig.size() - 40) + " more";
      d += ".";
    }
    *o += htmlescape(d);
  }
  *o += "</desc>\n";

  // Column positions: display column c starts at colx(c).
  auto colx = [&](size_t c) { return ml + cw * static_cast<double>(c); };
  std::vector<size_t> where(L.n);  // display column of each file index
  // The inverse of order: an order of 2, 0, 1 puts file index 2 in column 0, 0 in column 1 and 1
  // in column 2.
  for (size_t c = 0; c < L.n; c++) where[L.order[c]] = c;

  // Marked columns behind everything.
  if (!sig.empty()) {
    *o += "<path fill=\"#fff1c2\" d=\"";
    // One closed rectangle for each marked column, from the top of the plot to the bottom of the
    // residual panel, so that the shading ties a bar to its residual. SVG paints in document
    // order, hence it is written before the bars.
    for (size_t s : sig) {
      addf(o, "M%.2f %.1fh%.2fV%.1fH%.2fz", colx(where[s]), top, cw, rbottom,
           colx(where[s]));
    }
    *o += "\"/>\n";
  }
  // Substitution classes as coloured bands over their columns.
  if (L.contexts) {
    // The columns are sorted by rank, so each class is one unbroken run [c, e). The inner loop
    // starts at c itself and so moves on by at least one column. A class without categories gets
    // no band.
    size_t c = 0;
    while (c < L.n) {
      size_t e = c;
      while (e < L.n && L.cls[e] == L.cls[c]) e++;
      int k = L.cls[c];
      addf(o, "<rect x=\"%.2f\" y=\"4\" width=\"%.2f\" height=\"16\" "
              "fill=\"%s\"/>",
           colx(c), cw * static_cast<double>(e - c), kClassColour[k]);
      addf(o, "<text x=\"%.2f\" y=\"16\" text-anchor=\"middle\" "
              "font-size=\"11\" font-weight=\"600\" style=\"fill:%s\">%s</text>\n",
           (colx(c) + colx(e)) / 2, kClassInk[k],
           htmlescape(kClasses[k]).c_str());
      c = e;
    }
  }
  // Axes: share ticks in percent, each side.
  *o += "<g stroke=\"#ddd\" stroke-width=\"1\" fill=\"none\">";
  // The tolerance keeps the last line, at ytop, when repeated adding has gone slightly past it.
  for (double v = ystep; v <= ytop * (1 + 1e-9); v += ystep) {
    addf(o, "<path d=\"M%.1f %.2fH%.1f\"/>", ml, axis - v * scale, ml + plotw);
    if (mirror) {
      addf(o, "<path d=\"M%.1f %.2fH%.1f\"/>", ml, axis + v * scale,
           ml + plotw);
    }
  }
  *o += "</g>\n<g font-size=\"10\" text-anchor=\"end\">";
  for (double v = 0; v <= ytop * (1 + 1e-9); v += ystep) {
    std::string t = ticktext(v * 100) + "%";
    addf(o, "<text x=\"%.1f\" y=\"%.2f\">%s</text>", ml - 4,
         axis - v * scale + 3.5, t.c_str());
    // Zero is left out below the axis, where its label would be printed a second time on the same
    // spot.
    if (mirror && v > 0) {
      addf(o, "<text x=\"%.1f\" y=\"%.2f\">%s</text>", ml - 4,
           axis + v * scale + 3.5, t.c_str());
    }
  }
  *o += "</g>\n";
  // The bars: one path per spectrum and class, bars in column order.
  for (size_t j = 0; j < L.k; j++) {
    addf(o, "<g class=\"bars\" data-spectrum=\"%u\">", static_cast<unsigned>(j));
    // Mirrored bars take 78% of the column, centred. Otherwise the spectra share 86% and leave 7%
    // free on each side: with columns of 10 and four spectra, each bar is 2.15 wide and the third
    // starts 0.7 + 4.3 = 5 into the column.
    double bw = mirror ? cw * 0.78 : cw * 0.86 / static_cast<double>(L.k);
    double off = mirror ? (cw - bw) / 2
                        : cw * 0.07 + bw * static_cast<double>(j);
    // In SVG, y grows downwards, so the negative sign draws a bar up from the axis.
    int sign = mirror && j == 1 ? 1 : -1;  // down for the second
    size_t c = 0;
    while (c < L.n) {
      // A path has a single fill, so with contexts a new one begins where the class changes.
      // Without them, one path holds all of the spectrum's bars.
      size_t e = c + 1;
      if (L.contexts) {
        while (e < L.n && L.cls[e] == L.cls[c]) e++;
      } else {
        e = L.n;
      }
      const char* colour = L.contexts ? kClassColour[L.cls[c]]
                                      : kSpectrumColour[j % 8];
      addf(o, "<path fill=\"%s\"%s d=\"", colour,
           L.contexts && mirror && j == 1 ? " fill-opacity=\"0.7\"" : "");
      for (size_t d = c; d < e; d++) {
        // d is a column, so the share is looked up through order. No bar passes the end of the
        // axis, since ytop is at least the largest share.
        double h = L.share[j][L.order[d]] * scale;
        addf(o, "M%.2f %.1fv%.3fh%.2fv%.3fz", colx(d) + off, axis, sign * h,
             bw, -sign * h);
      }
      *o += "\"/>";
      c = e;
    }
    *o += "</g>\n";
  }
  addf(o, "<path stroke=\"#444\" d=\"M%.1f %.1fH%.1f\"/>\n", ml, axis,
       ml + plotw);
  // The names are shortened before they are escaped: a cut made afterwards could fall inside an
  // entity such as "&amp;".
  if (mirror) {
    addf(o, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\">\u25B2 %s</text>",
         ml + 4, top + 12, htmlescape(shorten(spectrumname(in, 0), 40)).c_str());
    addf(o, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\">\u25BC %s</text>\n",
         ml + 4, barsbottom - 4,
         htmlescape(shorten(spectrumname(in, 1), 40)).c_str());
  }
  // The residual panel.
  addf(o, "<g stroke=\"#999\" stroke-dasharray=\"3 3\" fill=\"none\">"
          "<path d=\"M%.1f %.2fH%.1fM%.1f %.2fH%.1f\"/></g>",
       ml, rzero - 1.96 * rscale, ml + plotw, ml, rzero + 1.96 * rscale,
       ml + plotw);
  addf(o, "<g font-size=\"10\" text-anchor=\"end\">"
          "<text x=\"%.1f\" y=\"%.1f\">%s</text><text x=\"%.1f\" y=\"%.1f\">0"
          "</text><text x=\"%.1f\" y=\"%.1f\">\u2212%s</text>"
          "<text x=\"%.1f\" y=\"%.1f\" transform=\"rotate(-90 %.1f %.1f)\" "
          "text-anchor=\"middle\">residual</text></g>\n",
       ml - 4, rtop + 3.5, ticktext(rlim).c_str(), ml - 4, rzero + 3.5, ml - 4,
       rbottom + 3.5, ticktext(rlim).c_str(), 14.0, rzero, 14.0, rzero);
  // With two spectra the second's residuals are the first's with the sign turned, so one row of
  // bars says it all.
  size_t rk = mirror ? 1 : L.k;
  for (size_t j = 0; j < rk; j++) {
    addf(o, "<g class=\"residuals\" data-spectrum=\"%u\">", static_cast<unsigned>(j));
    double bw = mirror ? cw * 0.78 : cw * 0.86 / static_cast<double>(L.k);
    double off = mirror ? (cw - bw) / 2
                        : cw * 0.07 + bw * static_cast<double>(j);
    size_t c = 0;
    while (c < L.n) {
      size_t e = c + 1;
      if (L.contexts) {
        while (e < L.n && L.cls[e] == L.cls[c]) e++;
      } else {
        e = L.n;
      }
      const char* colour = L.contexts ? kClassColour[L.cls[c]]
                                      : mirror ? "#5b6b7d"
                                               : kSpectrumColour[j % 8];
      addf(o, "<path fill=\"%s\" d=\"", colour);
      for (size_t d = c; d < e; d++) {
        const auto& res = in.categories[L.order[d]].residual;
        // A residual that is missing or not finite is drawn with no height, which keeps "nan" out
        // of the path data.
        double r = j < res.size() && std::isfinite(res[j]) ? res[j] : 0;
        // Held to the panel's range, then scaled. With a limit of 4, a residual of 2 is 27.5
        // pixels high; the minus sign below makes positive ones point up.
        double h = std::max(-rlim, std::min(rlim, r)) * rscale;
        addf(o, "M%.2f %.1fv%.3fh%.2fv%.3fz", colx(d) + off, rzero, -h, bw,
             h);
      }
      *o += "\"/>";
      c = e;
    }
    *o += "</g>\n";
  }
  addf(o, "<path stroke=\"#444\" d=\"M%.1f %.1fH%.1f\"/>\n", ml, rzero,
       ml + plotw);
  // Labels, turned, under the residuals.
  *o += "<g class=\"labels\" font-size=\"10\" text-anchor=\"end\">";
  double ly = rbottom + 8;
  // Steps through columns, not file indices, so that the labels shown are evenly spaced.
  for (size_t c = 0; c < L.n; c += step) {
    // The text is turned a quarter to the left and its baseline runs upwards, so the 3.5 moves it
    // right until the letters of size 10 sit about the column's middle. Anchored at its end, each
    // label stops just under the panel.
    double x = colx(c) + cw / 2 + 3.5;
    addf(o, "<text transform=\"translate(%.2f %.1f) rotate(-90)\">", x, ly);
    *o += htmlescape(shorten(in.categories[L.order[c]].label, 24));
    *o += "</text>";
  }
  *o += "</g>\n</svg></div>\n";
  *o += "<p class=\"note\">Each bar is the share of a spectrum's mutants in "
        "one category";
  if (L.contexts) {
    *o += "; the categories are trinucleotide contexts, grouped by "
          "substitution class";
  }
  if (step > 1) {
    *o += "; one label in " + std::to_string(step) +
          " is shown (every category is in the table below)";
  }
  *o += ". Under the bars, the adjusted standardized residual";
  *o += mirror ? " of " + htmlescape(spectrumname(in, 0)) +
                     " (positive: more mutants there than expected if the "
                     "spectra were the same)"
               : " of each spectrum";
  *o += "; the dashed lines are at \u00B11.96. Shaded columns: max-T or Holm "
        "adjusted p below 0.05";
  if (!sig.empty()) {
    *o += " (" + std::to_string(sig.size()) + ": ";
    for (size_t s = 0; s < sig.size() && s < 40; s++) {
      *o += (s ? ", " : "") + htmlescape(in.categories[sig[s]].label);
    }
    if (sig.size() > 40) *o += " and " + std::to_string(sig.size() - 40) + " more";
    *o += ")";
  }
  *o += ".</p>\n</section>\n";
}

// The histogram of the random tables' statistics with the observed one.
void nullsection(std::string* o, const reportinput& in) {
  *o += "<section id=\"null\"><h2>The null distribution</h2>\n";
  const histogram& h = in.hist;
  // The histogram is looked at for a total only when the input says it has one. The return for 0
  // comes before the scales below, which need tables to work with.
  uint64_t total = in.hashistogram ? histtotal(h) : 0;
  if (total == 0) {
    *o += "<p>No random table was drawn: there is no distribution to "
          "show.</p></section>\n";
    return;
  }
  const double W = 760, H = 300, ml = 64, mr = 24, mt = 28, mb = 44;
  // The bins shown: from the first to the last that holds a table, with
  // the observed statistic's bin when it lies inside the bins.
  int a = kHistBins, b = 0;
  // [a, b) is half open and starts out reversed, so that finding no filled bin can still be told
  // at the test a >= b. Filled bins 10 to 20 give a = 10 and b = 21.
  for (int k = 0; k < kHistBins; k++) {
    if (h.count[k] > 0) {
      a = std::min(a, k);
      b = k + 1;
    }
  }
  double x2 = in.chisq;
  // The bins cover h.lo up to, but not including, the last edge. A statistic that is NaN or
  // infinite fails the test and gets no line.
  bool x2in = std::isfinite(x2) && x2 >= h.lo && x2 < histedge(h, kHistBins);
  int x2bin = -1;
  if (x2in) {
    // With a lower end of 0 and a width of 2, a statistic of 37.1 falls in bin 18. The clamp below
    // covers a quotient that rounding carried up to kHistBins.
    x2bin = static_cast<int>((x2 - h.lo) / h.width);
    x2bin = std::max(0, std::min(kHistBins - 1, x2bin));
    a = std::min(a, x2bin);
    b = std::max(b, x2bin + 1);
  }
  // Reached when every table lies beyond the ends and the observed statistic does too: the whole
  // range is shown, so that the x scale has a width to divide by.
  if (a >= b) {
    a = 0;
    b = kHistBins;
  }
  // Two more bins on each side, as far as there are any, keep the outer bars off the edge: 10 and
  // 21 become 8 and 23.
  a = std::max(0, a - 2);
  b = std::min(kHistBins, b + 2);
  bool under = h.under > 0, over = h.over > 0;
  double gap = 24;  // room for the under and over bars
  double pl = ml + (under ? gap : 0);
  double pr = W - mr - (over ? gap : 0);
  double xa = histedge(h, a), xb = histedge(h, b);
  double xs = (pr - pl) / (xb - xa);
  auto X = [&](double v) { return pl + (v - xa) * xs; };
  // Density scaled to counts: tables expected in a bin of this width.
  double df = in.df;
  // Density times bin width is the share of tables expected in a bin, and times the total their
  // number. For 10000 tables, a width of 2 and a density of 0.03 this gives 600, on the same axis
  // as the bars.
  double dscale = static_cast<double>(total) * h.width;
  // The tables beyond the ends count too, since their bars are drawn on the same scale.
  uint64_t ymax = std::max(h.under, h.over);
  for (int k = a; k < b; k++) ymax = std::max(ymax, h.count[k]);
  double dmax = 0;
  const int kPoints = 240;
  std::vector<double> dx(kPoints + 1), dy(kPoints + 1);
  for (int q = 0; q <= kPoints; q++) {
    dx[q] = xa + (xb - xa) * q / kPoints;
    double v = chisqdensity(dx[q], df) * dscale;
    dy[q] = v;
    // A density that is not finite must not set the scale: with one degree of freedom the
    // chi-square density grows without bound towards 0.
    if (std::isfinite(v)) dmax = std::max(dmax, v);
  }
  // Leaves 5% of room above the highest bar or curve point. A highest value of 600 gives 630, a
  // step of 200 and an axis up to 800; the plot is 228 high, so a table is 0.285 pixels.
  double ytopv = std::max(static_cast<double>(ymax), dmax) * 1.05;
  double ystep = roundstep(ytopv / 5);
  double ytop = std::ceil(ytopv / ystep - 1e-9) * ystep;
  if (ytop <= 0) ytop = 1;
  double ys = (H - mt - mb) / ytop;
  double base = H - mb;
  auto Y = [&](double v) { return base - v * ys; };

  *o += "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"nullchart\" "
        "role=\"img\" aria-labelledby=\"null-t null-d\"";
  addf(o, " width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\"", W, H,
       W, H);
  // The figures needed to turn the drawn bars back into counts and statistics. data-last is one
  // past the last bin shown.
  addf(o, " data-lo=\"%.17g\" data-width=\"%.17g\" data-first=\"%d\" "
          "data-last=\"%d\" data-left=\"%.17g\" data-xscale=\"%.17g\" "
          "data-base=\"%.17g\" data-yscale=\"%.17g\" data-under=\"%llu\" "
          "data-over=\"%llu\" data-total=\"%llu\"",
       h.lo, h.width, a, b, pl, xs, base, ys,
       static_cast<unsigned long long>(h.under),
       static_cast<unsigned long long>(h.over),
       static_cast<unsigned long long>(total));
  *o += " data-counts=\"";
  // Lists every bin, those outside the shown range included, so an entry's place in the list is
  // its bin number.
  for (int k = 0; k < kHistBins; k++) {
    addf(o, k ? " %llu" : "%llu", static_cast<unsigned long long>(h.count[k]));
  }
  *o += "\">\n<title id=\"null-t\">The null distribution of the chi-square "
        "statistic</title>\n<desc id=\"null-d\">";
  {
    std::string d = "Histogram of the chi-square statistics of " +
                    std::to_string(total) +
                    " random tables with the observed totals, in bins of " +
                    ticktext(h.width) + ". The observed statistic, " +
                    gtext(x2, "%.2f") + ", is a vertical line";
    d += x2in ? "; the bars at or beyond it are shaded"
              : ", beyond the right end of the bins";
    d += ". The curve is the chi-square density with " + gtext(df, "%.0f") +
         " degrees of freedom, scaled to the count of tables.";
    *o += htmlescape(d);
  }
  *o += "</desc>\n";
  // Grid and axes.
  *o += "<g stroke=\"#e3e3e3\" fill=\"none\">";
  for (double v = ystep; v <= ytop * (1 + 1e-9); v += ystep) {
    addf(o, "<path d=\"M%.1f %.2fH%.1f\"/>", ml, Y(v), W - mr);
  }
  *o += "</g>\n<g font-size=\"10\" text-anchor=\"end\">";
  for (double v = 0; v <= ytop * (1 + 1e-9); v += ystep) {
    addf(o, "<text x=\"%.1f\" y=\"%.2f\">%s</text>", ml - 4, Y(v) + 3.5,
         ticktext(v).c_str());
  }
  addf(o, "<text x=\"14\" y=\"%.1f\" transform=\"rotate(-90 14 %.1f)\" "
          "text-anchor=\"middle\">random tables</text>",
       (mt + base) / 2, (mt + base) / 2);
  *o += "</g>\n<g font-size=\"10\" text-anchor=\"middle\">";
  double xstep = roundstep((xb - xa) / 7);
  // The first tick is the first multiple of the step at or right of the left edge: with an edge at
  // 37 and a step of 20, the ticks start at 40.
  for (double v = std::ceil(xa / xstep - 1e-9) * xstep; v <= xb + 1e-9;
       v += xstep) {
    addf(o, "<path stroke=\"#999\" d=\"M%.2f %.1fv4\"/><text x=\"%.2f\" "
            "y=\"%.1f\">%s</text>",
         X(v), base, X(v), base + 15, ticktext(v).c_str());
  }
  addf(o, "<text x=\"%.1f\" y=\"%.1f\">chi-square statistic</text>",
       (pl + pr) / 2, H - 8);
  *o += "</g>\n";
  // Bars: below the observed statistic plain, at or beyond it shaded; the
  // bin that holds it is split there.
  std::string plain, shaded;
  for (int k = a; k < b; k++) {
    double e0 = histedge(h, k), e1 = histedge(h, k + 1);
    double hh = static_cast<double>(h.count[k]) * ys;
    // A bin is shaded as a whole when its lower edge is at or past the observed statistic.
    std::string* to = x2in && e0 >= x2 ? &shaded : &plain;
    addf(to, "M%.2f %.1fv%.3fH%.2fv%.3fz", X(e0), base, -hh, X(e1), hh);
    // The bin that holds the statistic was just drawn plain over its full width; this lays a
    // shaded piece from the statistic to the right edge on top of it, as the shaded path is
    // written second. The piece keeps the bin's full height: it marks a place and does not say how
    // many of the bin's tables lie beyond. A statistic exactly on the lower edge needs no split,
    // since the whole bin is already shaded.
    if (x2in && k == x2bin && x2 > e0) {
      addf(&shaded, "M%.2f %.1fv%.3fH%.2fv%.3fz", X(x2), base, -hh, X(e1), hh);
    }
  }
  *o += "<g class=\"hist\"><path fill=\"#9aa7b5\" d=\"" + plain +
        "\"/><path fill=\"#d9534f\" fill-opacity=\"0.8\" d=\"" + shaded +
        "\"/></g>\n";
  if (under) {
    // This bar stands left of the x scale, in the gap set aside for it, and has a fixed width of
    // 14; its height alone carries meaning.
    double hh = static_cast<double>(h.under) * ys;
    addf(o, "<path class=\"under\" fill=\"#9aa7b5\" d=\"M%.1f %.1fv%.3fh14v%.3fz\"/>"
            "<text x=\"%.1f\" y=\"%.1f\" font-size=\"9\" text-anchor=\"middle\">"
            "&lt;%s</text>\n",
         ml + 4, base, -hh, hh, ml + 11, base + 26, ticktext(h.lo).c_str());
  }
  if (over) {
    double hh = static_cast<double>(h.over) * ys;
    const char* fill = x2in || !(x2 < histedge(h, kHistBins)) ? "#d9534f"
                                                              : "#9aa7b5";
    addf(o, "<path class=\"over\" fill=\"%s\" d=\"M%.1f %.1fv%.3fh14v%.3fz\"/>"
            "<text x=\"%.1f\" y=\"%.1f\" font-size=\"9\" text-anchor=\"middle\">"
            "\u2265%s</text>\n",
         fill, W - mr - 18, base, -hh, hh, W - mr - 11, base + 26,
         ticktext(histedge(h, kHistBins)).c_str());
  }
  addf(o, "<path stroke=\"#444\" d=\"M%.1f %.1fH%.1f\"/>\n", ml, base, W - mr);
  // The density.
  *o += "<path class=\"density\" fill=\"none\" stroke=\"#222\" "
        "stroke-width=\"1.5\" d=\"";
  // False while the next point must start a new piece with "M". After a point that is not finite
  // the curve is broken, not joined across the gap.
  bool pen = false;
  for (int q = 0; q <= kPoints; q++) {
    if (!std::isfinite(dy[q])) {
      pen = false;
      continue;
    }
    // Smaller y is higher, so taking the larger of the two holds the curve at or below the top
    // margin.
    double yv = std::max(static_cast<double>(mt), Y(dy[q]));
    addf(o, "%s%.2f %.2f", pen ? "L" : "M", X(dx[q]), yv);
    pen = true;
  }
  *o += "\"/>\n";
  // The observed statistic.
  std::string label = "observed " + gtext(x2, "%.2f");
  if (x2in) {
    double xv = X(x2);
    // Puts the label on the side with more room: to the left of the line when it stands in the
    // right half of the plot.
    bool left = xv > (pl + pr) / 2;
    addf(o, "<path class=\"observed\" stroke=\"#a01010\" stroke-width=\"2\" "
            "d=\"M%.2f %.1fV%.1f\"/><text x=\"%.2f\" y=\"%.1f\" "
            "font-size=\"11\" text-anchor=\"%s\" style=\"fill:#a01010\">%s"
            "</text>\n",
         xv, base, mt - 6, xv + (left ? -4 : 4), mt + 4,
         left ? "end" : "start", label.c_str());
  } else {
    addf(o, "<text class=\"observed\" x=\"%.1f\" y=\"%.1f\" font-size=\"11\" "
            "text-anchor=\"end\" style=\"fill:#a01010\">%s \u2192</text>\n",
         W - mr, mt - 10 + 4, label.c_str());
  }
  *o += "</svg>\n";
  *o += "<p class=\"note\">Bars: the random tables' statistics (" +
        std::to_string(total) + " tables";
  if (under || over) {
    *o += "; " + std::to_string(h.under + h.over) +
          " beyond the bins at the ends";
  }
  *o += "). Red: the tables whose statistic is at least the observed " +
        gtext(x2, "%.2f") + " (" + gtext(in.count, "%.0f") + " of " +
        std::to_string(in.iterations) +
        ", the p value). Line: the chi-square density with " +
        gtext(df, "%.0f") +
        " degrees of freedom, which the random tables follow when every "
        "category holds many mutants.</p>\n</section>\n";
}

// Rows keep the file's order, unlike the chart's columns. The sort script finds the table by its
// id and compares cells by column number, so headings and cells must be added in the same order.
// It sorts a column as text when the heading's class holds the letter l and as numbers otherwise,
// where the dashes of missing values stay at the end in both directions.
void tablesection(std::string* o, const reportinput& in, const layout& L) {
  *o += "<section id=\"table\"><h2>Per category</h2>\n";
  bool two = L.k == 2;
  *o += "<div class=\"tablewrap\"><table id=\"cats\"><caption>One row per "
        "category in the file's order (a click on a heading sorts by it). "
        "Residual: the adjusted standardized residual";
  *o += two ? " of the first spectrum (the second's is its negative)" : "";
  *o += "; exact p: Fisher's exact test of the category against all others; "
        "Holm and BH: its Holm and Benjamini-Hochberg adjustments; max-T: "
        "the Monte Carlo family-wise adjusted p value, with its 95% limits."
        "</caption>\n<thead><tr><th scope=\"col\">#<th scope=\"col\" "
        "class=\"l\">Category";
  for (size_t j = 0; j < L.k; j++) {
    *o += "<th scope=\"col\">" + htmlescape(spectrumname(in, j));
  }
  for (size_t j = 0; j < L.k; j++) {
    *o += "<th scope=\"col\">Expected " + htmlescape(spectrumname(in, j));
  }
  *o += "<th scope=\"col\">Contribution";
  // One residual column for two spectra, else one for each. The rows below make the same choice,
  // and must, or the cells would slip out from under their headings.
  if (two) {
    *o += "<th scope=\"col\">Residual";
  } else {
    for (size_t j = 0; j < L.k; j++) {
      *o += "<th scope=\"col\">Residual " + htmlescape(spectrumname(in, j));
    }
  }
  *o += "<th scope=\"col\">Exact p<th scope=\"col\">Holm<th scope=\"col\">BH"
        "<th scope=\"col\">max-T p<th scope=\"col\" class=\"l\">max-T limits"
        "</tr></thead>\n<tbody>\n";
  for (size_t i = 0; i < L.n; i++) {
    const reportcategory& c = in.categories[i];
    *o += marked(c) ? "<tr class=\"sig\"><td>" : "<tr><td>";
    *o += itext(static_cast<int64_t>(i + 1));
    *o += "<td class=\"l\">" + htmlescape(c.label);
    for (size_t j = 0; j < L.k; j++) {
      *o += "<td>";
      *o += j < c.counts.size() ? itext(c.counts[j]) : kDash;
    }
    // A category with too few values passes NAN, which gtext prints as a dash, so the row still
    // has all its cells.
    for (size_t j = 0; j < L.k; j++) {
      *o += "<td>" + gtext(j < c.expected.size() ? c.expected[j] : NAN,
                           "%.2f");
    }
    *o += "<td>" + gtext(c.contribution, "%.3f");
    for (size_t j = 0; j < (two ? 1 : L.k); j++) {
      *o += "<td>" + gtext(j < c.residual.size() ? c.residual[j] : NAN,
                           "%.2f");
    }
    *o += "<td>" + ptext(c.p_exact) + "<td>" + ptext(c.p_holm) + "<td>" +
          ptext(c.p_bh) + "<td>" + ptext(c.p_maxt) + "<td class=\"l\">";
    // One missing limit is enough for a dash, as half an interval would say nothing.
    if (std::isnan(c.p_maxt_lower) || std::isnan(c.p_maxt_upper)) {
      *o += kDash;
    } else {
      *o += ptext(c.p_maxt_lower) + " to " + ptext(c.p_maxt_upper);
    }
    *o += "\n";
  }
  *o += "</tbody></table></div>\n</section>\n";
}

}  // namespace

// Makes text fit for element content and for quoted attribute values, since both kinds of quote
// are replaced. Whatever bytes come in, valid UTF-8 goes out. It is to be applied once: a second
// pass would turn "&lt;" into "&amp;lt;".
std::string htmlescape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    // Each continue goes on with the for loop, not the switch, so a replaced character skips
    // everything below.
    switch (c) {
      case '&': out += "&amp;"; i++; continue;
      case '<': out += "&lt;"; i++; continue;
      case '>': out += "&gt;"; i++; continue;
      case '"': out += "&quot;"; i++; continue;
      case '\'': out += "&#39;"; i++; continue;
      default: break;
    }
    // Tabs and line breaks are among these, so a name cannot break a line in the page. A newline
    // becomes U+240A, written as the three bytes E2 90 8A.
    if (c < 0x20 || c == 0x7F) {
      // The control's picture: U+2400 + c, U+2421 for DEL.
      uint32_t cp = c == 0x7F ? 0x2421 : 0x2400 + c;
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
      i++;
      continue;
    }
    uint32_t cp = 0;
    // i is below n here, so utf8at gets the one byte or more that it needs.
    int len = utf8at(s + i, n - i, &cp);
    if (len == 0 || unfit(cp)) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // A broken sequence is left one byte at a time, so that a good character right after it is
      // kept: E2 41 gives U+FFFD and then "A". A whole but unfit character is skipped in full.
      i += len == 0 ? 1 : static_cast<size_t>(len);
      continue;
    }
    out.append(text, i, static_cast<size_t>(len));
    i += static_cast<size_t>(len);
  }
  return out;
}

// Ranks a label such as "A[C>T]G" from 0 to 95: class first, then the base before, then the base
// after. This one is 2 * 16 + 0 * 4 + 2 = 34, and "T[T>G]T" is the last with 80 + 12 + 3 = 95.
// Other labels give -1, which makes plan give up the grouping.
int contextrank(const std::string& label) {
  // The length is tested first, so that the fixed positions read after it exist.
  if (label.size() != 7 || label[1] != '[' || label[3] != '>' ||
      label[5] != ']')
    return -1;
  int five = baseindex(label[0]), three = baseindex(label[6]);
  if (five < 0 || three < 0) return -1;
  for (int k = 0; k < 6; k++) {
    if (label[2] == kClasses[k][0] && label[4] == kClasses[k][2]) {
      return k * 16 + five * 4 + three;
    }
  }
  return -1;
}

// Returns the finished page and touches no file. The layout is made before the sections because
// the chart and the table both read it.
std::string reportpage(const reportinput& in) {
  layout L = plan(in);
  std::string o;
  // A guess at the size that saves some copying; a longer page still grows as needed.
  o.reserve(4096 + L.n * 400);
  o += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
       "'none'; style-src 'unsafe-inline'; img-src data:; script-src '";
  o += kSortHash;
  o += "'\">\n<meta name=\"viewport\" content=\"width=device-width, "
       "initial-scale=1\">\n<meta name=\"generator\" content=\"" +
       htmlescape(in.version) + "\">\n<title>Spectra compared: " +
       htmlescape(in.file) + "</title>\n<style>";
  o += kStyle;
  o += "</style>\n</head>\n<body>\n";
  header(&o, in);
  resultsection(&o, in);
  spectrasection(&o, in, L);
  nullsection(&o, in);
  tablesection(&o, in, L);
  o += "<script>";
  // Nothing may be added between the tags and the script, not even a line break: the browser
  // hashes the element's exact text and compares it with kSortHash.
  o += kSortScript;
  o += "</script>\n</body></html>\n";
  return o;
}

// The page is complete in memory before the platform is asked to put it at path. On failure the
// result is false and the platform's reason goes to *why, which may be null when the caller does
// not want it.
bool writereport(const char* path, const reportinput& in, std::string* why) {
  std::string page = reportpage(in);
  if (plat()->filereplace(path, page.data(), page.size())) return true;
  if (why != nullptr) *why = plat()->filereason();
  return false;
}
