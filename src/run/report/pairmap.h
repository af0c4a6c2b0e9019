// The report's view of many comparisons at once, from plain data: the
// samples' names and, for each comparison made between two of them, their
// indices, the comparison's q value and the cosine similarity of the two
// spectra. It makes
//
// - pairorder(): the samples in the order of a hierarchical clustering of
//   their cosine distances 1 - cosine, by average linkage (UPGMA): start
//   from each sample alone; merge the two clusters whose mean distance
//   over every pair of their samples is least (of equal means, the pair
//   met first scanning clusters by their lowest-numbered sample, the
//   first cluster then the second); until one is left. A merged cluster's
//   samples are the first cluster's, in their order, then the second's,
//   the first being the one holding the lower-numbered sample. A pair of
//   samples not among the comparisons counts as 1 (as far apart as two
//   spectra of counts can be) in the means;
// - pairmapsvg(): an SVG heat map, the samples in that order down and
//   across, each cell of a pair compared shaded by -log10 q (white at q =
//   1, darkest at the largest -log10 q, or at q = 0.01 when none is
//   larger; q = 0 takes the darkest), outlined when q <= 0.05, its SVG
//   <title> naming the pair, q and the cosine (shown on hover); the cells
//   of pairs not compared and the diagonal left grey;
// - pairtablehtml(): the comparisons as an HTML table, in the order given.
//
// Every name is escaped (htmlescape of run/report/htmlreport.h) wherever it
// is written; a comparison whose indices are not those of two distinct
// samples is left out of all three. A q value or cosine not computed is
// NaN and is written as a dash (its cell stays white; as a distance it
// counts as 1). The output depends on its inputs alone.
#ifndef MCSPECTRA_RUN_REPORT_PAIRMAP_H_
#define MCSPECTRA_RUN_REPORT_PAIRMAP_H_

#include <cstdint>
#include <string>
#include <vector>

struct paircomparison {
  int32_t a, b;   // the samples compared, indices into the names
  double q;       // the comparison's q value (BH over the run)
  double cosine;  // the cosine similarity of the two spectra
};

// The sample indices 0 to n - 1 in the clustering's order.
std::vector<int32_t> pairorder(int32_t n,
                               const std::vector<paircomparison>& pairs);

// Appends the heat map (an <svg> element with id="pairmap") to *o.
void pairmapsvg(std::string* o, const std::vector<std::string>& names,
                const std::vector<paircomparison>& pairs);

// Appends the comparisons' table (a <table> with id="pairs") to *o.
void pairtablehtml(std::string* o, const std::vector<std::string>& names,
                   const std::vector<paircomparison>& pairs);

#endif  // MCSPECTRA_RUN_REPORT_PAIRMAP_H_
