#include "run/output/modelout.h"

#include <cmath>
#include <string>

#include "core/text.h"
#include "platform/platform.h"
#include "run/output/json.h"
#include "run/output/result.h"

namespace {

// 1 / (1 + theta): 0 at the multinomial limit.
double rhoof(double theta) { return std::isinf(theta) ? 0 : 1 / (1 + theta); }

}  // namespace

void textmodel(const result& res) {
  const dmtest& m = res.model;
  con_printf(
      "\nA model for few samples: the Dirichlet-multinomial. It assumes each "
      "sample's counts are DM(n, theta_g p_g): drawn around its group's mean "
      "spectrum p_g, varying more than independent mutations would by the "
      "overdispersion rho_g = 1 / (1 + theta_g) (the heterogeneity lines' "
      "rho, there by moments); the null gives all groups one mean spectrum, "
      "each keeping its own theta.\n");
  for (size_t g = 0; g < res.spectra.size() && g < m.alt.theta.size(); g++) {
    double t = m.alt.theta[g];
    con_printf("  %s: theta = %.6g, rho = %.6g%s\n",
               printable(res.spectra[g]).c_str(), t, rhoof(t),
               std::isinf(t) ? " (the multinomial: no overdispersion)" : "");
  }
  con_printf(
      "  Log-likelihood over %ld categories: one mean spectrum %.10g (%s), "
      "a mean per group %.10g (%s)\n",
      static_cast<long>(m.null.categories), m.null.loglik,
      m.null.converged ? "converged" : "NOT converged", m.alt.loglik,
      m.alt.converged ? "converged" : "NOT converged");
  con_printf("  Likelihood-ratio statistic: %.6g, df = %lld\n", m.lrt,
             static_cast<long long>(m.df));
  if (m.bootstrap > 0) {
    con_printf(
        "  Parametric bootstrap: %llu of %llu tables drawn under the null "
        "(its mean shrunk toward the uniform by %.4g) reach it; (count + 1) / "
        "(tables + 1) = %.6g, 95%% exact limits %.6g - %.6g\n",
        static_cast<unsigned long long>(m.count),
        static_cast<unsigned long long>(m.bootstrap), m.shrink, m.pplusone,
        m.cplower, m.cpupper);
  } else {
    con_printf("  Parametric bootstrap: not run, no iteration was asked.\n");
  }
  if (m.unsettled > 0) {
    con_printf("  %llu of the bootstrap tables' fits did not converge.\n",
               static_cast<unsigned long long>(m.unsettled));
  }
  con_printf(
      "  Chi-square approximation (df %lld; an approximation only, "
      "unreliable with few samples): p = %.6g\n",
      static_cast<long long>(m.df), m.pchisq);
}

std::string jsonmodel(const result& res) {
  const dmtest& m = res.model;
  std::string groups = "[";
  for (size_t g = 0; g < res.spectra.size() && g < m.alt.theta.size(); g++) {
    double t = m.alt.theta[g];
    groups += (g ? ", " : "") + std::string("{\"name\": ") +
              jsonstring(res.spectra[g].c_str()) +
              ", \"theta\": " + jsonnumber(t) +
              ", \"multinomial\": " + (std::isinf(t) ? "true" : "false") +
              ", \"rho\": " + jsonnumber(rhoof(t)) +
              ", \"converged\": " + (m.alt.converged ? "true" : "false") + "}";
  }
  groups += "]";
  bool drawn = m.bootstrap > 0;
  return ", \"model\": {\"family\": \"dirichlet_multinomial\", \"groups\": " +
         groups + ", \"categories\": " + std::to_string(m.null.categories) +
         ", \"loglik_null\": " + jsonnumber(m.null.loglik) +
         ", \"null_converged\": " + (m.null.converged ? "true" : "false") +
         ", \"loglik_alt\": " + jsonnumber(m.alt.loglik) +
         ", \"lrt\": " + jsonnumber(m.lrt) +
         ", \"df\": " + std::to_string(m.df) +
         ", \"count\": " + std::to_string(m.count) +
         ", \"p_value\": " + jsonnumber(m.p) +
         ", \"p_value_plus_one\": " + jsonnumber(m.pplusone) +
         ", \"exact_limits\": " +
         (drawn
              ? "[" + jsonnumber(m.cplower) + ", " + jsonnumber(m.cpupper) + "]"
              : std::string("null")) +
         ", \"bootstrap\": " + std::to_string(m.bootstrap) +
         ", \"shrink\": " + jsonnumber(m.shrink) +
         ", \"unconverged_tables\": " + std::to_string(m.unsettled) +
         ", \"p_chisq_approx\": " + jsonnumber(m.pchisq) + "}";
}
