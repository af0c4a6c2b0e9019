// The report of --report FILE.html as an output over the result record:
// the record, its categories and the histogram of the random tables'
// statistics put into the page's plain input (run/report/htmlreport.h), and the
// page written in one step.
#ifndef MCSPECTRA_RUN_OUTPUT_REPORTOUT_H_
#define MCSPECTRA_RUN_OUTPUT_REPORTOUT_H_

#include <string>

struct histogram;
struct reportinput;
struct result;

// The date and time of now, in UTC, as the pages show it.
std::string reportdate();

// Writes the page of `in` to path, with a progress line on a terminal while
// it is made. Returns false when the file cannot be written, with *why the
// system's reason.
bool writereport(const char* path, const reportinput& in, std::string* why);

// Writes the page of res to path; hist may be null (no iteration drawn).
// Returns false with *why the system's reason when it cannot be written.
bool reportresult(const result& res, const histogram* hist, const char* path,
                  const std::string& command, std::string* why);

#endif  // MCSPECTRA_RUN_OUTPUT_REPORTOUT_H_
