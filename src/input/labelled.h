// A labelled table: a text file of one category a line, a first column of
// labels and one column of counts per spectrum, as spreadsheets, R and
// signature-matrix tools write them.
//
// The layout read:
// - Line ends LF, CR LF or CR. A UTF-8 byte order mark at the start is
//   dropped. Lines whose first non-blank byte is '#', and lines of nothing
//   but blanks, commas and semicolons (blank lines, and the empty rows of a
//   spreadsheet) are skipped. Line numbers count every line of the file from 1.
// - The separator is the one the first line read uses outside quotes: a tab
//   when it holds one, else the more frequent of comma and semicolon (comma
//   on a tie); with none of them, fields are split at runs of blanks (spaces
//   and tabs) and blanks at the ends of a line are ignored. The same
//   separator holds for the whole file.
// - Fields are quoted as RFC 4180 has it: a field starting with '"' runs to
//   the next lone '"', a doubled quote inside stands for one, and only blanks
//   may follow the closing quote. A quoted field ends on its line. Blanks
//   around an unquoted field are not part of it. Quoting does not change
//   what a field holds: "12" is the count 12.
// - A whole number is one or more decimal digits and nothing else.
// - The first line is a header when one of its fields after the first is
//   neither empty nor a whole number; it names the columns.
// - Column 1 holds labels when one of its fields on the lines below the
//   header is neither empty nor a whole number, or when the header names it
//   as R does above row names: a header whose first field is empty
//   (write.csv), or a header of one field fewer than the lines below it
//   (write.table), whose names then go to columns 2 on. Without a label
//   column each category is named by its line number.
// - Columns are numbered from 1 in every line, the label column included.
//   The spectra are the columns --columns names (a header name, matched
//   whole, or else a column number), or without it every column but the
//   label column. A spectrum's name is its header text, or "column N"
//   without a header.
// - Counts are whole numbers from 0 to 2^31 - 1. Only the chosen columns
//   are read as counts; the others may hold anything.
// - Categories that are 0 in every chosen spectrum are left out and their
//   labels listed. No column total may pass 2^31 - 1 (row totals and the
//   table's total may: they need 64 bits).
// Labels and names are kept as the bytes the file holds, unquoted, with no
// check of their encoding; messages show them through printable().
#ifndef MCSPECTRA_INPUT_LABELLED_H_
#define MCSPECTRA_INPUT_LABELLED_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/text.h"  // printable(), for the messages

// A table as the reader found it.
struct labelled {
  std::vector<std::string> labels;   // each kept category's, in file order
  std::vector<long> lines;           // each kept category's line
  std::vector<std::string> spectra;  // the chosen columns' names
  std::vector<int64_t> counts;       // rows x cols: counts[i * cols + j]
  int32_t rows = 0, cols = 0;
  std::vector<int64_t> coltotal;      // per spectrum
  std::vector<std::string> leftout;   // labels of the categories left out
  std::vector<std::string> warnings;  // how an ambiguous layout was read
  bool header = false, labelcolumn = false;
  int32_t labelcolumns = 0;  // the leading columns naming categories
};

// A table that cannot be read is a status (core/status.h): kStatusData
// for its content (with its line and field), kStatusUsage for --columns
// that do not fit it, kStatusCannotRead, kStatusNoMemory.

// The most bytes a table may hold: as much as standard input may.
extern const size_t kMaxTableBytes;

// Reads the table held in bytes (the whole file) with the --columns value
// (null when not given). On success fills *out and returns true; otherwise
// fills *err and returns false. With emptyspectra a spectrum may hold no
// mutants (a sample of --groups: the sample sheet judges its group).
bool parselabelled(const std::string& bytes, const char* columns, labelled* out,
                   status* err, bool emptyspectra = false);

// Reads the whole file name ("-" is standard input) through the platform
// into *bytes. On failure returns false with status kStatusCannotRead and a
// message with the system's reason, e.g. "cannot be opened (No such file or
// directory)".
bool readbytes(const char* name, std::string* bytes, status* err);

// The place of the byte at offset at in a table's bytes: its line (counted
// as the reader counts them) and its field (the separator as the reader
// finds it).
void placeof(const std::string& bytes, size_t at, long* line, long* column);

#endif  // MCSPECTRA_INPUT_LABELLED_H_
