// The options' table, and the lookup of a name in it: exact, a beginning
// of one name, or the closest names suggested.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "run/options/optdefs.h"

namespace opts {

const optdef kOpts[] = {
    {"file", 'f', true, OPT_FILE},
    {"iterations", 'n', true, OPT_ITER},
    {"seed", 's', true, OPT_SEED},
    {"format", 0, true, OPT_FORMAT},
    {"exact", 0, false, OPT_EXACT},
    {"exact-seconds", 0, true, OPT_EXACTSECS},
    {"columns", 0, true, OPT_COLUMNS},
    {"categories", 0, false, OPT_CATEGORIES},
    {"report", 0, true, OPT_REPORT},
    {"groups", 0, true, OPT_GROUPS},
    {"long", 0, false, OPT_LONG},
    {"model", 0, true, OPT_MODEL},
    {"statistic", 0, true, OPT_STATISTIC},
    {"jobs", 'j', true, OPT_JOBS},
    {"compare", 0, true, OPT_COMPARE},
    {"shard", 0, true, OPT_SHARD},
    {"effect-intervals", 0, false, OPT_EFFECTIV},
    {"alpha", 0, true, OPT_ALPHA},
    {"risk", 0, true, OPT_RISK},
    {"reference", 0, true, OPT_CALLS},
    {"file-list", 0, true, OPT_CALLS},
    {"mutation-types", 0, true, OPT_CALLS},
    {"region", 0, true, OPT_CALLS},
    {"all-filters", 0, false, OPT_CALLS},
    {"unique", 0, false, OPT_CALLS},
    {"write-table", 0, true, OPT_CALLS},
    {"help", 'h', false, OPT_H},
    {"version", 'V', false, OPT_V},
};

const size_t kOptCount = sizeof kOpts / sizeof kOpts[0];

namespace {

// How far a misspelt name may be from an option's and still be taken for
// it: one slip in a short name, two from six letters on. A name of two
// letters or fewer is too short to guess from.
size_t slipsallowed(size_t len) { return len <= 2 ? 0 : len < 6 ? 1 : 2; }

// How close name is to option d, twice the edit distance: from the whole
// name, or, since any unambiguous beginning is taken, one more from d's
// beginning of about name's length (a slip in a shortened name,
// "--catgor"), so that a whole name wins over a beginning as far away
// ("--exacct" is --exact, not --exact-seconds). Beginnings count only for
// names of five letters or more, where they say enough to tell options
// apart.
size_t closeness(const std::string& name, const optdef& d) {
  std::string full = d.name;
  size_t best = 2 * editdistance(name, full);
  if (name.size() >= 5) {
    for (size_t k = name.size() - 1; k <= name.size() + 1; k++) {
      if (k < full.size()) {
        best = std::min(best, 2 * editdistance(name, full.substr(0, k)) + 1);
      }
    }
  }
  return best;
}

}  // namespace

// " (did you mean --x?)", or "--x or --y", for the options closest to a
// name that is none, as long as they are close enough; "" when none is.
std::string suggestion(const std::string& name) {
  if (name.size() > 32) return "";  // far longer than any option's name
  size_t limit = 2 * slipsallowed(name.size()) + 1;
  size_t best = limit;
  std::vector<const char*> closest;
  for (size_t i = 0; i < kOptCount; i++) {
    const optdef& d = kOpts[i];
    size_t k = closeness(name, d);
    if (k > limit) continue;
    if (k < best) {
      best = k;
      closest.clear();
    }
    if (k == best) closest.push_back(d.name);
  }
  if (closest.empty()) return "";
  std::string s = " (did you mean ";
  for (size_t i = 0; i < closest.size(); i++) {
    if (i > 0) s += i + 1 == closest.size() ? " or " : ", ";
    s += std::string("--") + closest[i];
  }
  return s + "?)";
}

// The long option named by arg (without its "--" and any "=value"): an
// exact name, or the start of exactly one name. Otherwise the problem
// names the closest options, or those that begin so.
const optdef* findlong(const std::string& name, std::string* problem) {
  const optdef* found = nullptr;
  std::string starting;
  int matches = 0;
  for (size_t i = 0; i < kOptCount; i++) {
    const optdef& d = kOpts[i];
    if (name == d.name) return &d;
    if (std::strncmp(d.name, name.c_str(), name.size()) == 0) {
      found = &d;
      starting += std::string(matches == 0 ? "" : ", ") + "--" + d.name;
      matches++;
    }
  }
  if (matches == 1) return found;
  if (matches == 0) {
    *problem = "unrecognized option '--" + name + "'" + suggestion(name);
  } else {
    *problem = "ambiguous option '--" + name + "' (" + starting + ")";
  }
  return nullptr;
}

const optdef* findshort(char c) {
  for (size_t i = 0; i < kOptCount; i++) {
    const optdef& d = kOpts[i];
    if (d.letter == c) return &d;
  }
  return nullptr;
}

}  // namespace opts

bool jsonasked(int argc, const char* const* argv) {
  bool json = false;  // as the last --format says, like the parser
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) break;
    if (a[0] != '-' || a[1] != '-') continue;
    const char* eq = std::strchr(a + 2, '=');
    std::string name = eq ? std::string(a + 2, eq) : std::string(a + 2);
    std::string ignored;
    const opts::optdef* d =
        name.empty() ? nullptr : opts::findlong(name, &ignored);
    if (d == nullptr || d->id != opts::OPT_FORMAT) continue;
    const char* value = eq ? eq + 1 : i + 1 < argc ? argv[i + 1] : "";
    json = std::strcmp(value, "json") == 0;
  }
  return json;
}
