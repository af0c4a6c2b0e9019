// The lines of --compare: one a comparison, as TSV (a header line, then a
// tab-separated line each), as JSON (an object whose array "comparisons"
// holds an object a line) or as text (sorted by p, with the summary).
//
// TSV columns, and JSON keys in the same order: a, b, mutants_a,
// mutants_b, statistic, p_value, p_value_plus_one, lower, upper, q_bh,
// p_holm, cosine, tvd, seed; with --exact p_exact, p_exact_lower,
// p_exact_upper (NA, or null, where not made, and p_exact where the bounds
// do not give it); with --effect-intervals cosine_null_lower,
// cosine_null_upper, tvd_null_lower, tvd_null_upper, cosine_boot_lower,
// cosine_boot_upper, tvd_boot_lower, tvd_boot_upper; then comparison
// (its number, from 1), comparisons (the run's count) and run (the run's
// fingerprint); with --alpha, after them, decision (differ, not_differ or
// undecided: BH's at level alpha over the run) and tables (those the
// comparison drew, the first of its fixed-count run; its p value, limits
// and q are of those). Numbers print so that they read back as the same
// double.
// A shard's lines have no q_bh and p_holm yet: NA in TSV, null in JSON.
#ifndef MCSPECTRA_RUN_OUTPUT_COMPAREOUT_H_
#define MCSPECTRA_RUN_OUTPUT_COMPAREOUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "stats/categories/categories.h"

enum compareformat { kCompareText, kCompareJson, kCompareTsv };

struct compareline {
  int64_t index = 0;  // from 0
  std::string a, b;
  bool single = false;  // each side one spectrum of the table
  int64_t mutantsa = 0, mutantsb = 0;
  int32_t seed = 0;
  double statistic = 0, p = 0, pplusone = 0, lower = 0, upper = 0;
  bool adjusted = false;  // q and holm known (not in a shard)
  double q = 0, holm = 0;
  double cosine = 0, tvd = 0;
  double nulllo[2] = {0, 0}, nullhi[2] = {0, 0};
  double bootlo[2] = {0, 0}, boothi[2] = {0, 0};
  bool exactmade = false, exactgiven = false;
  double pexact = 0, exactlo = 0, exacthi = 1;
  std::vector<catrow> cats;  // --categories: the figures of each category
  int32_t decision = 0;      // with --alpha: a seqdecision (sequential.h)
  uint64_t tables = 0;       // and the tables drawn
};

// What every line and the frame around them share.
struct comparehead {
  std::string file;
  uint32_t iterations = 0;
  int32_t seed = 0;
  std::string mode;    // as --compare gave it
  bool pairs = false;  // the comparisons are pairs (the summary's word)
  int64_t count = 0;   // the run's comparisons
  std::string run;     // its fingerprint
  int32_t shardk = 0, shardn = 0;  // a shard's (shardn 0: none)
  bool intervals = false;
  bool exact = false;       // --exact: its columns
  bool categories = false;  // --categories: the categories' lines instead
  // --statistic's key when it is not chisq ("g", "cosine"), else empty:
  // the text's first line and the JSON's "statistic" name it.
  std::string statistic;
  // --alpha: BH's level and the risk (iterations the most tables).
  bool sequential = false;
  double alpha = 0, risk = 0;
  // The start of the command that repeats one comparison alone
  // ("mcspectra -n N -f FILE"): the text adds its seed and spectra.
  std::string repeat;
};

// With --categories the lines are the categories' instead, a line a
// category of each comparison, in the comparisons' order and each
// comparison's categories in the table's (rows without mutants left out):
// TSV columns, and JSON keys in the same order (the array then named
// "categories"): a, b, category (its number in the comparison, from 1),
// categories (the comparison's count), label, count_a, count_b,
// expected_a, expected_b, contribution, residual_a, residual_b, p_exact,
// p_holm, p_bh, p_maxt, p_maxt_lower, p_maxt_upper, p_exact_not_made
// ("time" or "memory" where not made), seed, comparison, comparisons, run;
// NA (null) for a figure not made. The adjustments are within the
// comparison, as for the two spectra alone.
std::string comparecattsvheader();
std::string comparecattsvlines(const comparehead& h, const compareline& c);
std::string comparecatjsonlines(const comparehead& h, const compareline& c,
                                bool last);

// The q level the summary counts at.
constexpr double kCompareLevel = 0.05;

// The columns (and JSON keys), in their order.
std::vector<std::string> comparecolumns(const comparehead& h);

std::string comparetsvheader(const comparehead& h);
std::string comparetsvline(const comparehead& h, const compareline& c);

// The JSON frame: its first line (up to the array's "["), each
// comparison's line (a comma after all but the last), and its end (with
// the summary when the q values are known, and with --alpha the counts
// of comparedecided()).
std::string comparejsonhead(const comparehead& h);
std::string comparejsonline(const comparehead& h, const compareline& c,
                            bool last);
std::string comparejsonfoot(const comparehead& h, int64_t differ,
                            const int64_t* decided = nullptr);

// The count of comparisons with q <= kCompareLevel.
int64_t comparediffer(const std::vector<compareline>& lines);

// With --alpha: the count of comparisons of each decision, [0] differ,
// [1] not_differ, [2] undecided.
void comparedecided(const std::vector<compareline>& lines, int64_t n[3]);

// The text: the comparisons sorted by p (then by their order), the
// summary, the command that repeats one alone. Reorders lines.
void comparetext(const comparehead& h, std::vector<compareline>* lines);

// Text to standard output.
void compareout(const std::string& text);

#endif  // MCSPECTRA_RUN_OUTPUT_COMPAREOUT_H_
