// The options of a spectrum built from calls, read and checked; the table
// written. Nothing here needs htslib: every build reads these options.
#include <cstring>

#include "core/text.h"
#include "input/variants/calls.h"
#include "platform/platform.h"

namespace {

// A position: decimal digits (commas between thousands allowed, as genome
// browsers write them), from 1 to 2^40.
bool position(const std::string& s, int64_t* v) {
  int64_t x = 0;
  bool digit = false;
  for (char ch : s) {
    // Commas are skipped wherever they stand: "1,234" and "12,34" both give 1234.
    if (ch == ',') continue;
    if (ch < '0' || ch > '9') return false;
    x = x * 10 + (ch - '0');
    // Tested at each digit: x is at most 2^40 before the next one, so x * 10 + 9 stays far below
    // the limit of int64_t, however long the string.
    if (x > (int64_t{1} << 40)) return false;
    digit = true;
  }
  *v = x;
  // An empty string, commas alone and "0" all end with x at 0 and are refused. *v is written by
  // then, so callers must go by the result.
  return digit && x >= 1;
}

// CHR:START-END (1-based, both ends in) into c; the contig's name is all
// before the last ':'.
bool readregion(const char* value, callopts* c) {
  std::string r = value;
  // The last colon splits, and the dash is looked for only after it, so the contig's name may hold
  // both: "HLA-A:01:5-90" gives the contig "HLA-A:01" and the positions 5 to 90.
  size_t colon = r.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  size_t dash = r.find('-', colon);
  if (dash == std::string::npos) return false;
  // The bounds go straight into c, so a refused region may leave them changed.
  if (!position(r.substr(colon + 1, dash - colon - 1), &c->regionstart) ||
      !position(r.substr(dash + 1), &c->regionend)) {
    return false;
  }
  c->regioncontig = r.substr(0, colon);
  return c->regionstart <= c->regionend;
}

}  // namespace

// A single -f does not count, nor does keepempty: with nothing else given, checkcallopts lets the
// run pass unchecked.
bool callopts::any() const {
  return reference != nullptr || filelist != nullptr || types != kTypesNone ||
         region != nullptr || allfilters || unique || writetable != nullptr ||
         files.size() > 1;
}

bool takecallopt(const std::string& name, const char* value, callopts* c,
                 std::string* problem) {
  if (name == "all-filters") return c->allfilters = true;
  if (name == "unique") return c->unique = true;
  std::string v = value != nullptr ? value : "";
  if (name == "mutation-types") {
    // The comma operator stores the type first and then returns true; the two lines below do the
    // same.
    if (v == "sbs96") return c->types = kTypesSbs96, true;
    if (v == "sbs6") return c->types = kTypesSbs6, true;
    if (v == "position") return c->types = kTypesPosition, true;
    if (v == "dbs78" || v == "id83") {
      *problem = "--mutation-types " + v +
                 " is not built yet (sbs96, sbs6 or position are)";
      return false;
    }
    *problem = "invalid mutation types '" + v + "' (sbs96, sbs6 or position)";
    return false;
  }
  if (name == "region") {
    // Only the pointer is kept, here and for the file names below, so value must outlive c. A
    // region that is not null is also what turns on the region test in readmaf.
    c->region = value;
    if (readregion(value, c)) return true;
    *problem = "invalid region '" + v +
               "' (CHR:START-END, positions from 1, START at most END)";
    return false;
  }
  if (v.empty()) {
    *problem = "--" + name + " needs the name of a file";
    return false;
  }
  if (name == "reference") c->reference = value;
  if (name == "write-table") c->writetable = value;
  if (name == "file-list") c->filelist = value;
  return true;
}

std::string callwords(const callopts& c) {
  std::string words;
  for (const char* f : c.files) words += " -f " + shellword(f);
  if (c.filelist != nullptr) words += " --file-list " + shellword(c.filelist);
  if (c.reference != nullptr) words += " --reference " + shellword(c.reference);
  // Indexed by calltypes, so the words must stay in the order of that enum. kTypesNone has no word
  // and is tested before the lookup.
  const char* const types[] = {nullptr, "sbs96", "sbs6", "position"};
  if (c.types != kTypesNone)
    words += std::string(" --mutation-types ") + types[c.types];
  if (c.region != nullptr) words += " --region " + shellword(c.region);
  if (c.allfilters) words += " --all-filters";
  if (c.unique) words += " --unique";
  return words;
}

bool checkcallopts(const callopts& c, bool batch, std::string* problem) {
  if (!c.any()) return true;
  if (!batch) {
    *problem = c.files.size() > 1
                   ? "several -f are read in batch mode (with -n)"
                   : "the options of variant calls need -n (they are read "
                     "in batch mode)";
    return false;
  }
  for (const char* f : c.files) {
    if (std::strcmp(f, "-") == 0) {
      *problem = "-f - cannot be given with variant calls: name the files";
      return false;
    }
  }
  // The rows tallytext writes for this type hold a position and its alleles but no contig, so they
  // are unambiguous only within one region.
  if (c.types == kTypesPosition && c.region == nullptr) {
    *problem =
        "--mutation-types position needs --region CHR:START-END (the "
        "target gene)";
    return false;
  }
  return true;
}

bool writecalltable(const char* file, const std::string& tsv,
                    std::string* why) {
  if (plat()->filereplace(file, tsv.data(), tsv.size())) return true;
  *why = plat()->filereason();
  return false;
}
