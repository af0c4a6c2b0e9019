// The report of --report FILE.html: one self-contained HTML page (inline
// CSS and SVG and a few lines of inline script, nothing fetched) that shows
// a run: its header (file, spectra, date, version, seed, iterations), the
// result in words, the spectra as bars (the first spectrum above the axis,
// the second below; for more, grouped bars in a colour per spectrum, or
// one panel per spectrum when grouped bars would be too thin to tell
// apart) with the categories that differ marked and the adjusted
// residuals under them, the null
// distribution (the histogram of the random tables' statistics, the
// observed statistic and the chi-square density), and the per-category
// table, sortable by a click on a column header and readable without
// script, with the categories left out for having no mutants named under
// it. The headline states the p value as the text output does: with no
// random table at least as extreme, the upper 95% limit of p.
//
// Every text that comes from the user's files (labels, the file's name,
// the spectra's names) is escaped for HTML and SVG: & < > " ' as
// references, control characters as their visible pictures (U+2400 on),
// bytes that are not UTF-8 as U+FFFD. The page also forbids by its
// content security policy every fetch and every script but its own.
//
// The page is written through the platform's filereplace(): a new file
// beside FILE renamed into its place, so a failed or interrupted run never
// leaves half a report.
#ifndef MCSPECTRA_RUN_REPORT_HTMLREPORT_H_
#define MCSPECTRA_RUN_REPORT_HTMLREPORT_H_

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "stats/categories/categories.h"
#include "stats/montecarlo/histogram.h"

// What the exact p value came to.
enum reportexact {
  kExactNotAsked,     // --exact not given
  kExactValue,        // exact_p holds it
  kExactBounds,       // it lies between exact_lower and exact_upper
  kExactUnavailable,  // asked for, but not computed (the table's shape)
};

// With --model dm: the Dirichlet-multinomial model's fit and its test
// (stats/model/dm.h), per group and per category of the file's order.
struct reportmodel {
  bool modeled = false;
  std::vector<double> theta;              // per group; +inf: the multinomial
  std::vector<double> calphap;            // the C(alpha) test's p, per group
  std::vector<std::vector<double>> mean;  // [g][i]: the fitted mean share
  std::vector<double> pmaxt;              // per category; NaN: none
  bool converged = false;                 // both fits
  double lrt = NAN, p = NAN, cplower = NAN, cpupper = NAN, pchisq = NAN;
  int64_t df = 0;
  uint64_t count = 0, bootstrap = 0;
};

// With samples as the units (--groups): the spectra are the groups, and
// these their samples and the group test. Shown when grouped.
struct reportgroups {
  bool grouped = false;
  std::vector<std::string> samples;  // every sample's name
  std::vector<int32_t> group;        // and its group
  std::vector<int64_t> counts;       // categories x samples, the file's order
  size_t strata = 0;                 // 0: none
  bool exact = false, timedout = false;
  double reassignments = 0, observed = 0, p = NAN, pplusone = NAN;
  double cplower = NAN, cpupper = NAN, smallestp = NAN;
  uint64_t count = 0, iterations = 0;
  std::vector<double> hetp, theta;  // each group's heterogeneity
  bool hashistogram = false;        // hist holds the reassignments'
  histogram hist = {};
  reportmodel model;
};

struct reportinput {
  std::string file;                  // the data file as named
  std::vector<std::string> spectra;  // each spectrum's name
  std::vector<int64_t> totals;       // each spectrum's mutants
  std::string kind;                  // "Position", "PositionAndType", or empty
  std::string date;                  // as the page shows it
  std::string version;               // "mcspectra 1.1.0"
  std::string command;  // a command line that repeats the run, or empty
  int32_t seed;
  uint32_t iterations;
  double chisq;            // the observed statistic
  double df;               // (rows - 1)(columns - 1)
  double count;            // random tables at least as extreme
  double p, lower, upper;  // the Monte Carlo p value and its 95% limits
  reportexact exact;
  double exact_p, exact_lower, exact_upper;
  std::vector<catrow> categories;    // in the file's order
  std::vector<std::string> leftout;  // categories with no mutants, left out
  bool hashistogram;                 // hist holds the random tables' statistics
  histogram hist;
  reportgroups groups;
};

// Told the share of the page made (0 to 1) as it is made, for a progress
// line: a page of many categories and spectra can take seconds.
typedef void (*reportwork)(void* ctx, double done);

// The page of `in`, with onwork (may be null) told how far it is.
std::string reportpage(const reportinput& in, reportwork onwork = nullptr,
                       void* ctx = nullptr);

// Text from a user's file made safe inside HTML or SVG text and attribute
// values (see above).
std::string htmlescape(const std::string& text);

// Whether a label is a trinucleotide context such as A[C>T]G, and if so its
// place in the usual order of the 96 (substitution class C>A, C>G, C>T,
// T>A, T>C, T>G, then the 5' base, then the 3' base, each A C G T): 0 to 95,
// or -1.
int contextrank(const std::string& label);

#endif  // MCSPECTRA_RUN_REPORT_HTMLREPORT_H_
