// A total among the counts of a labelled table: the column or the line a
// spreadsheet adds beside the samples or below the categories. Read as a
// spectrum it would be compared with the very spectra it sums (a p value
// near 1 whatever they hold); read as a category it doubles every count.
//
// A column is a total when its header says so (input/fieldkind.h's
// totalname), or, with three count columns or more, when it equals the sum
// of the other columns on every line. A line is a total when its label
// says so, or, with four lines or more, when the last line equals the sum
// of the lines above it in every column. (With two columns a sum is a copy:
// a spectrum equal to another is no total; below three lines above it, a
// sparse table's sum is too often chance.)
#ifndef MCSPECTRA_INPUT_TOTALS_H_
#define MCSPECTRA_INPUT_TOTALS_H_

#include <cstdint>
#include <string>
#include <vector>

// The column (from 0) of counts[rows x cols] that is a total, or -1; *named
// says whether its name told.
int totalcolumn(const std::vector<std::string>& names,
                const std::vector<int64_t>& counts, size_t rows, size_t cols,
                bool* named);

// The line (from 0) that is a total, or -1; labels may be empty (no label
// column), and then only the sum tells.
int64_t totalline(const std::vector<std::string>& labels,
                  const std::vector<int64_t>& counts, size_t rows, size_t cols,
                  bool* named);

#endif  // MCSPECTRA_INPUT_TOTALS_H_
