// The sample sheet of --groups: which group each sample (a count column of
// the table) belongs to, and optionally its stratum (a pair, a litter, a
// donor, a batch: the samples that may only be exchanged with each other).
//
// The sheet is a CSV or TSV read by the labelled table's text layer
// (input/tabletext.h: line ends, byte order mark, '#' lines, separator,
// RFC 4180 quotes). Its first line is a header that names the columns
// `sample` and `group`, and may name `stratum` (names matched without
// regard to case; other columns are ignored). Each line below names one
// sample. Every fault is a kStatusData status with its line and field.
#ifndef MCSPECTRA_INPUT_SAMPLESHEET_H_
#define MCSPECTRA_INPUT_SAMPLESHEET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"
#include "input/labelled.h"

// One line of the sheet, with the places of its fields.
struct sheetrow {
  std::string sample, group, stratum;
  long line;
  long samplecol, groupcol;
};

struct samplesheet {
  std::vector<sheetrow> rows;  // in the file's order
  bool strata = false;         // a stratum column was named
  long headerline = 0, groupcol = 0;
};

// Reads the sheet held in bytes: the header, then a line a sample; an
// empty sample, group or stratum, a line too short to hold them, and a
// sample listed twice are faults.
bool parsesheet(const std::string& bytes, samplesheet* out, status* err);

// The design the sheet gives a table: the table's samples it names, each
// with its group and stratum (numbered from 0 in the sheet's order of
// their first line), and the table's samples it leaves out.
struct sheetdesign {
  std::vector<std::string> groups, strata;  // names (strata: when given)
  std::vector<std::string> samples;         // the samples kept, table order
  std::vector<int32_t> column;              // each one's column in the table
  std::vector<int32_t> group, stratum;      // and where it belongs
  std::vector<std::string> unlisted;        // the table's samples left out
};

// Matches the sheet to the table's spectra: a sheet sample that is no
// column of the table, a group whose samples hold no mutants and fewer
// than two groups are faults at their place in the sheet.
bool matchsheet(const samplesheet& sh, const labelled& lt, sheetdesign* out,
                status* err);

// Turns the table into the groups' pooled table (a spectrum a group, its
// samples' counts summed; categories without mutants in the design's
// samples left out and listed), and the design's samples' own counts
// (rows x samples, the rows of the pooled table) into *samplecounts.
void poolgroups(const sheetdesign& d, labelled* lt,
                std::vector<int64_t>* samplecounts);

// The contrasts file of --compare FILE, the other sheet that names
// samples: read as the sample sheet is, its header names the columns `a`
// and `b` (without regard to case; others are ignored), and each line
// below one comparison of the spectrum, group or '+'-joined spectra named
// in a with those named in b. An empty a or b, and no line, are faults.
struct contrastrow {
  std::string a, b;
  long line;
  long acol, bcol;
};

bool parsecontrasts(const std::string& bytes, std::vector<contrastrow>* out,
                    status* err);

#endif  // MCSPECTRA_INPUT_SAMPLESHEET_H_
