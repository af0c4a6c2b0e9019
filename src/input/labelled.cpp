/*
 * Turns the body of a labelled table into counts, takes out totals and categories without mutants,
 * and loads the bytes of such a file. readbody fills labels, lines, counts and coltotal,
 * leaveouttotals edits them in place, and finish moves the result into *out, so it has to come
 * last. counts is one flat array, row after row, and must shrink together with rows, cols and
 * chosen. Failures travel up as false with *err filled; parselabelled then empties *out and also
 * turns exhausted memory into a status.
 */
#include "input/labelled.h"

#include <new>
#include <unordered_map>

#include "input/fieldkind.h"
#include "input/tablehints.h"
#include "input/tablereader.h"
#include "input/tabletext.h"
#include "input/totals.h"
#include "platform/platform.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this source.
const size_t kMaxTableBytes = kMaxStdinFile;

namespace tableread {

bool reader::readbody() {
  coltotal.assign(cols, 0);
  std::unordered_map<std::string, long> seen;
  for (size_t i : body) {
    long line = all[i].number;
    split(all[i], sep, &f, err);
    std::string label;
    // A line number cannot occur twice, so the check for duplicates below is needed only with
    // label columns.
    if (lead == 0) label = num(line);
    // Several leading columns make one label: "C>A" and "ACA" become "C>A ACA". Empty fields are
    // skipped and add no blank.
    for (size_t c = 0; c < lead; c++) {
      if (f[c].text.empty()) continue;
      if (!checkutf8(f[c].text, "the label", line, static_cast<long>(c) + 1,
                     err))
        return false;
      if (!label.empty()) label += ' ';
      label += f[c].text;
    }
    if (lead > 0) {
      if (label.empty())
        return failwith(err, kStatusData, "a category with no label", line, 1);
      // emplace leaves an existing entry alone, so on a duplicate got.first->second is still the
      // line where the label first stood. The map keeps its own copy, which allows the move of
      // label below.
      auto got = seen.emplace(label, line);
      if (!got.second)
        return failwith(err, kStatusData,
                        "the label \"" + printable(label) + "\" is on line " +
                            num(got.first->second) + " and on line " +
                            num(line),
                        line, 1);
    }
    for (size_t j = 0; j < cols; j++) {
      if (!readcount(f[chosen[j]].text, j, line)) return false;
    }
    labels.push_back(std::move(label));
    lines.push_back(line);
  }
  rows = labels.size();
  return true;
}

// One count of spectrum j on the line, added to its total.
bool reader::readcount(const std::string& text, size_t j, long line) {
  // chosen counts columns from 0, the messages from 1.
  long column = static_cast<long>(chosen[j]) + 1;
  int64_t v = 0;
  int whole = wholenumber(text, &v);
  if (whole == 0) {
    std::string m =
        text.empty()
            ? "an empty field is not a whole number of mutants"
            : "\"" + printable(text) + "\" is not a whole number of mutants";
    // "0.25" and "12%" get the extra hint; "+5" and "1,000" are refused without it.
    if (kindof(text) == kNumber &&
        text.find_first_of(".%") != std::string::npos)
      m += ": counts of mutants are needed, not proportions or percentages";
    return failwith(err, kStatusData, m, line, column);
  }
  if (whole == 2)
    return failwith(err, kStatusData,
                    "\"" + printable(text) +
                        "\" is more mutants than a count may hold (2147483647)",
                    line, column);
  // The total so far and v are each within the limit, so the 64-bit sum cannot overflow before it
  // is checked.
  coltotal[j] += v;
  if (coltotal[j] > kMaxCount)
    return failwith(err, kStatusData,
                    "the mutants of " + colname(names, header, chosen[j]) +
                        " pass 2147483647 here",
                    line, column);
  // readbody calls this in the order of j, which puts the value at counts[i * cols + j].
  counts.push_back(v);
  return true;
}

// A total beside the spectra or below the categories is left out, and
// said; --columns compares whatever columns it names.
void reader::leaveouttotals() {
  std::vector<std::string> chosennames;
  for (size_t c : chosen) chosennames.push_back(names[c]);
  bool named = false;
  // At least three columns are required, so that two remain to compare once one is dropped.
  int tc = columns == nullptr && cols >= 3
               ? totalcolumn(chosennames, counts, rows, cols, &named)
               : -1;
  if (tc >= 0) {
    warn(colname(names, header, chosen[tc]) +
         (named ? " is named as a total" : " is the sum of the other columns") +
         ": left out (--columns names the columns to compare)");
    std::vector<int64_t> kept;
    kept.reserve(rows * (cols - 1));
    // tc is an index into chosen, not a column of the file. With cols 3 and tc 2, the rows 2 3 5
    // and 1 4 5 become 2 3 1 4, and cols drops to 2.
    for (size_t i = 0; i < rows; i++) {
      for (size_t j = 0; j < cols; j++) {
        if (j != static_cast<size_t>(tc)) kept.push_back(counts[i * cols + j]);
      }
    }
    counts.swap(kept);
    chosen.erase(chosen.begin() + tc);
    coltotal.erase(coltotal.begin() + tc);
    cols--;
  }
  // Without label columns the labels are mere line numbers, so an empty list is passed. counts and
  // cols are already free of a total column here.
  int64_t tl = totalline(lead > 0 ? labels : std::vector<std::string>(), counts,
                         rows, cols, &named);
  if (tl < 0) return;
  warn("line " + num(lines[tl]) +
       (lead > 0 ? " (\"" + printable(labels[tl]) + "\")" : "") +
       (named ? " is named as a total" : " is the sum of the lines above it") +
       ": left out");
  // Has to run before the erase, while the row is still there: counts 10 and 20 above a total of
  // 30 gave 60, and this brings it back to 30.
  for (size_t j = 0; j < cols; j++) coltotal[j] -= counts[tl * cols + j];
  labels.erase(labels.begin() + tl);
  lines.erase(lines.begin() + tl);
  counts.erase(counts.begin() + tl * cols, counts.begin() + (tl + 1) * cols);
  rows--;
}

// A first column of counts that rises from line to line is as a rule a
// column of positions: refused with the ways out.
bool reader::refusepositions() {
  // True means the reading goes on. One equal or falling step, as in 3, 7, 7, clears the column,
  // and the minimum of five rows also covers the three counts the message quotes.
  if (columns != nullptr || rows < 5) return true;
  for (size_t i = 1; i < rows; i++) {
    if (counts[i * cols] <= counts[(i - 1) * cols]) return true;
  }
  return failwith(
      err, kStatusData,
      colname(names, header, chosen[0]) + " rises from line to line (" +
          std::to_string(counts[0]) + ", " + std::to_string(counts[cols]) +
          ", " + std::to_string(counts[2 * cols]) +
          ", ...) as positions do: name the spectra to compare with "
          "--columns, or name the column \"Position\" in a header",
      lines[0], static_cast<long>(chosen[0]) + 1);
}

// The categories without mutants left out, and the table as it is
// compared.
bool reader::finish() {
  // A row left out holds only zeros, so coltotal stays right without a correction. The labels are
  // moved from, so they cannot be used after this loop.
  for (size_t i = 0; i < rows; i++) {
    bool any = false;
    for (size_t j = 0; j < cols; j++) any = any || counts[i * cols + j] != 0;
    if (!any) {
      out->leftout.push_back(std::move(labels[i]));
      continue;
    }
    out->labels.push_back(std::move(labels[i]));
    out->lines.push_back(lines[i]);
    out->counts.insert(out->counts.end(), counts.begin() + i * cols,
                       counts.begin() + (i + 1) * cols);
  }
  for (size_t c : chosen) out->spectra.push_back(names[c]);
  out->coltotal = coltotal;
  size_t kept = out->labels.size();
  // With the rows 0 0 and 3 1, one category is kept and the message reads "only 1 category holds
  // mutants (1 left out with none)".
  if (kept < 2) {
    std::string m = kept == 0 ? "no category holds mutants"
                              : "only 1 category holds mutants";
    if (!out->leftout.empty())
      m += " (" + num(static_cast<long>(out->leftout.size())) +
           " left out with none)";
    return failwith(err, kStatusData, m + ": two or more are compared", 0, 0);
  }
  for (size_t j = 0; j < cols && !emptyspectra; j++) {
    if (out->coltotal[j] == 0)
      return failwith(err, kStatusData,
                      colname(names, header, chosen[j]) + " holds no mutants",
                      0, static_cast<long>(chosen[j]) + 1);
  }
  out->rows = static_cast<int32_t>(kept);
  out->cols = static_cast<int32_t>(cols);
  out->header = header;
  out->labelcolumn = lead > 0;
  out->labelcolumns = static_cast<int32_t>(lead);
  return true;
}

bool parse(const std::string& bytes, const char* columns, bool emptyspectra,
           labelled* out, status* err) {
  *out = labelled{};
  reader r(bytes, columns, out, err);
  r.emptyspectra = emptyspectra;
  return r.read();
}

}  // namespace tableread

using tableread::parse;

bool parselabelled(const std::string& bytes, const char* columns, labelled* out,
                   status* err, bool emptyspectra) {
  // Covers the whole parse, so that running out of memory at any depth becomes a status instead of
  // an exception for the caller.
  try {
    if (parse(bytes, columns, emptyspectra, out, err)) return true;
    *out = labelled{};  // nothing half read is left
    return false;
  } catch (const std::bad_alloc&) {
    *out = labelled{};
    return failwith(err, kStatusNoMemory, "not enough memory for the table", 0,
                    0);
  }
}

bool readbytes(const char* name, std::string* bytes, status* err) {
  bytes->clear();
  bool fromstdin = name[0] == '-' && name[1] == '\0';
  pfile* f = fromstdin ? plat()->stdinopen() : plat()->fileopen(name);
  auto why = [](const char* what) {
    std::string r = plat()->filereason();
    return r.empty() ? std::string(what) : std::string(what) + " (" + r + ")";
  };
  if (f == nullptr)
    return failwith(err, kStatusCannotRead, why("cannot be opened"), 0, 0);
  try {
    unsigned char buf[65536];
    for (;;) {
      long got = plat()->fileread(f, buf, sizeof buf);
      if (got == 0) break;
      if (got < 0) {
        // The reason is fetched before the close, while the failed read is still the last file
        // operation.
        std::string m = why("cannot be read");
        plat()->fileclose(f);
        return failwith(err, kStatusCannotRead, m, 0, 0);
      }
      // Checked before appending, so *bytes never grows past the limit; a file of exactly that
      // size is accepted.
      if (bytes->size() + static_cast<size_t>(got) > kMaxTableBytes) {
        plat()->fileclose(f);
        bytes->clear();
        return failwith(err, kStatusCannotRead,
                        "holds more than 256 MiB, the most a table may hold", 0,
                        0);
      }
      bytes->append(reinterpret_cast<const char*>(buf),
                    static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    // append may throw while the file is open, so it is closed here too.
    plat()->fileclose(f);
    bytes->clear();
    return failwith(err, kStatusNoMemory, "not enough memory to read the file",
                    0, 0);
  }
  plat()->fileclose(f);
  return true;
}
