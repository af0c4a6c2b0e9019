// The comparisons --compare asks for (run/compare/comparephase.h): the
// spectra, or with --groups the sample sheet's groups, in the mode of
// pairs, rest or vs=NAME, or the lines of a contrasts file whose sides name
// spectra, groups, or several joined by '+'.
#ifndef MCSPECTRA_RUN_COMPARE_COMPARELIST_H_
#define MCSPECTRA_RUN_COMPARE_COMPARELIST_H_

#include <cstdint>

#include "core/status.h"
#include "run/compare/comparephase.h"
#include "stats/compare/compare.h"

struct labelled;

// The list of the table lt's comparisons as o asks, and in *filehash what
// the run's fingerprint takes from the files read (the sample sheet's and
// the contrasts file's bytes). Returns 0 or the exit status, with *fail
// set (the file and place of a fault in them).
int buildcomparelist(const compareasked* o, const labelled& lt, comparelist* l,
                     uint64_t* filehash, status* fail);

#endif  // MCSPECTRA_RUN_COMPARE_COMPARELIST_H_
