/*
 * Formats the fitted Dirichlet-multinomial in res.model, as console text through textmodel() or as
 * a JSON member through jsonmodel(). The fit is ready before either runs; what is derived here is
 * rho from theta and, in the text, the order of the categories. Model arrays are matched by index
 * with the result's own spectra, spreads and categories, so the loops over groups and categories
 * stop at the shorter of the two.
 */
#include "run/output/modelout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/platform.h"
#include "run/output/json.h"
#include "run/output/result.h"

namespace {

// 1 / (1 + theta): 0 at the multinomial limit.
double rhoof(double theta) { return std::isinf(theta) ? 0 : 1 / (1 + theta); }

// A number as the text table shows it, "-" for none.
std::string shown(const char* form, double v) {
  // Only a value that is not a number becomes a dash; an infinite one goes on to the format. The
  // format must take exactly one double, and output beyond 47 characters is cut.
  if (std::isnan(v)) return "-";
  char buf[48];
  std::snprintf(buf, sizeof buf, form, v);
  return buf;
}

// The categories by the model, largest statistic first: each group's
// fitted share, the z (the first group's against the second for two
// groups, each group's against the others for more) and the max-T p value.
void textmodelcategories(const result& res) {
  const std::vector<dmcategory>& cats = res.model.cats;
  size_t n = std::min(cats.size(), res.cats.size());
  // For two groups a single z compares them, so one column is enough; three groups get z1, z2 and
  // z3.
  size_t G = res.spectra.size(), nz = G == 2 ? 1 : G;
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; i++) order[i] = i;
  // A missing statistic gets -1, which puts it after those of 0 or more. Comparing the raw values
  // would break the sort, because a number that is not one has no consistent order against the
  // others.
  auto key = [&](size_t i) {
    return std::isnan(cats[i].stat) ? -1.0 : cats[i].stat;
  };
  // Stability keeps categories with equal statistics in the table's order, so the same result
  // prints the same way each time.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return key(a) > key(b); });
  // The condition covers both tests before the question mark: 35 categories show 20 rows, or 35
  // when all are asked for, and 12 show 12.
  size_t show = res.allcategories || n <= 20 ? n : 20;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> head = {"category"};
  for (size_t g = 0; g < G; g++) head.push_back("p" + std::to_string(g + 1));
  for (size_t g = 0; g < nz; g++)
    head.push_back(nz == 1 ? "z" : "z" + std::to_string(g + 1));
  head.push_back("max-T p");
  rows.push_back(head);
  for (size_t k = 0; k < show; k++) {
    const dmcategory& c = cats[order[k]];
    std::vector<std::string> row = {printable(res.cats[order[k]].label)};
    // A category with fewer shares or z values than expected is filled with dashes, so each row
    // has as many cells as the heading. With three groups that is 1 + 3 + 3 + 1 = 8, and the width
    // loop below relies on it when it indexes by column.
    for (size_t g = 0; g < G; g++)
      row.push_back(g < c.share.size() ? shown("%.2f%%", 100 * c.share[g])
                                       : "-");
    for (size_t g = 0; g < nz; g++)
      row.push_back(g < c.z.size() ? shown("%+.2f", c.z[g]) : "-");
    row.push_back(shown("%.3g", c.p));
    rows.push_back(row);
  }
  // The heading row is measured too, so a width is never below the size of a cell in its column.
  // The padding below is an unsigned difference and would wrap to a huge count otherwise.
  std::vector<size_t> width(head.size(), 0);
  for (const auto& row : rows)
    for (size_t j = 0; j < row.size(); j++)
      width[j] = std::max(width[j], row[j].size());
  con_printf("  Categories by the model, largest z first (%lu of %lu%s):\n",
             static_cast<unsigned long>(show), static_cast<unsigned long>(n),
             show < n ? "; --categories=all shows every one" : "");
  for (const auto& row : rows) {
    std::string line = "   ";
    for (size_t j = 0; j < row.size(); j++) {
      std::string pad(width[j] - row[j].size(), ' ');
      // Labels are padded on the right and figures on the left, which lines the figures up at
      // their last character.
      line += "  " + (j == 0 ? row[j] + pad : pad + row[j]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    con_printf("%s\n", line.c_str());
  }
  std::string names;
  // The headings carry only p1, p2 and so on to keep the columns narrow; this list ties them to
  // the group names in the text below the table.
  for (size_t g = 0; g < G; g++)
    names += (g ? ", p" : "p") + std::to_string(g + 1) + " = " +
             printable(res.spectra[g]);
  con_printf(
      "  Columns: each group's mean share under the fit of a mean per group "
      "(%s), the Wald z of %s (the variance of a share "
      "p (1 - p) / m, m a group's mutants each weighed by 1 / (1 + (n - 1) "
      "rho)), and its max-T p value from the bootstrap tables, (count + 1) "
      "/ (tables + 1), family-wise over all %lu categories.\n",
      names.c_str(),
      G == 2 ? "the first group's share against the second's"
             : "each group's share against the others' pooled",
      static_cast<unsigned long>(n));
}

// The categories' member of the model's object.
std::string jsonmodelcategories(const result& res) {
  // Unlike the text table, this keeps the table's order and writes each category without a limit
  // of 20, leaving sorting to the reader.
  const std::vector<dmcategory>& cats = res.model.cats;
  size_t n = std::min(cats.size(), res.cats.size());
  std::string out = ", \"categories\": [";
  for (size_t i = 0; i < n; i++) {
    const dmcategory& c = cats[i];
    std::string shares, z;
    // The arrays take the length the fit gave them, with no filling: z may hold fewer entries than
    // shares.
    for (size_t g = 0; g < c.share.size(); g++)
      shares += (g ? ", " : "") + jsonnumber(c.share[g]);
    for (size_t g = 0; g < c.z.size(); g++)
      z += (g ? ", " : "") + jsonnumber(c.z[g]);
    out += (i ? ", " : "") + std::string("{\"label\": ") +
           jsonstring(res.cats[i].label.c_str()) + ", \"shares\": [" + shares +
           "], \"z\": [" + z + "], \"statistic\": " + jsonnumber(c.stat) +
           ", \"count\": " + std::to_string(c.count) +
           ", \"p_maxt\": " + jsonnumber(c.p) + "}";
  }
  return out + "]";
}

// Group g's C(alpha) test of the multinomial (stats/groups/spread.h),
// null where it is not defined.
std::string calpha(const result& res, size_t g) {
  // The index is tested first, so a group without a spread entry gives null and is not read out of
  // range.
  if (g >= res.spreads.size() || std::isnan(res.spreads[g].calphap))
    return "null";
  return "{\"z\": " + jsonnumber(res.spreads[g].calphaz) +
         ", \"p_value\": " + jsonnumber(res.spreads[g].calphap) + "}";
}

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
  // Each group's line needs both a name and a fitted theta, hence the two bounds.
  for (size_t g = 0; g < res.spectra.size() && g < m.alt.theta.size(); g++) {
    double t = m.alt.theta[g];
    std::string ca;
    // Where the C(alpha) test is undefined the phrase is dropped, while the JSON has null in its
    // place.
    if (g < res.spreads.size() && !std::isnan(res.spreads[g].calphap)) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "; the multinomial's C(alpha) p = %.4g",
                    res.spreads[g].calphap);
      ca = buf;
    }
    // A theta of 99 prints rho = 0.01. An infinite theta prints as inf with rho = 0, and the
    // remark explains it.
    con_printf("  %s: theta = %.6g, rho = %.6g%s%s\n",
               printable(res.spectra[g]).c_str(), t, rhoof(t),
               std::isinf(t) ? " (the multinomial: no overdispersion)" : "",
               ca.c_str());
  }
  con_printf(
      "  Log-likelihood over %ld categories: one mean spectrum %.10g (%s), "
      "a mean per group %.10g (%s)\n",
      static_cast<long>(m.null.categories), m.null.loglik,
      m.null.converged ? "converged" : "NOT converged", m.alt.loglik,
      m.alt.converged ? "converged" : "NOT converged");
  con_printf("  Likelihood-ratio statistic: %.6g, df = %lld\n", m.lrt,
             static_cast<long long>(m.df));
  // With no tables drawn there is no bootstrap p value to show, and the line says so instead of
  // printing limits. For 4 of 999 tables reaching the statistic the plus-one value is (4 + 1) /
  // (999 + 1) = 0.005.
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
  // Compares the tables drawn with those asked for, so the note appears only when fewer were
  // drawn; with no iteration asked for the test cannot hold.
  if (m.bootstrap < res.iterations) {
    con_printf("  The bootstrap draws at most %llu tables; -n asked for %lu.\n",
               static_cast<unsigned long long>(kDmMaxTables),
               static_cast<unsigned long>(res.iterations));
  }
  if (m.unsettled > 0) {
    con_printf("  %llu of the bootstrap tables' fits did not converge.\n",
               static_cast<unsigned long long>(m.unsettled));
  }
  con_printf(
      "  Chi-square approximation (df %lld; an approximation only, "
      "unreliable with few samples): p = %.6g\n",
      static_cast<long long>(m.df), m.pchisq);
  if (res.categories) textmodelcategories(res);
}

// The result opens with a comma and has no outer braces, so it has to follow another member inside
// an open object, as it does at the end of jsongroups().
std::string jsonmodel(const result& res) {
  const dmtest& m = res.model;
  std::string groups = "[";
  for (size_t g = 0; g < res.spectra.size() && g < m.alt.theta.size(); g++) {
    double t = m.alt.theta[g];
    // JSON has no infinity, so an infinite theta is written as null and the multinomial flag tells
    // why; rho is still a plain 0. The converged flag belongs to the fit as a whole and is
    // repeated with the same value for each group.
    groups += (g ? ", " : "") + std::string("{\"name\": ") +
              jsonstring(res.spectra[g].c_str()) +
              ", \"theta\": " + jsonnumber(t) +
              ", \"multinomial\": " + (std::isinf(t) ? "true" : "false") +
              ", \"rho\": " + jsonnumber(rhoof(t)) +
              ", \"converged\": " + (m.alt.converged ? "true" : "false") +
              ", \"calpha\": " + calpha(res, g) + "}";
  }
  groups += "]";
  // Like the group test, limits are given only when tables were drawn; otherwise a single null
  // stands for the pair.
  bool drawn = m.bootstrap > 0;
  // The categories are added just before the last brace, so they become a member of the model
  // object and are absent when not asked for.
  return ", \"model\": {\"family\": \"dirichlet_multinomial\", \"groups\": " +
         groups +
         ", \"categories_fitted\": " + std::to_string(m.null.categories) +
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
         ", \"p_chisq_approx\": " + jsonnumber(m.pchisq) +
         (res.categories ? jsonmodelcategories(res) : std::string()) + "}";
}
