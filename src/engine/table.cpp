/*
 * Turns a table and design held in memory into the labelled table and sample sheet that the
 * comparison takes, and builds such a table from long triples or plain arrays. The shape is
 * checked first, since the loops over the counts index by it; then come the counts and totals, and
 * only then are the rows of zeros dropped. The first fault ends the work with a false return, its
 * place counted from 1 in the caller's own numbering.
 */
#include "engine/table.h"

#include <map>
#include <string>
#include <utility>

#include "core/text.h"
#include "input/tablereader.h"  // kMaxCount

namespace {

std::string quoted(const std::string& s) { return "\"" + printable(s) + "\""; }

bool shapefault(status* err, const std::string& message) {
  return failwith(err, kStatusUsage, message);
}

// The table's own faults, before any count is read.
bool checkshape(const enginetable& t, status* err) {
  // A single category passes here: the need for two is tested in tablelabelled(), once the empty
  // rows are gone.
  if (t.rows < 1 || t.cols < 2)
    return failwith(err, kStatusData,
                    "the table holds " + std::to_string(t.rows) +
                        " categories and " + std::to_string(t.cols) +
                        " spectra: two or more spectra are compared");
  // The cast makes the product one of size_t, which where that has 64 bits holds even 100000 x
  // 50000. Both factors are known to be positive by now, and equality here keeps every later
  // counts[i * cols + j] in range.
  if (t.counts.size() != static_cast<size_t>(t.rows) * t.cols)
    return shapefault(err, "the counts are not rows x columns");
  if (!t.labels.empty() && t.labels.size() != static_cast<size_t>(t.rows))
    return shapefault(err, "the labels are not one a category");
  if (!t.spectra.empty() && t.spectra.size() != static_cast<size_t>(t.cols))
    return shapefault(err, "the spectra's names are not one a column");
  return true;
}

}  // namespace

// Reads the counts twice: once to check them and sum the columns, once to copy the rows that hold
// something. A failure can leave *out partly filled, so it is of use only after a true return.
bool tablelabelled(const enginetable& t, bool grouped, labelled* out,
                   status* err) {
  *out = labelled{};
  if (!checkshape(t, err)) return false;
  const size_t cols = static_cast<size_t>(t.cols);
  std::vector<int64_t> total(cols, 0);
  for (size_t i = 0; i < static_cast<size_t>(t.rows); i++) {
    for (size_t j = 0; j < cols; j++) {
      int64_t v = t.counts[i * cols + j];
      long line = static_cast<long>(i) + 1, col = static_cast<long>(j) + 1;
      if (v < 0 || v > tableread::kMaxCount)
        return failwith(err, kStatusData,
                        "the count " + std::to_string(v) +
                            " is not a whole number from 0 to 2147483647",
                        line, col);
      total[j] += v;
      // Tested after each addition, so the 64-bit sum stops growing as soon as it passes the
      // limit, and the place given is the cell that took it past.
      if (total[j] > tableread::kMaxCount)
        return failwith(err, kStatusData,
                        "the spectrum's total passes 2147483647", line, col);
    }
  }
  for (size_t j = 0; j < cols; j++) {
    out->spectra.push_back(t.spectra.empty() ? "column " + std::to_string(j + 1)
                                             : t.spectra[j]);
  }
  for (size_t i = 0; i < static_cast<size_t>(t.rows); i++) {
    std::string label = t.labels.empty() ? std::to_string(i + 1) : t.labels[i];
    bool any = false;
    for (size_t j = 0; j < cols; j++) any = any || t.counts[i * cols + j] != 0;
    if (!any) {
      out->leftout.push_back(std::move(label));
      continue;
    }
    out->labels.push_back(std::move(label));
    // The row's number in the table as given, not among those kept: when the second of three rows
    // is all zeros, lines holds 1 and 3. Default labels are made from the same number, so they too
    // read "1" and "3".
    out->lines.push_back(static_cast<long>(i) + 1);
    out->counts.insert(out->counts.end(), t.counts.begin() + i * cols,
                       t.counts.begin() + (i + 1) * cols);
  }
  // The dropped rows held only zeros, so sums taken over every row are also those of the kept
  // ones.
  out->coltotal = total;
  size_t kept = out->labels.size();
  if (kept < 2) {
    std::string m = kept == 0 ? "no category holds mutants"
                              : "only 1 category holds mutants";
    if (!out->leftout.empty())
      m += " (" + std::to_string(out->leftout.size()) + " left out with none)";
    return failwith(err, kStatusData, m + ": two or more are compared");
  }
  for (size_t j = 0; j < cols && !grouped; j++) {
    if (total[j] == 0)
      return failwith(err, kStatusData,
                      quoted(out->spectra[j]) + " holds no mutants", 0,
                      static_cast<long>(j) + 1);
  }
  out->rows = static_cast<int32_t>(kept);
  out->cols = static_cast<int32_t>(cols);
  out->header = !t.spectra.empty();
  out->labelcolumn = !t.labels.empty();
  out->labelcolumns = out->labelcolumn ? 1 : 0;
  return true;
}

// Copies the design row by row in its own order. Whether a sample names a spectrum of the table is
// not checked here.
bool tablesheet(const enginetable& t, samplesheet* out, status* err) {
  *out = samplesheet{};
  const size_t n = t.samples.size();
  if (t.groups.size() != n || (!t.strata.empty() && t.strata.size() != n))
    return shapefault(err,
                      "the design's samples, groups and strata differ "
                      "in length");
  out->strata = !t.strata.empty();
  out->groupcol = 2;
  std::map<std::string, long> seen;  // each sample's number
  for (size_t k = 0; k < n; k++) {
    long line = static_cast<long>(k) + 1;
    sheetrow r = {t.samples[k], t.groups[k], out->strata ? t.strata[k] : "",
                  line,         1,           2};
    const char* whats[] = {"sample", "group", "stratum"};
    const std::string* texts[] = {&r.sample, &r.group, &r.stratum};
    // The index also gives the fault's column: q + 1 is 1 for the sample, 2 for the group, 3 for
    // the stratum. Without strata the third text is empty in every row, so it must not be tested.
    for (int q = 0; q < (out->strata ? 3 : 2); q++) {
      if (texts[q]->empty())
        return failwith(err, kStatusData, std::string("an empty ") + whats[q],
                        line, q + 1);
    }
    auto twice = seen.find(r.sample);
    if (twice != seen.end())
      return failwith(err, kStatusData,
                      "the sample " + quoted(r.sample) +
                          " is listed twice (samples " +
                          std::to_string(twice->second) + " and " +
                          std::to_string(line) + ")",
                      line, 1);
    // Recorded before the row is moved into the sheet, after which r.sample can no longer be
    // relied on.
    seen[r.sample] = line;
    out->rows.push_back(std::move(r));
  }
  return true;
}

// Works in two passes, as a cell's index needs the final number of columns: the first numbers the
// samples and categories, the second places the counts. The triples (s1, x, 4), (s2, y, 1), (s1,
// y, 2) give spectra s1 and s2, labels x and y, and counts 4 0 2 1. A failure can leave *out
// partly filled.
bool enginewiden(const std::vector<std::string>& sample,
                 const std::vector<std::string>& category,
                 const std::vector<int64_t>& count, enginetable* out,
                 status* err) {
  *out = enginetable{};
  const size_t n = count.size();
  if (sample.size() != n || category.size() != n)
    return shapefault(err,
                      "the samples, categories and counts differ in "
                      "length");
  std::map<std::string, int32_t> col, row;
  std::vector<int32_t> ci(n), ri(n);
  for (size_t k = 0; k < n; k++) {
    // The map's size before the insertion is the next free index, so new names get 0, 1, 2 and so
    // on. For a name already there emplace() changes nothing, and c.first leads to its first
    // index.
    auto c = col.emplace(sample[k], static_cast<int32_t>(col.size()));
    if (c.second) out->spectra.push_back(sample[k]);
    auto r = row.emplace(category[k], static_cast<int32_t>(row.size()));
    if (r.second) out->labels.push_back(category[k]);
    ci[k] = c.first->second;
    ri[k] = r.first->second;
    if (count[k] < 0 || count[k] > tableread::kMaxCount)
      return failwith(err, kStatusData,
                      "the count " + std::to_string(count[k]) +
                          " is not a whole number from 0 to 2147483647",
                      static_cast<long>(k) + 1, 3);
  }
  out->rows = static_cast<int32_t>(row.size());
  out->cols = static_cast<int32_t>(col.size());
  const size_t cols = col.size();
  out->counts.assign(row.size() * cols, 0);
  // Triples are numbered from 1, so 0 means not given yet. The counts could not tell this, since a
  // pair may be given with a count of 0.
  std::vector<long> at(row.size() * cols, 0);  // each pair's triple
  for (size_t k = 0; k < n; k++) {
    size_t q = static_cast<size_t>(ri[k]) * cols + static_cast<size_t>(ci[k]);
    if (at[q] != 0)
      return failwith(err, kStatusData,
                      "the sample " + quoted(sample[k]) + " and category " +
                          quoted(category[k]) + " are given twice (" +
                          std::to_string(at[q]) + " and " +
                          std::to_string(k + 1) + ")",
                      static_cast<long>(k) + 1, 1);
    at[q] = static_cast<long>(k) + 1;
    out->counts[q] = count[k];
  }
  return true;
}

void enginecounts(enginetable* t, const int64_t* counts, int32_t rows,
                  int32_t cols) {
  // A negative size becomes an empty table, which checkshape() refuses later; cast to size_t it
  // would be a huge length.
  if (rows < 0 || cols < 0) rows = cols = 0;
  t->rows = rows;
  t->cols = cols;
  t->counts.assign(counts, counts + static_cast<size_t>(rows) * cols);
}

// As for 64-bit counts, each value being widened as assign() copies it.
void enginecounts(enginetable* t, const int32_t* counts, int32_t rows,
                  int32_t cols) {
  if (rows < 0 || cols < 0) rows = cols = 0;
  t->rows = rows;
  t->cols = cols;
  t->counts.assign(counts, counts + static_cast<size_t>(rows) * cols);
}
