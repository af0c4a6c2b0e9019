// The per-category table as tab-separated text on standard output
// (--format tsv with --categories): a header row, then one line per
// category in the file's order, numbers at full precision ("%.17g", NA
// where there is none), for R's read.delim and pandas' read_csv(sep="\t").
#ifndef MCSPECTRA_RUN_OUTPUT_TSVOUT_H_
#define MCSPECTRA_RUN_OUTPUT_TSVOUT_H_

struct result;

void tsvresult(const result& res);

#endif  // MCSPECTRA_RUN_OUTPUT_TSVOUT_H_
