// The report's page as a whole (see htmlreport.h): the head with its
// content security policy and style, the header with what repeats the
// run, the result in words, then the sections the report_* files write
// (the spectra, the null distribution, the table) and the sort script;
// and its writing through the platform's filereplace(). What the files
// share is in report_parts.h.
#include "run/report/htmlreport.h"

#include <string>

#include "platform/platform.h"
#include "run/report/parts.h"
#include "stats/montecarlo/binomci.h"

namespace reportimpl {
namespace {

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
    "svg{display:block}svg.fit,#nullchart{max-width:100%;height:auto}"
    "svg text{font-family:system-ui,-apple-system,'Segoe UI',Roboto,"
    "Helvetica,Arial,sans-serif;fill:#333}"
    ".legend span{display:inline-block;margin-right:1.2em;max-width:100%;"
    "overflow-wrap:anywhere}"
    ".key{display:inline-block;width:.9em;height:.9em;margin-right:.3em;"
    "vertical-align:-.1em;border:1px solid #0003}"
    ".note{color:#555;font-size:.92em;overflow-wrap:anywhere}"
    ".tablewrap{max-height:80vh;overflow:auto;border:1px solid #eee}"
    "table{border-collapse:collapse;font-size:13px;"
    "font-variant-numeric:tabular-nums}"
    "caption{text-align:left;padding:.3em;color:#555}"
    "th,td{padding:.12em .55em;border-bottom:1px solid #eee;"
    "text-align:right;white-space:nowrap}"
    "th{position:sticky;top:0;background:#f3f3f3;cursor:pointer;"
    "vertical-align:bottom;white-space:normal;overflow-wrap:break-word}"
    "#cats td:nth-child(2){white-space:normal;overflow-wrap:anywhere;"
    "min-width:8em;text-align:left}"
    "th[aria-sort=ascending]::after{content:' \\25B2'}"
    "th[aria-sort=descending]::after{content:' \\25BC'}"
    ".l{text-align:left}"
    "tr.sig td{background:#fff1c2}"
    "@media print{body{max-width:none;font-size:10pt;padding:0}"
    ".scroll,.tablewrap{overflow:visible;max-height:none;border:0}"
    "svg{max-width:100%;height:auto}th{position:static}"
    "tr{break-inside:avoid}h2{break-after:avoid}"
    "tr.sig td{background:none;font-weight:600}}";

// What the file holds and what repeats the run.
void header(std::string* o, const reportinput& in) {
  *o +=
      "<header><h1>Comparison of mutational spectra</h1>\n<dl class=\"meta\">";
  *o += "<dt>File<dd>" + htmlescape(in.file);
  *o += "<dt>Spectra<dd>";
  for (size_t j = 0; j < in.totals.size(); j++) {
    *o += (j ? "; " : "") + htmlescape(spectrumname(in, j)) + ": " +
          itext(in.totals[j]) + (in.totals[j] == 1 ? " mutant" : " mutants");
  }
  *o += "<dt>Categories<dd>" + std::to_string(in.categories.size());
  if (!in.kind.empty()) *o += " (" + htmlescape(in.kind) + ")";
  if (!in.leftout.empty()) {
    *o += "; " + std::to_string(in.leftout.size()) +
          " left out with no mutants (named under the table)";
  }
  if (in.groups.grouped) {
    const reportgroups& G = in.groups;
    *o += "<dt>Design<dd>" + std::to_string(in.totals.size()) + " groups, " +
          std::to_string(G.samples.size()) + " samples as the units";
    if (G.strata > 0) *o += ", " + std::to_string(G.strata) + " strata";
    *o += "<dt>Group test<dd>p = " + ptext(G.p) +
          (G.exact
               ? ", exact (" + std::to_string(G.iterations) + " reassignments)"
               : ", Monte Carlo (" + std::to_string(G.iterations) +
                     " random reassignments)") +
          "; the smallest p the design can give " + ptext(G.smallestp);
  }
  *o += "<dt>Date<dd>" + htmlescape(in.date);
  *o += "<dt>Program<dd>" + htmlescape(in.version);
  *o += "<dt>Seed<dd>" + std::to_string(in.seed);
  *o += "<dt>Iterations<dd>" + std::to_string(in.iterations);
  if (!in.command.empty()) {
    *o += "<dt>Command<dd><code>" + htmlescape(in.command) + "</code>";
  }
  *o += "</dl></header>\n";
}

// The upper 95% limit of p when no random table reached the observed
// statistic: the exact binomial limit the text output gives, from the same
// count and iterations, in the same three digits.
double nonebound(const reportinput& in) {
  double lo, hi;
  clopperpearson(0, in.iterations, 0.95, &lo, &hi);
  return hi;
}

// The p value and its limits, the exact p value when asked for, and what
// they mean at 0.05. The headline says what the text output says: no p
// with no iteration; with no table at least as extreme, the bound p lies
// below; at p of 1 no limits (the text gives none at 0 or 1); else p and
// its limits.
void resultsection(std::string* o, const reportinput& in) {
  *o +=
      "<section id=\"result\"><h2>Result</h2>\n<p class=\"verdict\" "
      "id=\"pvalue\">";
  bool ran = in.iterations > 0;
  bool none = ran && in.count == 0;
  if (!ran) {
    *o += "p not estimated: no iteration was run</p>\n";
  } else if (none) {
    *o += "p below " + fmt("%.3g", nonebound(in)) + " (95% confidence)</p>\n";
  } else if (in.p == 1) {
    *o += "p = 1</p>\n";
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
          gtext(in.count, "%.0f") + " had a statistic at least as large.";
  }
  if (none) {
    *o += " No random table reached the observed statistic: p is below " +
          fmt("%.3g", nonebound(in)) + " with 95% confidence.";
  }
  *o += "</p>\n";
  if (in.exact == kExactValue) {
    *o += "<p id=\"exact\">Exact p = " + ptext(in.exact_p) + "</p>\n";
  } else if (in.exact == kExactBounds) {
    *o += "<p id=\"exact\">The exact p value lies between " +
          ptext(in.exact_lower) + " and " + ptext(in.exact_upper) + "</p>\n";
  } else if (in.exact == kExactUnavailable) {
    *o +=
        "<p id=\"exact\">The exact p value was asked for but could not be "
        "computed for this table.</p>\n";
  }
  if (ran) {
    // With no table as extreme, what is known is the bound: below 0.05
    // only when enough tables were drawn.
    double lower = none ? 0 : in.lower;
    double upper = none ? nonebound(in) : in.upper;
    double p = none ? 0 : in.p;
    *o += "<p>";
    if (none && upper > 0.05) {
      *o += "No random table was as extreme, but with " +
            std::to_string(in.iterations) +
            " iterations p may still lie above 0.05: run more iterations "
            "before you decide.";
    } else {
      *o += p <= 0.05 ? "A p value of 0.05 or less: the spectra differ "
                        "significantly."
                      : "A p value above 0.05: no significant difference "
                        "between the spectra.";
      if (lower < 0.05 && upper > 0.05) {
        *o +=
            " The 95% limits lie on both sides of 0.05: run more "
            "iterations before you decide.";
      }
    }
    *o += "</p>\n";
  }
  *o += "</section>\n";
}

}  // namespace
}  // namespace reportimpl

namespace reportimpl {

void pageopen(std::string* o, const std::string& version,
              const std::string& title, const char* scripthash) {
  *o +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
      "'none'; style-src 'unsafe-inline'; img-src data:; script-src ";
  *o += scripthash != nullptr ? "'" + std::string(scripthash) + "'" : "'none'";
  *o +=
      "\">\n<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n<meta name=\"generator\" content=\"" +
      htmlescape(version) + "\">\n<title>" + title + "</title>\n<style>";
  *o += kStyle;
  *o += "</style>\n</head>\n<body>\n";
}

uint64_t pageunits(const reportinput& in) {
  return 3 * static_cast<uint64_t>(in.categories.size()) *
         static_cast<uint64_t>(in.totals.size());
}

void worked(pagework* w, uint64_t units) {
  if (w == nullptr) return;
  w->done += units;
  if (w->tick != nullptr) {
    w->tick(w->ctx, w->all > 0 ? static_cast<double>(w->done) /
                                     static_cast<double>(w->all)
                               : 1);
  }
}

namespace {

std::string makepage(const reportinput& in, pagework* w) {
  layout L = plan(in);
  std::string o;
  o.reserve(4096 + L.n * 400);
  pageopen(&o, in.version, "Spectra compared: " + htmlescape(in.file),
           kSortHash);
  header(&o, in);
  resultsection(&o, in);
  groupsection(&o, in, L);
  modelsection(&o, in, L);
  spectrasection(&o, in, L, w);
  nullsection(&o, in);
  tablesection(&o, in, L, w);
  o += "<script>";
  o += kSortScript;
  o += "</script>\n</body></html>\n";
  return o;
}

}  // namespace
}  // namespace reportimpl

std::string reportpage(const reportinput& in, reportwork onwork, void* ctx) {
  using namespace reportimpl;
  if (onwork == nullptr) return makepage(in, nullptr);
  pagework w = {onwork, ctx, pageunits(in), 0};
  return makepage(in, &w);
}
