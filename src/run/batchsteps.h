// The steps of one batch run (run/batch.h) that its two files share:
// batch.cpp reads the file, runs a classic data file and ends the run;
// labelledrun.cpp runs a labelled table, read or built from variant calls.
#ifndef MCSPECTRA_RUN_BATCHSTEPS_H_
#define MCSPECTRA_RUN_BATCHSTEPS_H_

#include <cstdint>
#include <string>

#include "core/status.h"
#include "run/output/progress.h"
#include "stats/sequential/sequential.h"

struct Run;
struct cattable;
struct gather;
struct labelled;
struct result;
struct runopts;
struct samplesheet;
struct tablefile;

namespace batchsteps {

// What the steps of one batch run share: the spectra type and the options
// it was asked with, and what it fills: the result record, the categories'
// table, what is gathered from the random tables, the failure.
struct batchctx {
  int16_t type;
  const runopts* o;
  result* res;
  cattable* ct;
  gather* g;
  status* fail;
};

// The progress line of a run drawn in batches: the tables before the
// batch are added to its passes.
struct batchline {
  batchprogress line;
  uint32_t before;
};

// The progress line's pass, its tables counted from the batch's start.
void onbatchline(void* ctx, uint32_t m);

// A warning on standard error, kept for the JSON object too.
void warn(result* res, const std::string& text);

// A file that could be opened but not read through, with the system's
// reason.
int readfailure(status* fail);

// The tables of a run: all -n of them, or with --alpha batch after batch
// until the count decides, the decision into res.
int drawtables(const runopts* o, result* res, seqdraw draw, void* ctx,
               seqoutcome* out);

// The classic phases' random tables and p value of the table in r.
int16_t classicpasses(Run* r, const batchctx& b);

// A labelled table already read (or made in memory), with the sample
// sheet given in memory when sheet is not null: its groups applied, its
// warnings said, then the classic tables or those of any size.
int comparetable(const batchctx& b, labelled* lt, const samplesheet* sheet);

// A labelled table read from the file of tf (--compare runs its
// comparisons instead).
int labelledfile(const batchctx& b, tablefile* tf);

// Variant calls (VCF, BCF, MAF): the table built from them, written when
// asked, then read as a labelled table is.
int callsfile(const batchctx& b);

}  // namespace batchsteps

#endif  // MCSPECTRA_RUN_BATCHSTEPS_H_
