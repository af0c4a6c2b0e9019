// The per-category table as tab-separated text on standard output
// (--format tsv with --categories): a header row, then one line per
// category in the file's order, numbers at full precision ("%.17g", NA
// where there is none), for R's read.delim and pandas' read_csv(sep="\t").
#ifndef MCSPECTRA_RUN_OUTPUT_TSVOUT_H_
#define MCSPECTRA_RUN_OUTPUT_TSVOUT_H_

#include <string>

struct result;

void tsvresult(const result& res);

// A user's text as a TSV field: control bytes (tabs, line ends) become
// blanks, invalid UTF-8 is mended, and a text holding a quote is quoted,
// the quote doubled, as R and pandas read it back.
std::string tsvtext(const std::string& raw);

#endif  // MCSPECTRA_RUN_OUTPUT_TSVOUT_H_
