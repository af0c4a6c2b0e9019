// Batch mode (-n): one comparison run without a question, from the file
// to the result on standard output in the format asked for. The file is a
// classic data file, run through the same phases as the prompt's dialogue
// (run/phases.h), or a labelled table (input/labelled.h): two spectra of
// at most 1000 mutants take the classic phases too, with the same random
// tables, others the wide tables' Monte Carlo. Its progress line is on
// standard error (run/output/progress.h); the result record
// (run/output/result.h) is printed by the output formats.
#ifndef MCSPECTRA_RUN_BATCH_H_
#define MCSPECTRA_RUN_BATCH_H_

#include <cstdint>
#include <string>

#include "core/status.h"

struct comparesink;
struct labelled;
struct result;
struct runopts;
struct samplesheet;

// Returns 0, or the code of the first classic failure (the caller reports
// it), or a failure of batch mode's own with *fail set to it (its exit
// status, its message and its place in the file).
int batchrun(int16_t nSpectraType, const runopts* o, status* fail);

// The same run's comparison of a labelled table already read (or made in
// memory: src/engine), with the sample sheet of its design given in
// memory when sheet is not null (o->groups is then not read), into *res
// (whose file names the table in messages). Nothing is printed but the
// warnings and notes on standard error and the progress lines on a
// terminal, as batchrun() has them. Returns 0 with *res complete, or a
// code as batchrun() does.
int comparelabelled(int16_t nSpectraType, const runopts* o, labelled* lt,
                    const samplesheet* sheet, result* res, status* fail);

// --compare (o->compare) over a labelled table already read (or made in
// memory: src/engine), from bytes hashing to tablehash (the run's
// fingerprint holds it; 0 for a table made in memory): its lines written
// as batchrun() writes them, or with sink not null kept in it and nothing
// written; the groups of o->groups from sheet when it is not null. Returns
// 0, or an exit status with *fail set.
int comparemany(const runopts* o, const labelled& lt, uint64_t tablehash,
                const samplesheet* sheet, comparesink* sink, status* fail);

#endif  // MCSPECTRA_RUN_BATCH_H_
