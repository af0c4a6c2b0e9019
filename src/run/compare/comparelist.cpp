/*
 * Turns the comparison request into the list the run walks: a mode, the names compared, the
 * columns behind each group and, for a contrasts file, the resolved sides. A sample sheet is
 * matched to the table first, because every mode then looks names up among its groups, and
 * contrast sides may use them as well as spectra. The bytes of the files read are chained into one
 * hash as they are used. The first fault ends the work with its exit status, so the list is
 * complete only when 0 is returned.
 */
#include "run/compare/comparelist.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/text.h"
#include "input/labelled.h"
#include "input/samplesheet.h"
#include "stats/compare/compare.h"

namespace {

int fault(status* fail, int code, const std::string& message,
          const char* file = nullptr, long line = 0, long column = 0) {
  failwith(fail, code, message, line, column);
  // The pointer itself is kept, so the name must outlive the status; the callers below pass
  // strings that belong to the request.
  fail->file = file;
  return code;
}

// The spectra and the sample sheet's groups, by name, as sides take them.
struct names {
  const labelled* lt;
  sheetdesign sd;
  // While this is false, sd is unfilled and no group name is looked up.
  bool grouped = false;
};

// A side of a contrasts file: a spectrum, a group, or several joined by
// '+' (a name that holds '+' itself is taken whole first).
bool resolveside(const names& nm, const std::string& text, compareside* side) {
  side->name = text;
  side->spectra.clear();
  std::vector<std::string> parts;
  const std::vector<std::string>& sp = nm.lt->spectra;
  size_t start = 0;
  bool whole = false;
  for (const std::string& s : sp) whole = whole || s == text;
  if (whole || nm.grouped) {
    for (const std::string& g : nm.sd.groups) whole = whole || g == text;
  }
  if (whole) {
    parts.push_back(text);
  } else {
    // "A+B+C" gives A and B here and C after the loop. A doubled or trailing '+' gives an empty
    // part, which has to match a name like the others.
    for (size_t at; (at = text.find('+', start)) != std::string::npos;) {
      parts.push_back(text.substr(start, at - start));
      start = at + 1;
    }
    parts.push_back(text.substr(start));
  }
  for (const std::string& part : parts) {
    size_t c = 0;
    while (c < sp.size() && sp[c] != part) c++;
    if (c < sp.size()) {
      side->spectra.push_back(static_cast<int32_t>(c));
      continue;
    }
    // Spectra are searched first, so a spectrum hides a group of the same name. A group adds the
    // table column of each sample in it.
    size_t g = 0;
    while (nm.grouped && g < nm.sd.groups.size() && nm.sd.groups[g] != part)
      g++;
    if (!nm.grouped || g == nm.sd.groups.size()) return false;
    for (size_t k = 0; k < nm.sd.samples.size(); k++) {
      if (nm.sd.group[k] == static_cast<int32_t>(g))
        side->spectra.push_back(nm.sd.column[k]);
    }
  }
  // The columns end up in table order, so "B+A" and "A+B" list the same ones, while the side's
  // name stays as written.
  std::sort(side->spectra.begin(), side->spectra.end());
  return true;
}

}  // namespace

int buildcomparelist(const compareasked* o, const labelled& lt, comparelist* l,
                     uint64_t* filehash, status* fail) {
  if (o->columns != nullptr && o->groups != nullptr)
    return fault(fail, 64, "--compare takes --columns or --groups, not both");
  names nm;
  nm.lt = &lt;
  *filehash = kFnvBasis;
  if (o->groups != nullptr) {
    std::string bytes;
    samplesheet sh;
    status e;
    // The sheet given in memory (src/engine's), or else read from its file.
    bool given = o->sheet != nullptr;
    if ((!given &&
         (!readbytes(o->groups, &bytes, &e) || !parsesheet(bytes, &sh, &e))) ||
        !matchsheet(given ? *o->sheet : sh, lt, &nm.sd, &e)) {
      return fault(fail, e.code, e.message, o->groups, e.line, e.column);
    }
    nm.grouped = true;
    *filehash = fnv1a64(bytes.data(), bytes.size(), *filehash);
  }
  // pairs, rest and vs compare the spectra, or with --groups the groups.
  if (nm.grouped) {
    // A group's position in names is also its position in units, which holds its columns.
    l->names = nm.sd.groups;
    l->units.assign(nm.sd.groups.size(), std::vector<int32_t>());
    for (size_t k = 0; k < nm.sd.samples.size(); k++)
      l->units[nm.sd.group[k]].push_back(nm.sd.column[k]);
  } else {
    l->names = lt.spectra;
  }
  // The keywords are tried before the file, so a contrasts file named just "pairs" or "rest"
  // cannot be reached by that name.
  const char* v = o->compare;
  if (std::strcmp(v, "pairs") == 0 || std::strcmp(v, "rest") == 0) {
    l->mode = v[0] == 'p' ? kComparePairs : kCompareRest;
  } else if (std::strncmp(v, "vs=", 3) == 0) {
    l->mode = kCompareVs;
    size_t k = 0;
    while (k < l->names.size() && l->names[k] != v + 3) k++;
    if (k == l->names.size()) {
      return fault(fail, 64,
                   "--compare vs=" + printable(v + 3) + ": no " +
                       (nm.grouped ? "group" : "spectrum") + " of that name");
    }
    // This indexes l->names, so it is a group's number when groups are compared and a table column
    // otherwise.
    l->reference = static_cast<int32_t>(k);
  } else {
    l->mode = kCompareList;
    // The contrasts file's hash continues from the sheet's, so a change in either file's bytes
    // enters the one value.
    std::string bytes;
    std::vector<contrastrow> rows;
    status e;
    if (!readbytes(v, &bytes, &e) || !parsecontrasts(bytes, &rows, &e))
      return fault(fail, e.code, e.message, v, e.line, e.column);
    *filehash = fnv1a64(bytes.data(), bytes.size(), *filehash);
    for (const contrastrow& r : rows) {
      compareside a, b;
      const std::string* texts[] = {&r.a, &r.b};
      compareside* sides[] = {&a, &b};
      for (int s = 0; s < 2; s++) {
        if (!resolveside(nm, *texts[s], sides[s])) {
          return fault(fail, 65,
                       "\"" + printable(*texts[s]) + "\" names no spectrum" +
                           (nm.grouped ? " or group" : "") + " of the table",
                       v, r.line, s == 0 ? r.acol : r.bcol);
        }
      }
      // The sides go in as neighbours: row r of the file has its first side at given[2r] and its
      // second at given[2r + 1].
      l->given.push_back(a);
      l->given.push_back(b);
    }
  }
  if (comparecount(*l) == 0)
    return fault(fail, 65, "the table gives no comparison to make");
  return 0;
}
