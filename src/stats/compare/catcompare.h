// The per-category figures of one comparison (--compare with
// --categories), on the calling thread: those a run of the two spectra
// alone gives with --categories (run/categoryphase.h), to the bit: each
// category's counts, expected counts, contribution and adjusted
// residuals, its exact test against the others pooled within the same
// budgets (the tests taken in the table's order, each planned before it
// is begun: which are made depends on the table alone), their Holm and BH
// adjustments within the comparison (a test not made counting as 1), and
// the max-T p values that the comparison's own random tables give.
#ifndef MCSPECTRA_STATS_COMPARE_CATCOMPARE_H_
#define MCSPECTRA_STATS_COMPARE_CATCOMPARE_H_

#include <cstdint>
#include <vector>

#include "stats/categories/categories.h"
#include "stats/categories/maxt.h"

// Everything but the labels and the max-T values into cats, one a row of
// the two-column table cells (row-major, rows >= 1).
void comparecats(const int64_t* cells, int32_t rows, std::vector<catrow>* cats);

// The max-T p values and limits of acc's random tables into cats (NaN
// when none was drawn).
void comparecatsmaxt(const maxtacc& acc, std::vector<catrow>* cats);

#endif  // MCSPECTRA_STATS_COMPARE_CATCOMPARE_H_
