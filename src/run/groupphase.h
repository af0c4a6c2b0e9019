// Samples as the units, in batch mode's run (--groups): the sample sheet
// applied to the table just read, the group test once the pooled one is
// done, and the categories' figures by groups.
#ifndef MCSPECTRA_RUN_GROUPPHASE_H_
#define MCSPECTRA_RUN_GROUPPHASE_H_

#include "core/status.h"

struct labelled;
struct result;
struct runopts;
struct samplesheet;

// The sample sheet of --groups read (or the sheet given, when not null:
// a design held in memory) and matched with the table: the table becomes
// the groups' pooled one, and the samples' own counts the group test's
// design (res->design). Returns 0, or the failure's status with *fail set
// (the sheet's faults at their place in the sheet).
int applygroups(const runopts* o, labelled* lt, result* res, status* fail,
                const samplesheet* given = nullptr);

// The group test and each group's heterogeneity, into res. Returns 0 or
// the failure's status with *fail set.
int grouppass(const runopts* o, result* res, status* fail);

// Each category's share of each group's mutants, and its max-T p value
// over the reassignments, into res->cats.
void groupcategories(result* res);

#endif  // MCSPECTRA_RUN_GROUPPHASE_H_
