// Batch mode (-n): one comparison run without a question, from the file
// to the result on standard output in the format asked for. The file is a
// classic data file, run through the same phases as the prompt's dialogue
// (run/phases.h), or a labelled table (input/labelled.h): two spectra of
// at most 1000 mutants take the classic phases too, with the same random
// tables, others the wide tables' Monte Carlo. Its progress line is on
// standard error (run/output/progress.h); the result record (run/output/result.h) is
// printed by the output formats.
#ifndef MCSPECTRA_RUN_BATCH_H_
#define MCSPECTRA_RUN_BATCH_H_

#include <cstdint>
#include <string>

struct runopts;

// A failure that is not one of the classic codes: its exit status, its
// message and its place in the file (line 0: none).
struct batchfailure {
  bool set;
  int status;
  std::string message;
  long line, column;
  const char* file;  // the file it concerns, when not the table's
};

// Returns 0, or the code of the first classic failure (the caller reports
// it), or with *fail set its status.
int batchrun(int16_t nSpectraType, const runopts* o, batchfailure* fail);

#endif  // MCSPECTRA_RUN_BATCH_H_
