/*
 * Reads the two small headed files that describe a comparison, and applies a sample sheet to a
 * table of counts. parsesheet and parsecontrasts share headedfile for the header and then check
 * their lines one by one, keeping line and column numbers for later faults. matchsheet joins the
 * parsed sheet to the table's columns, giving a design of parallel arrays. poolgroups then uses
 * that design to sum the columns of the same table by group, so it must follow matchsheet and see
 * the table unchanged.
 */
#include "input/samplesheet.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "input/tablereader.h"
#include "input/tabletext.h"

using tableread::num;

namespace {

// Only a is lowered, so b must be given in lower case. Both strings have to end together: "Group"
// matches "group", but "groups" does not.
bool samename(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; i++) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The column (from 0) the header names so, or -1.
long findcolumn(const std::vector<field>& head, const char* name) {
  for (size_t c = 0; c < head.size(); c++) {
    if (samename(head[c].text, name)) return static_cast<long>(c);
  }
  return -1;
}

// The index of name in names, added when it is new.
int32_t indexof(std::vector<std::string>* names, const std::string& name) {
  // Names are only ever appended, so an index once handed out stays valid: A, B, A gives 0, 1, 0.
  // The search is linear, and its cost grows with the number of distinct names.
  for (size_t i = 0; i < names->size(); i++) {
    if ((*names)[i] == name) return static_cast<int32_t>(i);
  }
  names->push_back(name);
  return static_cast<int32_t>(names->size() - 1);
}

std::string quoted(const std::string& s) { return "\"" + printable(s) + "\""; }

// A small headed CSV or TSV (a sample sheet, a contrasts file): its lines
// that are no comment, the separator its first line (the header) takes,
// and the header's fields. False with *err set when the file holds no
// line (empty says what it needs) or the header cannot be split.
bool headedfile(const std::string& bytes, const char* empty,
                std::vector<span>* lines, char* sep, std::vector<field>* head,
                status* err) {
  std::vector<span> all;
  datalines(bytes, &all);
  for (const span& s : all) {
    // Dropping comments makes a position in lines differ from the line in the file, so faults must
    // use the span's own number.
    if (!s.comment) lines->push_back(s);
  }
  // This has to come before the header is taken from the first element, which an empty vector
  // lacks.
  if (lines->empty()) return failwith(err, kStatusData, empty, 0, 0);
  const char* p = bytes.data();
  const span& h = (*lines)[0];
  *sep = separator(p + h.begin, p + h.end);
  return splitline(p + h.begin, p + h.end, *sep, h.number, head, err);
}

}  // namespace

bool parsesheet(const std::string& bytes, samplesheet* out, status* err) {
  *out = samplesheet{};
  std::vector<span> lines;
  std::vector<field> head, f;
  char sep;
  if (!headedfile(bytes,
                  "the sample sheet is empty: it needs a header naming "
                  "the columns sample and group",
                  &lines, &sep, &head, err)) {
    return false;
  }
  const char* p = bytes.data();
  long cs = findcolumn(head, "sample"), cg = findcolumn(head, "group");
  // The stratum column is optional: -1 here is no fault, and the code below tests ch before using
  // it as an index.
  long ch = findcolumn(head, "stratum");
  out->headerline = lines[0].number;
  if (cs < 0 || cg < 0) {
    return failwith(err, kStatusData,
                    std::string("the sample sheet's header names no ") +
                        (cs < 0 ? "sample" : "group") +
                        " column (it needs sample and group)",
                    lines[0].number, 1);
  }
  out->strata = ch >= 0;
  out->groupcol = cg + 1;
  // An absent stratum does not disturb the maximum: columns 0, 2 and -1 need 3 fields. The
  // unchecked reads of f below rest on this number.
  long need = std::max(cs, std::max(cg, ch)) + 1;
  std::map<std::string, long> seen;  // each sample's line
  for (size_t k = 1; k < lines.size(); k++) {
    const span& s = lines[k];
    if (!tableread::headedline(p, s, sep, need, head.size(), &f, err))
      return false;
    const char* whats[] = {"sample", "group", "stratum"};
    long cols[] = {cs, cg, ch};
    for (int q = 0; q < 3; q++) {
      // The test of cols[q] comes first, since -1 would index outside f when the sheet has no
      // stratum column.
      if (cols[q] >= 0 && f[cols[q]].text.empty()) {
        return failwith(err, kStatusData, std::string("an empty ") + whats[q],
                        s.number, cols[q] + 1);
      }
    }
    sheetrow r = {f[cs].text, f[cg].text, ch >= 0 ? f[ch].text : "",
                  s.number,   cs + 1,     cg + 1};
    auto twice = seen.find(r.sample);
    if (twice != seen.end()) {
      return failwith(err, kStatusData,
                      "the sample " + quoted(r.sample) +
                          " is listed twice (lines " + num(twice->second) +
                          " and " + num(s.number) + ")",
                      s.number, cs + 1);
    }
    // The line must be recorded before the move below, which leaves r.sample with no dependable
    // value.
    seen[r.sample] = s.number;
    out->rows.push_back(std::move(r));
  }
  // A sheet with a header and no samples is accepted here. matchsheet refuses it later for naming
  // no group, at the header line kept above.
  return true;
}

bool matchsheet(const samplesheet& sh, const labelled& lt, sheetdesign* out,
                status* err) {
  *out = sheetdesign{};
  // Maps a table column to its sheet row, with -1 for a column the sheet does not name. With
  // columns A, B, C and sheet lines C, A it becomes 1, -1, 0.
  std::vector<int32_t> rowof(lt.spectra.size(), -1);
  for (size_t k = 0; k < sh.rows.size(); k++) {
    const sheetrow& r = sh.rows[k];
    size_t c = 0;
    while (c < lt.spectra.size() && lt.spectra[c] != r.sample) c++;
    if (c == lt.spectra.size()) {
      return failwith(
          err, kStatusData,
          "the sample " + quoted(r.sample) + " is no count column of the table",
          r.line, r.samplecol);
    }
    rowof[c] = static_cast<int32_t>(k);
  }
  // Groups and strata numbered in the sheet's order.
  std::vector<int32_t> groupof(sh.rows.size()), stratumof(sh.rows.size());
  // Numbering by sheet row keeps group numbers independent of the order of the table's columns.
  // Without a stratum column all samples share stratum 0 and out->strata stays empty.
  for (size_t k = 0; k < sh.rows.size(); k++) {
    groupof[k] = indexof(&out->groups, sh.rows[k].group);
    stratumof[k] = sh.strata ? indexof(&out->strata, sh.rows[k].stratum) : 0;
  }
  std::vector<int64_t> mutants(out->groups.size(), 0);
  // Walking the table and not the sheet puts the kept samples in table order. The four arrays grow
  // together, so one index means the same sample in each: for the example above, samples is A, C,
  // column is 0, 2 and unlisted is B.
  for (size_t c = 0; c < lt.spectra.size(); c++) {
    if (rowof[c] < 0) {
      out->unlisted.push_back(lt.spectra[c]);
      continue;
    }
    out->samples.push_back(lt.spectra[c]);
    out->column.push_back(static_cast<int32_t>(c));
    out->group.push_back(groupof[rowof[c]]);
    out->stratum.push_back(stratumof[rowof[c]]);
    mutants[groupof[rowof[c]]] += lt.coltotal[c];
  }
  for (size_t g = 0; g < out->groups.size(); g++) {
    if (mutants[g] > 0) continue;
    // Finds the group's first sheet line for the message. The search needs no bound because each
    // group number came from some row.
    size_t k = 0;
    while (groupof[k] != static_cast<int32_t>(g)) k++;
    return failwith(err, kStatusData,
                    "the group " + quoted(out->groups[g]) + " holds no mutants",
                    sh.rows[k].line, sh.rows[k].groupcol);
  }
  // Comes after the check for mutants, so a single group without any is reported as empty. The
  // fault points at the last sheet line, or at the header when there are no rows.
  if (out->groups.size() < 2) {
    return failwith(
        err, kStatusData,
        "the sample sheet names " +
            std::string(out->groups.empty() ? "no group" : "one group") +
            ": two or more are compared",
        sh.rows.empty() ? sh.headerline : sh.rows.back().line, sh.groupcol);
  }
  return true;
}

void poolgroups(const sheetdesign& d, labelled* lt,
                std::vector<int64_t>* samplecounts) {
  size_t S = d.samples.size(), G = d.groups.size();
  size_t cols = static_cast<size_t>(lt->cols);
  // Built aside because the loop still reads the old table through lt. Once it is moved into
  // place, the columns in d no longer fit *lt, so the same design must not be applied to it again.
  labelled pooled;
  pooled.spectra = d.groups;
  // Categories left out earlier stay listed, and those dropped below are added after them.
  pooled.leftout = lt->leftout;
  pooled.warnings = lt->warnings;
  pooled.header = lt->header;
  pooled.labelcolumn = lt->labelcolumn;
  pooled.labelcolumns = lt->labelcolumns;
  pooled.coltotal.assign(G, 0);
  samplecounts->clear();
  for (size_t i = 0; i < static_cast<size_t>(lt->rows); i++) {
    const int64_t* row = lt->counts.data() + i * cols;
    int64_t any = 0;
    // Only the design's samples count here, so a category found solely in unlisted samples is
    // dropped. Skipping it before anything is pushed keeps samplecounts and the pooled rows
    // aligned.
    for (size_t s = 0; s < S; s++) any += row[d.column[s]];
    if (any == 0) {
      pooled.leftout.push_back(lt->labels[i]);
      continue;
    }
    pooled.labels.push_back(lt->labels[i]);
    pooled.lines.push_back(lt->lines[i]);
    std::vector<int64_t> sums(G, 0);
    // With groups 0, 1, 0 and counts 4, 5, 6 the sums are 10 and 5, while samplecounts receives 4,
    // 5, 6 in the order of d.samples.
    for (size_t s = 0; s < S; s++) {
      sums[d.group[s]] += row[d.column[s]];
      samplecounts->push_back(row[d.column[s]]);
    }
    for (size_t g = 0; g < G; g++) {
      pooled.counts.push_back(sums[g]);
      pooled.coltotal[g] += sums[g];
    }
  }
  pooled.rows = static_cast<int32_t>(pooled.labels.size());
  pooled.cols = static_cast<int32_t>(G);
  *lt = std::move(pooled);
}

bool parsecontrasts(const std::string& bytes, std::vector<contrastrow>* out,
                    status* err) {
  // The test for no comparison at the end relies on the vector starting empty.
  out->clear();
  std::vector<span> lines;
  std::vector<field> head, f;
  char sep;
  if (!headedfile(bytes,
                  "the contrasts file is empty: it needs a header naming "
                  "the columns a and b",
                  &lines, &sep, &head, err)) {
    return false;
  }
  const char* p = bytes.data();
  long ca = findcolumn(head, "a"), cb = findcolumn(head, "b");
  if (ca < 0 || cb < 0) {
    return failwith(err, kStatusData,
                    std::string("the contrasts file's header names no ") +
                        (ca < 0 ? "a" : "b") + " column (it needs a and b)",
                    lines[0].number, 1);
  }
  long need = std::max(ca, cb) + 1;
  for (size_t k = 1; k < lines.size(); k++) {
    const span& s = lines[k];
    if (!tableread::headedline(p, s, sep, need, head.size(), &f, err))
      return false;
    // Column a is tested before b, so a line with both empty is reported for a.
    for (long c : {ca, cb}) {
      if (f[c].text.empty()) {
        return failwith(err, kStatusData,
                        std::string("an empty ") + (c == ca ? "a" : "b"),
                        s.number, c + 1);
      }
    }
    out->push_back({f[ca].text, f[cb].text, s.number, ca + 1, cb + 1});
  }
  // Unlike the sample sheet, a contrasts file with only a header is refused at once.
  if (out->empty()) {
    return failwith(err, kStatusData, "the contrasts file names no comparison",
                    lines[0].number, 0);
  }
  return true;
}
