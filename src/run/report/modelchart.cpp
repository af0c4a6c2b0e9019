// The report's section for the Dirichlet-multinomial model (--model dm):
// what it assumes and its test in words, each group's precision,
// overdispersion and C(alpha) test of the multinomial; then a panel a
// group of its mean spectrum as the model fits it (a mean per group) as
// bars, with a thin line a sample at that sample's own share over them, so
// that the samples are seen around the mean the model gives them; then
// the categories its max-T marks.
#include <cmath>
#include <string>
#include <vector>

#include "run/report/parts.h"

namespace reportimpl {
namespace {

void modelwords(std::string* o, const reportinput& in) {
  const reportmodel& M = in.groups.model;
  *o +=
      "<p class=\"verdict\" id=\"modeltest\">By the Dirichlet-multinomial "
      "model, p = " +
      ptext(M.p) + "</p>\n<p>";
  *o +=
      "It assumes each sample's counts are Dirichlet-multinomial around its "
      "group's mean spectrum, varying more than independent mutations would "
      "by the group's overdispersion rho; the null gives all groups one mean "
      "spectrum. The likelihood-ratio statistic " +
      gtext(M.lrt, "%.4g") + " (df " + itext(M.df) + "): ";
  if (M.bootstrap > 0) {
    *o += std::to_string(M.count) + " of " + std::to_string(M.bootstrap) +
          " tables drawn under the null reach it, (count + 1) / (tables + 1) "
          "= " +
          ptext(M.p) + ", 95% exact limits " + ptext(M.cplower) + " to " +
          ptext(M.cpupper) + ".";
  } else {
    *o += "no bootstrap table was drawn.";
  }
  *o += " The chi-square approximation, unreliable with few samples, gives " +
        ptext(M.pchisq) + ".";
  if (!M.converged) *o += " <strong>A fit did not converge.</strong>";
  *o += "</p>\n<ul id=\"modelgroups\">";
  for (size_t g = 0; g < M.theta.size() && g < in.totals.size(); g++) {
    double t = M.theta[g];
    *o += "<li>" + htmlescape(spectrumname(in, g)) + ": theta = " +
          (std::isinf(t) ? std::string("&infin; (the multinomial)")
                         : gtext(t, "%.4g")) +
          ", rho = " + gtext(std::isinf(t) ? 0 : 1 / (1 + t), "%.4g");
    if (g < M.calphap.size()) {
      *o += "; the C(alpha) test of the multinomial p = " + ptext(M.calphap[g]);
    }
  }
  *o += "</ul>\n";
}

// The categories whose max-T p value by the model is at most 0.05.
void modelmarked(std::string* o, const reportinput& in) {
  const reportmodel& M = in.groups.model;
  std::string list;
  size_t n = 0;
  for (size_t i = 0; i < M.pmaxt.size() && i < in.categories.size(); i++) {
    if (!(M.pmaxt[i] <= 0.05)) continue;
    list += (n++ ? ", " : "") + htmlescape(in.categories[i].label) + " (" +
            ptext(M.pmaxt[i]) + ")";
  }
  *o += "<p id=\"modelmarked\">";
  *o += n > 0 ? "Categories whose share differs between the groups by the "
                "model (max-T p &le; 0.05 from the bootstrap tables): " +
                    list + "."
              : std::string(
                    "No category's share differs between the groups "
                    "by the model (max-T p &le; 0.05).");
  *o += "</p>\n";
}

}  // namespace

void modelsection(std::string* o, const reportinput& in, const layout& L) {
  const reportmodel& M = in.groups.model;
  if (!in.groups.grouped || !M.modeled || M.mean.size() != in.totals.size())
    return;
  *o +=
      "<section id=\"model\" style=\"overflow-wrap:anywhere\"><h2>A model "
      "for few samples</h2>\n";
  modelwords(o, in);
  const panelnames names = {"modelchart",
                            "Each group's mean spectrum as the model fits "
                            "it, a line a sample over it",
                            "modelbars", "modellines"};
  sharepanels(o, in, L, M.mean, names);
  *o +=
      "<p class=\"note\">Bars: each group's mean spectrum as the "
      "Dirichlet-multinomial fits it, a mean per group. Lines: each "
      "sample's own share; the model takes their spread around the bars "
      "as its overdispersion.</p>\n";
  modelmarked(o, in);
  *o += "</section>\n";
}

}  // namespace reportimpl
