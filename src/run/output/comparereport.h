// --report FILE.html with --compare: a whole run's comparisons put into
// the page's plain input (run/report/comparepage.h) and the page written
// in one step, through the platform's filereplace() (no half page is ever
// left).
#ifndef MCSPECTRA_RUN_OUTPUT_COMPAREREPORT_H_
#define MCSPECTRA_RUN_OUTPUT_COMPAREREPORT_H_

#include <string>
#include <vector>

#include "run/output/compareout.h"

// Writes the page of the run h with its lines (in the run's order, their q
// values known) to path. names are the units of --compare pairs, in the
// table's order (the heat map's); other runs name their sides as the lines
// meet them. command repeats the run. Returns false with *why the system's
// reason when the page cannot be written.
bool comparereport(const char* path, const comparehead& h,
                   const std::vector<compareline>& lines,
                   const std::vector<std::string>& names,
                   const std::string& command, std::string* why);

#endif  // MCSPECTRA_RUN_OUTPUT_COMPAREREPORT_H_
