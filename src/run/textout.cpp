/*
 * Prints a finished result to the console, top to bottom, as plain text. It changes nothing in the
 * result and computes only the minutes; the fields decide which passages appear. A run of zero
 * iterations drops the estimate, its limits and the remarks drawn from them, while the exact p
 * value depends only on its own flag.
 */
#include "run/textout.h"

#include <string>

#include "input/labelled.h"
#include "platform/platform.h"
#include "run/result.h"

namespace {

// width may be 80 at most, the size of the buffer; the longest rule here is 73. No newline is
// written, so the caller ends the line.
void rule(char c, int width) {
  char line[80];
  for (int i = 0; i < width; i++) line[i] = c;
  plat()->write(line, static_cast<size_t>(width));
}

}  // namespace

void textresult(const result& res) {
  if (!res.spectra.empty()) {
    std::string names;
    for (size_t j = 0; j < res.spectra.size(); j++) {
      names += (j ? ", " : "") + printable(res.spectra[j]);
    }
    con_printf("Spectra compared: %s\n", names.c_str());
  }
  rule('-', 73);
  con_printf("\n");
  con_printf(" This program uses a randomly generated number, therefore,\n");
  con_printf(
      "   if this program is run twice with the same input tables, some\n");
  con_printf("   variation in results is absolutely NORMAL.\n");
  rule('-', 73);
  con_printf("\n");

  // Any other spectratype prints neither heading.
  if (res.spectratype == 1) {
    con_printf("\n");
    rule('=', 67);
    con_printf("\n");
    con_printf(
        "  These spectra are based on the POSITION and TYPE of the "
        "mutations.\n");
    rule('=', 67);
    con_printf("\n");
  }
  if (res.spectratype == 2) {
    con_printf("\n");
    rule('=', 67);
    con_printf("\n");
    con_printf("  These spectra are based on the POSITION of the mutations.\n");
    rule('=', 67);
    con_printf("\n");
  }

  con_printf("\n");
  rule('*', 69);
  con_printf("\n");
  // Counted from mutants, because the list of names may be empty.
  std::string which = res.mutants.size() > 2
                          ? std::to_string(res.mutants.size()) + " spectra"
                          : "two spectra";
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

  // At an estimate of 0 or 1 no limits are printed; a count of 0 gets a one-sided bound further
  // down instead.
  if (res.iterations != 0 && res.p != 0 && res.p != 1) {
    con_printf(
        "\nThe 95%% confidence limits on the p value range from %f - %f\n",
        res.lower, res.upper);
  }
  if (res.exactdone) {
    // Without a full exact computation the result holds only bounds, and both are printed.
    if (res.exact.exact) {
      con_printf("\nThe exact p value is: %.6g\n", res.exact.p);
    } else {
      con_printf("\nThe exact p value lies between %.6g and %.6g\n",
                 res.exact.lower, res.exact.upper);
    }
  }

  if (res.iterations != 0 && res.count == 0) {
    con_printf(
        "\nNo random table reached the observed statistic: p is below %.3g "
        "with 95%% confidence.\n",
        res.cpupper);
  }
  con_printf("\nA p value of <= 0.05 means that the spectra are different.\n");
  // Both comparisons are strict: limits of 0.04 and 0.06 bring the advice, limits of 0.05 and 0.08
  // don't.
  if (res.iterations != 0 && res.lower < 0.05 && res.upper > 0.05) {
    con_printf(
        "The 95%% limits lie on both sides of 0.05: run more iterations "
        "before you decide.\n");
  }
  con_printf("\nYour value is based on %u iterations.\n",
             static_cast<unsigned>(res.iterations));
  // 1699 iterations still get the reminder, and so does a run of none.
  if (res.iterations < 1700) {
    con_printf("REMINDER - 1700 iterations are recommended for accurracy.\n");
  }
  // The clock ticks 18.2 times a second: a run within one tick took less
  // than a tenth of a second, which is all the clock can tell.
  con_printf("\nTime to execute %u iterations with %lld mutants: ",
             static_cast<unsigned>(res.iterations),
             static_cast<long long>(res.ntotal));
  // Tests the ticks themselves, so a run of one tick already prints its seconds.
  if (res.ticks == 0) {
    con_printf("under 0.1 seconds\n");
  } else if (res.seconds < 60) {
    con_printf("%.1f seconds\n", res.seconds);
  } else {
    // 1092 is 18.2 ticks times 60, the ticks in a minute: 1638 ticks print as 1.5 minutes.
    con_printf("%.1f seconds = %.1f minutes\n", res.seconds,
               static_cast<double>(static_cast<long double>(res.ticks) / 1092.0));
  }
}
