// The page of --compare with --report FILE.html: one self-contained HTML
// page, in the frame and style of the single test's (htmlreport.h), that
// shows a run of many comparisons: its header (file, comparisons, tables,
// seed, what repeats the run), the summary in words, the heat map of the
// pairs (pairmap.h) when the run compares every pair of one set of
// samples, and the comparisons' table. Other runs (rest, vs=NAME, a
// contrasts file) show the table alone: their sides are not pairs of one
// set, so a square of them would be mostly empty or mean nothing.
//
// Every name from the user's files is escaped (htmlescape); the page has
// no script, and its content security policy allows none and no fetch.
// The bytes depend on the input alone.
#ifndef MCSPECTRA_RUN_REPORT_COMPAREPAGE_H_
#define MCSPECTRA_RUN_REPORT_COMPAREPAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "run/report/pairmap.h"

struct comparepageinput {
  std::string file;     // the table as named
  std::string date;     // as the page shows it
  std::string version;  // "mcspectra 1.1.0"
  std::string command;  // a command line that repeats the run, or empty
  std::string mode;     // as --compare gave it
  bool pairs = false;   // every pair of names: the heat map is drawn
  uint32_t iterations =
      0;                  // random tables a comparison (with --alpha the most)
  int32_t seed = 0;       // the run's
  std::string statistic;  // --statistic's key, empty for chisq
  int64_t differ = 0;     // comparisons with q <= 0.05
  // With --alpha: BH's level and the risk, and how the decisions fell.
  bool sequential = false;
  double alpha = 0, risk = 0;
  int64_t below = 0, above = 0, undecided = 0;
  // The sides' names, and each comparison in the run's order (indices
  // into names; q and cosine as pairmap.h takes them).
  std::vector<std::string> names;
  std::vector<paircomparison> comparisons;
};

std::string comparepage(const comparepageinput& in);

#endif  // MCSPECTRA_RUN_REPORT_COMPAREPAGE_H_
