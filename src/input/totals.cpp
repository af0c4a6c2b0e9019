/*
 * Finds the column or line that holds the sums of the others, by its name first and else by
 * arithmetic over counts laid out row by row, with *named telling which and -1 for none.
 */
#include "input/totals.h"

#include "input/fieldkind.h"

int totalcolumn(const std::vector<std::string>& names,
                const std::vector<int64_t>& counts, size_t rows, size_t cols,
                bool* named) {
  for (size_t c = 0; c < cols; c++) {
    if (totalname(names[c])) {
      *named = true;
      return static_cast<int>(c);
    }
  }
  *named = false;
  // With two columns, equal counts would make each the other's sum.
  if (cols < 3) return -1;
  for (size_t c = 0; c < cols; c++) {
    bool sum = true, any = false;
    for (size_t i = 0; i < rows && sum; i++) {
      const int64_t* row = &counts[i * cols];
      int64_t others = 0;
      for (size_t k = 0; k < cols; k++) {
        if (k != c) others += row[k];
      }
      sum = row[c] == others;
      any = any || row[c] != 0;
    }
    // A table of zeros fits every column, so one count must differ from 0.
    if (sum && any) return static_cast<int>(c);
  }
  return -1;
}

int64_t totalline(const std::vector<std::string>& labels,
                  const std::vector<int64_t>& counts, size_t rows, size_t cols,
                  bool* named) {
  for (size_t i = 0; i < labels.size(); i++) {
    if (totalname(labels[i])) {
      *named = true;
      return static_cast<int64_t>(i);
    }
  }
  *named = false;
  // Three lines at least must stand above the last, the one line tested: 1, 2, 3, then 6.
  if (rows < 4) return -1;
  size_t last = rows - 1;
  bool any = false;
  for (size_t j = 0; j < cols; j++) {
    int64_t above = 0;
    for (size_t i = 0; i < last; i++) above += counts[i * cols + j];
    if (counts[last * cols + j] != above) return -1;
    any = any || above != 0;
  }
  return any ? static_cast<int64_t>(last) : -1;
}
