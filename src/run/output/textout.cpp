/*
 * Prints a finished result record as plain text. textresult() sets the order: the seed and names,
 * the group test's section, the banners, the pooled p value with its limits, the sequential
 * decision or the advice, the timing and last the category table. That order is part of the
 * wording, since the group section speaks of the pooled test below and the heterogeneity warning
 * of the group test above. The record is only read, and no state is kept between calls. Figures
 * that were not computed are recognised by NAN, by a zero iteration count or by a flag, and are
 * then put in words or left out.
 */
#include "run/output/textout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/platform.h"
#include "run/output/modelout.h"
#include "run/output/result.h"
#include "stats/categories/budget.h"
#include "stats/montecarlo/statistic.h"
#include "stats/montecarlo/statistics.h"
#include "stats/sequential/sequential.h"

namespace {

// Writes width copies of c and does not end the line, so the caller adds the line break. The
// buffer holds 80 characters, which width must not exceed; the widest rule drawn here is 73.
void rule(char c, int width) {
  char line[80];
  for (int i = 0; i < width; i++) line[i] = c;
  plat()->write(line, static_cast<size_t>(width));
}

// A p value of the table in three digits, "-" where there is none.
std::string pshown(double p) {
  if (std::isnan(p)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", p);
  return buf;
}

// The power of two a budget is.
int bitsof(int64_t v) {
  // Counts the halvings down to 1, so 1024 gives 10. Other values round down, 1500 giving 10 as
  // well, and 1 or less gives 0.
  int b = 0;
  while (v > 1) {
    v >>= 1;
    b++;
  }
  return b;
}

// The category's largest residual in size, which orders the text table.
double largest(const catrow& c) {
  // Residuals of -3.2 and 2.1 give 3.2. A NAN fails the comparison and is passed over, so the
  // result is never NAN and stays usable as a sort key.
  double m = 0;
  for (double r : c.residual) m = std::fabs(r) > m ? std::fabs(r) : m;
  return m;
}

// The per-category table: sorted by the size of the residual, largest
// first, the first 20 unless all were asked for; columns aligned.
void catlisting(const result& res) {
  size_t n = res.cats.size(), cols = res.mutants.size();
  // Only indices are sorted: res.cats keeps the file's order, and the stable sort leaves
  // categories with equal residuals in that order.
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return largest(res.cats[a]) > largest(res.cats[b]);
  });
  // Of 96 categories 20 are shown, or all 96 with --categories=all; of 18, all 18.
  size_t shown = res.allcategories || n <= 20 ? n : 20;
  // Two spectra have one residual (the second's is its negative).
  size_t nres = cols == 2 ? 1 : cols;
  std::vector<std::vector<std::string>> rows;
  // The rows below push their cells in exactly this order, so a column added to the head needs its
  // cell at the same place in each row.
  std::vector<std::string> head = {"category"};
  for (size_t j = 0; j < cols; j++) head.push_back("n" + std::to_string(j + 1));
  for (size_t j = 0; j < cols; j++)
    head.push_back("exp" + std::to_string(j + 1));
  for (size_t j = 0; j < nres; j++) {
    head.push_back(nres == 1 ? "residual" : "res" + std::to_string(j + 1));
  }
  for (const char* h : {"exact p", "Holm", "BH", "max-T p"}) head.push_back(h);
  // With samples as the units: the shares and the reassignments' max-T.
  if (res.grouped) {
    for (size_t j = 0; j < cols; j++)
      head.push_back("share" + std::to_string(j + 1));
    head.push_back("group max-T");
  }
  rows.push_back(head);
  for (size_t k = 0; k < shown; k++) {
    const catrow& c = res.cats[order[k]];
    std::vector<std::string> row = {printable(c.label)};
    char buf[64];
    for (int64_t v : c.counts) row.push_back(std::to_string(v));
    for (double e : c.expected) {
      std::snprintf(buf, sizeof buf, "%.1f", e);
      row.push_back(buf);
    }
    for (size_t j = 0; j < nres; j++) {
      std::snprintf(buf, sizeof buf, "%+.2f", c.residual[j]);
      row.push_back(buf);
    }
    // An exact test not made shows the budget it was over.
    if (c.exactwhy != 0) {
      // The one reason fills three cells, those of exact p, Holm and BH, so that the columns after
      // them stay under their heads.
      for (int q = 0; q < 3; q++) row.push_back(c.why());
    } else {
      for (double p : {c.pexact, c.pholm, c.pbh}) row.push_back(pshown(p));
    }
    row.push_back(pshown(c.pmaxt));
    if (res.grouped) {
      for (double v : c.share) {
        // A share is a fraction of the group's mutants: 0.125 shows as 12.5%.
        std::snprintf(buf, sizeof buf, "%.1f%%", 100 * v);
        row.push_back(buf);
      }
      row.push_back(pshown(c.pgroupmaxt));
    }
    rows.push_back(row);
  }
  // Sized by the head, so no row may hold more cells than the head does. Widths are measured on
  // the finished cells, after printable() and the rounding, and only over the rows that are shown.
  std::vector<size_t> width(head.size(), 0);
  for (const auto& row : rows) {
    for (size_t j = 0; j < row.size(); j++) {
      width[j] = row[j].size() > width[j] ? row[j].size() : width[j];
    }
  }
  con_printf("\nCategories, largest residual first (%lu of %lu%s):\n",
             static_cast<unsigned long>(shown), static_cast<unsigned long>(n),
             shown < n ? "; --categories=all shows every one" : "");
  for (const auto& row : rows) {
    std::string line;
    for (size_t j = 0; j < row.size(); j++) {
      // The label left-aligned, the numbers right-aligned.
      std::string pad(width[j] - row[j].size(), ' ');
      std::string cell = j == 0 ? row[j] + pad : pad + row[j];
      line += (j ? "  " : "") + cell;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    con_printf("%s\n", line.c_str());
  }
  // Ties the short column heads to the spectra, as in "n1 = control, n2 = treated"; without names
  // in the record it reads "n1 = spectrum 1".
  std::string names;
  for (size_t j = 0; j < cols; j++) {
    names += (j ? ", " : "") + std::string("n") + std::to_string(j + 1) +
             " = " +
             (j < res.spectra.size() ? printable(res.spectra[j])
                                     : "spectrum " + std::to_string(j + 1));
  }
  con_printf(
      "Columns: the counts (%s), the counts expected if the spectra were the "
      "same, the adjusted standardized residual%s (+: more than expected in "
      "%s), the exact p value of the category against the others pooled, "
      "its Holm and Benjamini-Hochberg adjustments, and the max-T p value "
      "adjusted from the random tables.\n",
      names.c_str(), nres == 1 ? " of the first spectrum" : "s",
      nres == 1 ? "the first" : "that spectrum");
  if (res.grouped) {
    con_printf(
        "With samples as the units: the category's share of each group's "
        "mutants, and its max-T p value over the reassignments of the "
        "samples to the groups (%s; family-wise over all %lu categories).\n",
        res.gtest.exact ? "every one counted" : "drawn",
        static_cast<unsigned long>(n));
  }
  // Counted over every category and not just the rows shown, so the note can name more tests than
  // the table marks. Slot 0 takes everything that is neither 1 nor 2 and is not printed.
  int64_t over[3] = {0, 0, 0};
  for (const catrow& c : res.cats)
    over[c.exactwhy == 1 ? 1 : c.exactwhy == 2 ? 2 : 0]++;
  if (over[1] + over[2] > 0) {
    std::string what;
    // The step budgets are printed as powers of two through bitsof(), and the memory budget is
    // shifted from bytes to MiB: 67108864 bytes would show as 64.
    if (over[1] > 0) {
      what += std::to_string(over[1]) + " over the time budget (2^" +
              std::to_string(bitsof(kCatRowSteps)) + " steps a test, 2^" +
              std::to_string(bitsof(kCatAllSteps)) + " for all)";
    }
    if (over[2] > 0) {
      what += std::string(what.empty() ? "" : "; ") + std::to_string(over[2]) +
              " over the memory budget (" + std::to_string(kCatRowBytes >> 20) +
              " MiB a test)";
    }
    con_printf(
        "Exact tests not made, over their budget (shown as \"time\" or "
        "\"memory\"; each counts as p = 1 in the others' adjustments): "
        "%s.\n",
        what.c_str());
  }
}

// Each group's heterogeneity, and the pooled test's p value beside the
// group test when the samples within a group differ.
void textspreads(const result& res) {
  con_printf(
      "\nHeterogeneity within groups (the samples of a group against each "
      "other, Monte Carlo chi-square; rho the Dirichlet-multinomial "
      "overdispersion by moments; C(alpha) the score test of the multinomial "
      "against it, normal tail):\n");
  // One group with a heterogeneity p value of 0.05 or less is enough to bring the warning after
  // the loop.
  bool differ = false;
  for (size_t g = 0; g < res.spreads.size(); g++) {
    const groupspread& h = res.spreads[g];
    std::string p = "not tested";
    // The order of these tests picks the right reason. A p value is printed as it is; a statistic
    // without one means that no iteration ran; no statistic despite two rows and two samples
    // leaves the tables' widths as the cause; otherwise there was too little to compare.
    if (!std::isnan(h.p)) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "p = %.6g (%llu of %llu)", h.p,
                    static_cast<unsigned long long>(h.count),
                    static_cast<unsigned long long>(h.iterations));
      p = buf;
      differ = differ || h.p <= 0.05;
    } else if (!std::isnan(h.x2)) {
      p = "not tested, no iteration was run";
    } else if (h.rows >= 2 && h.samples >= 2) {
      p = "not tested, a sample's count beyond the tables' widths";
    } else {
      p = "not tested, fewer than two samples or categories hold mutants";
    }
    std::string rho = "rho not estimated";
    if (!std::isnan(h.dispersion)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "rho = %.4g", h.dispersion);
      rho = buf;
    }
    if (!std::isnan(h.calphap)) {
      char buf[96];
      std::snprintf(buf, sizeof buf, ", C(alpha) p = %.4g (z = %.4g)",
                    h.calphap, h.calphaz);
      rho += buf;
    }
    con_printf("  %s: %s, %s\n", printable(res.spectra[g]).c_str(), p.c_str(),
               rho.c_str());
  }
  // The warning quotes res.p, which is 0 when no iteration ran, so it is held back then.
  if (differ && res.iterations > 0) {
    con_printf(
        "The samples within a group differ (p <= 0.05): the pooled test's p "
        "value, %f, treats every mutation as independent and is too small; "
        "the group test's above is the one to read.\n",
        res.p);
  }
}

// The design and the group test of --groups.
void textgroups(const result& res) {
  const grouptest& t = res.gtest;
  con_printf("\nSamples as the units: %lu groups, %ld samples\n",
             static_cast<unsigned long>(res.groupsamples.size()),
             static_cast<long>(res.design.samples));
  for (size_t g = 0; g < res.groupsamples.size(); g++) {
    std::string names;
    for (size_t k = 0; k < res.groupsamples[g].size(); k++) {
      names += (k ? ", " : "") + printable(res.groupsamples[g][k]);
    }
    con_printf("  %s: %lu %s (%s), %.0f mutants\n",
               printable(res.spectra[g]).c_str(),
               static_cast<unsigned long>(res.groupsamples[g].size()),
               res.groupsamples[g].size() == 1 ? "sample" : "samples",
               names.c_str(), res.mutants[g]);
  }
  if (!res.strata.empty()) {
    con_printf("  Strata (samples move only within their own): %lu\n",
               static_cast<unsigned long>(res.strata.size()));
  }
  con_printf("\n");
  rule('*', 69);
  con_printf("\n");
  // A group p value that was not computed is NAN, not 0, so it is tested here rather than through
  // the iteration count.
  if (std::isnan(t.p)) {
    con_printf(
        "The probability that the groups' spectra are the same, with samples "
        "as the units, is: not estimated, no iteration was run.\n");
  } else {
    con_printf(
        "The probability that the groups' spectra are the same, with samples "
        "as the units, is: %f\n",
        t.p);
  }
  rule('*', 69);
  con_printf("\n");
  const char* what = t.stat == kGroupShares
                         ? "the chi-square of the samples' shares"
                         : "the pooled chi-square";
  // In an exact count, iterations is the number of all reassignments, so the p value has no
  // sampling error and no limits are printed. In a drawn one, iterations is how many were drawn
  // and reassignments how many there are. With neither, only the smallest p value follows.
  if (t.exact) {
    con_printf(
        "Exact: %llu of the %llu reassignments of the samples to the groups "
        "reach the observed statistic (%s, %.6g).\n",
        static_cast<unsigned long long>(t.count),
        static_cast<unsigned long long>(t.iterations), what, t.observed);
  } else if (t.iterations > 0) {
    if (t.timedout) {
      con_printf(
          "The count of every reassignment ran out of its time (%g s, "
          "--exact-seconds): the p value is drawn.\n",
          res.groupseconds);
    }
    con_printf(
        "Monte Carlo: %llu of %llu random reassignments (of %.6g) reach the "
        "observed statistic (%s, %.6g); (count + 1) / (iterations + 1) = "
        "%.6g, 95%% exact limits %.6g - %.6g.\n",
        static_cast<unsigned long long>(t.count),
        static_cast<unsigned long long>(t.iterations), t.reassignments, what,
        t.observed, t.pplusone, t.cplower, t.cpupper);
  }
  con_printf("The smallest p value this design can give is %.6g.\n",
             t.smallestp);
  // This depends on the design and not on the data: a smallest p value of 0.1 brings the advice,
  // one of exactly 0.05 does not. The number needed is counted in strata when there are strata and
  // in samples per group otherwise, hence the two wordings.
  if (t.smallestp > 0.05) {
    bool strata = !res.strata.empty();
    int32_t need = samplesneeded(res.design.groups, strata, 0.05);
    con_printf(
        "This design cannot show a difference at 0.05 with samples as the "
        "units: that needs %ld %s.\n",
        static_cast<long>(need),
        strata ? "strata, each with one sample of every group"
               : "samples in every group");
  }
  // Must follow the group p value, because the warning in textspreads() sends the reader to the
  // group test above.
  textspreads(res);
  if (res.modeled) textmodel(res);
  con_printf(
      "\nThe pooled test below counts every mutation as independent: "
      "variation among the samples makes its p value too small.\n");
}

// The decision of --alpha, the tables it took and the figures of the
// stopped run, which are not estimates to quote to many digits.
void textdecision(const result& res) {
  // Null stands for undecided, so a decision other than kSeqBelow or kSeqAbove is reported that
  // way, with the number of tables drawn.
  const char* what = res.decision == kSeqBelow   ? "The spectra differ"
                     : res.decision == kSeqAbove ? "The spectra do not differ"
                                                 : nullptr;
  con_printf("\nSequential decision (alpha %g, risk %g): ", res.alpha,
             res.risk);
  if (what != nullptr) {
    con_printf("%s at alpha %g\n", what, res.alpha);
  } else {
    con_printf("undecided after %u tables\n",
               static_cast<unsigned>(res.iterations));
  }
  con_printf(
      "Tables drawn: %u (%s; at most %u), %.0f of them at least as "
      "extreme\n",
      static_cast<unsigned>(res.iterations),
      res.byboundary ? "stopped by the boundary" : "the most allowed",
      static_cast<unsigned>(res.most), res.count);
  // Without a table there is no p value and there are no limits to quote.
  if (res.iterations == 0) return;
  con_printf(
      "p = %.3g, (b+1)/(B+1) = %.3g, exact 95%% limits %.3g - %.3g (a "
      "stopped run's p: quote the limits, not its digits)\n",
      res.p, res.pplusone, res.cplower, res.cpupper);
}

}  // namespace

// Types 1 and 2 each get a banner of their own after the general notice, and other values get
// none. The screen flag changes nothing but the blank at the end of two of the lines.
void textbanners(int16_t spectratype, bool screen) {
  // The prompt's screen keeps the blanks its lines have always ended in.
  const char* blank = screen ? " " : "";
  rule('-', 73);
  con_printf("\n");
  con_printf(" This program uses a randomly generated number, therefore,%s\n",
             blank);
  con_printf(
      "   if this program is run twice with the same input tables, some\n");
  con_printf("   variation in results is absolutely NORMAL.\n");
  rule('-', 73);
  con_printf("\n");
  if (spectratype == 1) {
    con_printf("\n");
    rule('=', 67);
    con_printf("\n");
    con_printf(
        "  These spectra are based on the POSITION and TYPE of the "
        "mutations.%s\n",
        blank);
    rule('=', 67);
    con_printf("\n");
  }
  if (spectratype == 2) {
    con_printf("\n");
    rule('=', 67);
    con_printf("\n");
    con_printf("  These spectra are based on the POSITION of the mutations.\n");
    rule('=', 67);
    con_printf("\n");
  }
}

void textlimits(const result& res) {
  // Wald's limits are p plus or minus a multiple of sqrt(p * (1 - p) / n). At p = 0 or 1 that term
  // is 0, so the range would shrink to a single point and claim a certainty the run does not have.
  if (res.iterations != 0 && res.p != 0 && res.p != 1) {
    con_printf(
        "\nThe 95%% confidence limits on the p value range from %f - %f\n",
        res.lower, res.upper);
  }
  // Does not depend on the iterations: an exact p value or its bounds are printed even when no
  // random table was drawn.
  if (res.exactdone) {
    if (res.exact.exact) {
      con_printf("\nThe exact p value is: %.6g\n", res.exact.p);
    } else {
      con_printf("\nThe exact p value lies between %.6g and %.6g\n",
                 res.exact.lower, res.exact.upper);
    }
  }
}

void textresult(const result& res) {
  con_printf("\nRandom number generator seeded with %li\n",
             static_cast<long>(res.seed));
  if (!res.spectra.empty()) {
    std::string names;
    for (size_t j = 0; j < res.spectra.size(); j++) {
      names += (j ? ", " : "") + printable(res.spectra[j]);
    }
    con_printf("Spectra compared: %s\n", names.c_str());
  }
  // A null statistic means that the chi-square ordered the tables, and the line is left out.
  if (res.statistic != nullptr) {
    con_printf("Random tables ordered by: %s = %.6g (--statistic %s)\n",
               res.statistic->name, res.statvalue, statistickey(res.statistic));
  }
  // Comes before the pooled result, because textgroups() closes by speaking of the pooled test
  // below.
  if (res.grouped) textgroups(res);
  textbanners(res.spectratype, false);

  con_printf("\n");
  rule('*', 69);
  con_printf("\n");
  std::string which = res.mutants.size() > 2
                          ? std::to_string(res.mutants.size()) + " spectra"
                          : "two spectra";
  // res.p is 0 without an iteration and would print as a probability of zero, so the count is
  // tested first.
  if (res.iterations == 0) {
    con_printf(
        "The probability that the %s are the same is: "
        "not estimated, no iteration was run.\n",
        which.c_str());
  } else {
    con_printf("The probability that the %s are the same is: %f\n",
               which.c_str(), res.p);
  }
  rule('*', 69);
  con_printf("\n");

  textlimits(res);

  // textlimits() prints no range at p = 0, so this line gives the upper Clopper-Pearson limit
  // instead, which stays above 0 there.
  if (res.iterations != 0 && res.count == 0) {
    con_printf(
        "\nNo random table reached the observed statistic: p is below %.3g "
        "with 95%% confidence.\n",
        res.cpupper);
  }
  con_printf("\nA p value of <= 0.05 means that the spectra are different.\n");
  // A sequential run gets its decision in place of the advice to run more. For other runs, limits
  // of 0.04 and 0.07 enclose 0.05 and bring the advice; a limit of exactly 0.05 does not.
  if (res.sequential) {
    textdecision(res);
  } else if (res.iterations != 0 && res.lower < 0.05 && res.upper > 0.05) {
    con_printf(
        "The 95%% limits lie on both sides of 0.05: run more iterations "
        "before you decide.\n");
  }
  con_printf("\nYour value is based on %u iterations.\n",
             static_cast<unsigned>(res.iterations));
  // A sequential run can stop early on its boundary, so a low count there is no reason for the
  // reminder. A plain run of no iterations does get it.
  if (res.iterations < 1700 && !res.sequential) {
    con_printf("REMINDER - 1700 iterations are recommended for accurracy.\n");
  }
  // The clock ticks 18.2 times a second: a run within one tick took less
  // than a tenth of a second, which is all the clock can tell.
  con_printf("\nTime to execute %u iterations with %lld mutants: ",
             static_cast<unsigned>(res.iterations),
             static_cast<long long>(res.ntotal));
  if (res.ticks == 0) {
    con_printf("under 0.1 seconds\n");
  } else if (res.seconds < 60) {
    con_printf("%.1f seconds\n", res.seconds);
  } else {
    // 1092 is 18.2 ticks a second times 60, so 2184 ticks show as 2.0 minutes.
    con_printf(
        "%.1f seconds = %.1f minutes\n", res.seconds,
        static_cast<double>(static_cast<long double>(res.ticks) / 1092.0));
  }
  // The flag decides, since it is what says that cats holds every category.
  if (res.categories) catlisting(res);
}
