#include "run/options.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "input/datafile.h"
#include "platform/platform.h"
#include "run/compare/comparephase.h"
#include "stats/rng/ranmar.h"

namespace {

enum OptId {
  OPT_FILE,
  OPT_ITER,
  OPT_SEED,
  OPT_FORMAT,
  OPT_EXACT,
  OPT_EXACTSECS,
  OPT_COLUMNS,
  OPT_CATEGORIES,
  OPT_REPORT,
  OPT_GROUPS,
  OPT_LONG,
  OPT_MODEL,
  OPT_JOBS,
  OPT_COMPARE,
  OPT_SHARD,
  OPT_EFFECTIV,
  OPT_H,
  OPT_V
};

struct optdef {
  const char* name;  // long form
  char letter;       // short form, or 0
  bool hasarg;
  OptId id;
};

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
    {"jobs", 'j', true, OPT_JOBS},
    {"compare", 0, true, OPT_COMPARE},
    {"shard", 0, true, OPT_SHARD},
    {"effect-intervals", 0, false, OPT_EFFECTIV},
    {"help", 'h', false, OPT_H},
    {"version", 'V', false, OPT_V},
};

// Decimal digits only, at least one, of a value at most top.
bool decimal(const char* s, uint64_t top, uint64_t* v) {
  if (*s == '\0') return false;
  uint64_t x = 0;
  for (; *s; s++) {
    if (*s < '0' || *s > '9') return false;
    x = x * 10 + static_cast<uint64_t>(*s - '0');
    if (x > top) return false;
  }
  *v = x;
  return true;
}

// A decimal whole number from 0 to 4294967295.
bool parsecount(const char* s, uint32_t* v) {
  uint64_t x;
  if (!decimal(s, UINT32_MAX, &x)) return false;
  *v = static_cast<uint32_t>(x);
  return true;
}

// A seed: decimal digits, within the seeds that give distinct streams.
bool parseseed(const char* s, int32_t* v) {
  if (*s == '+') s++;
  uint64_t x;
  if (!decimal(s, static_cast<uint64_t>(kSeedMax), &x)) return false;
  *v = static_cast<int32_t>(x);
  return true;
}

// A positive decimal number of seconds: digits with at most one point
// among or after them ("10", "0.5", "2.", ".25"), and no sign or exponent,
// read the same whatever the locale.
bool parseseconds(const char* s, double* v) {
  long double x = 0, scale = 1;
  bool point = false, digit = false;
  for (; *s; s++) {
    if (*s == '.' && !point) {
      point = true;
    } else if (*s >= '0' && *s <= '9') {
      digit = true;
      if (point) {
        scale /= 10;
        x += scale * (*s - '0');
      } else {
        x = x * 10 + (*s - '0');
      }
      if (x > 1e9) return false;  // beyond any sensible limit
    } else {
      return false;
    }
  }
  if (!digit || !(x > 0)) return false;
  *v = static_cast<double>(x);
  return true;
}

// Takes the value of one option; false with *problem set when it is not
// one the option takes.
bool take(const optdef& d, const char* value, runopts* o,
          std::string* problem) {
  switch (d.id) {
    case OPT_FILE:
      o->file = value;
      o->fileset = true;
      return true;
    case OPT_ITER:
      if (parsecount(value, &o->iterations)) {
        o->batch = true;
        return true;
      }
      *problem = "invalid number of iterations '" + std::string(value) +
                 "' (a whole number from 0 to 4294967295)";
      return false;
    case OPT_SEED:
      if (parseseed(value, &o->seed)) {
        o->seeded = true;
        return true;
      }
      *problem = "invalid seed '" + std::string(value) +
                 "' (a whole number from 0 to 942377567)";
      return false;
    case OPT_FORMAT:
      if (std::strcmp(value, "text") == 0 || std::strcmp(value, "json") == 0 ||
          std::strcmp(value, "tsv") == 0) {
        o->format = value[0] == 'j'                      ? kFormatJson
                    : value[0] == 't' && value[1] == 's' ? kFormatTsv
                                                         : kFormatText;
        return true;
      }
      *problem =
          "invalid format '" + std::string(value) + "' (text, json or tsv)";
      return false;
    case OPT_CATEGORIES:
      o->categories = true;
      return true;
    case OPT_JOBS: {
      uint64_t n;
      if (decimal(value, kMaxJobs, &n) && n >= 1) {
        o->jobs = static_cast<int32_t>(n);
        return true;
      }
      *problem = "invalid number of jobs '" + std::string(value) +
                 "' (a whole number from 1 to " + std::to_string(kMaxJobs) +
                 ")";
      return false;
    }
    case OPT_REPORT:
      if (*value == '\0') {
        *problem = "--report needs the name of the page to write";
        return false;
      }
      o->report = value;
      return true;
    case OPT_GROUPS:
      if (*value == '\0') {
        *problem = "--groups needs the name of the sample sheet";
        return false;
      }
      o->groups = value;
      return true;
    case OPT_LONG:
      o->longtable = true;
      return true;
    case OPT_MODEL:
      // The model runs in batch mode: with no -n, its count of tables.
      o->model = std::strcmp(value, "dm") == 0;
      if (o->model && !o->batch) o->batch = true, o->iterations = kModelTables;
      if (!o->model)
        *problem = "invalid model '" + std::string(value) + "' (dm)";
      return o->model;
    case OPT_EXACT:
      o->exact = true;
      return true;
    case OPT_EXACTSECS:
      // A time for the exact p value asks for it.
      if (parseseconds(value, &o->exactseconds)) {
        o->exact = true;
        return true;
      }
      *problem = "invalid time limit '" + std::string(value) +
                 "' (a positive number of seconds)";
      return false;
    case OPT_COLUMNS:
      if (*value == '\0') {
        *problem =
            "--columns needs the spectra's names or numbers, with "
            "commas between them";
        return false;
      }
      o->columns = value;
      return true;
    case OPT_COMPARE:
      o->compare = value;
      if (*value == '\0')
        *problem = "--compare needs pairs, rest, vs=NAME or a FILE";
      return *value != '\0';
    case OPT_SHARD:
      if (parseshard(value, &o->shardk, &o->shardn)) return true;
      *problem = "invalid shard '" + std::string(value) +
                 "' (K/N: the K-th of N parts, 1 <= K <= N <= 1000000)";
      return false;
    case OPT_EFFECTIV:
      o->effectintervals = true;
      return true;
    case OPT_H:
    case OPT_V:
      break;
  }
  return true;
}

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

// " (did you mean --x?)", or "--x or --y", for the options closest to a
// name that is none, as long as they are close enough; "" when none is.
std::string suggestion(const std::string& name) {
  if (name.size() > 32) return "";  // far longer than any option's name
  size_t limit = 2 * slipsallowed(name.size()) + 1;
  size_t best = limit;
  std::vector<const char*> closest;
  for (const optdef& d : kOpts) {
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
  for (const optdef& d : kOpts) {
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
  for (const optdef& d : kOpts) {
    if (d.letter == c) return &d;
  }
  return nullptr;
}

}  // namespace

bool jsonasked(int argc, const char* const* argv) {
  bool json = false;  // as the last --format says, like the parser
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) break;
    if (a[0] != '-' || a[1] != '-') continue;
    const char* eq = std::strchr(a + 2, '=');
    std::string name = eq ? std::string(a + 2, eq) : std::string(a + 2);
    std::string ignored;
    const optdef* d = name.empty() ? nullptr : findlong(name, &ignored);
    if (d == nullptr || d->id != OPT_FORMAT) continue;
    const char* value = eq ? eq + 1 : i + 1 < argc ? argv[i + 1] : "";
    json = std::strcmp(value, "json") == 0;
  }
  return json;
}

namespace {

// What --compare, --shard and --effect-intervals cannot go with, or null.
const char* comparemisuse(const runopts* o) {
  if (o->compare == nullptr) {
    return o->shardn > 0        ? "--shard needs --compare"
           : o->effectintervals ? "--effect-intervals needs --compare"
                                : nullptr;
  }
  if (!o->batch) return "--compare needs -n (comparisons run in batch mode)";
  if (o->shardn > 0 && !o->seeded)
    return "--shard needs -s (every shard of a run draws from its seed)";
  if (o->report != nullptr || o->model)
    return "--compare takes no --report or --model";
  return nullptr;
}

OptResult readoptions(int argc, const char* const* argv, runopts* o,
                      std::string* problem) {
  *o = defaultopts();
  o->jobs = 0;  // none given
  bool words_only = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (words_only || a[0] != '-' || a[1] == '\0') {  // "-" is a word too
      if (o->word == nullptr) o->word = a;
      continue;
    }
    if (std::strcmp(a, "--") == 0) {
      words_only = true;
      continue;
    }
    if (a[1] == '-') {  // --name, --name=value, --name value
      const char* eq = std::strchr(a + 2, '=');
      std::string name = eq ? std::string(a + 2, eq) : std::string(a + 2);
      const optdef* d = findlong(name, problem);
      if (d == nullptr) return OPT_USAGE;
      if (d->id == OPT_CATEGORIES && eq != nullptr &&
          std::strcmp(eq + 1, "all") == 0) {
        o->categories = o->allcategories = true;
        continue;
      }
      // --long=S,C,N, or --long S,C,N: a next word of three names.
      if (d->id == OPT_LONG) {
        const char* v = eq ? eq + 1 : i + 1 < argc ? argv[i + 1] : "";
        bool three = std::count(v, v + std::strlen(v), ',') == 2;
        if (eq != nullptr && !three) {
          *problem = "--long=S,C,N names three columns, with commas between";
          return OPT_USAGE;
        }
        if (three && eq == nullptr) i++;
        o->longtable = true;
        o->longnames = three ? v : nullptr;
        continue;
      }
      if (!d->hasarg) {
        if (eq != nullptr) {
          *problem = "option '--" + std::string(d->name) +
                     "' doesn't allow an argument";
          return OPT_USAGE;
        }
        if (d->id == OPT_H) return OPT_HELP;
        if (d->id == OPT_V) return OPT_VERSION;
        take(*d, nullptr, o, problem);
        continue;
      }
      const char* value = eq ? eq + 1 : nullptr;
      if (value == nullptr) {
        if (i + 1 >= argc) {
          *problem =
              "option '--" + std::string(d->name) + "' requires an argument";
          return OPT_USAGE;
        }
        value = argv[++i];
      }
      if (!take(*d, value, o, problem)) return OPT_USAGE;
      continue;
    }
    // -x, a cluster of flags -hV, or -xVALUE / -x VALUE.
    for (const char* p = a + 1; *p; p++) {
      const optdef* d = findshort(*p);
      if (d == nullptr) {
        // A long option written with one dash ("-categories") is named
        // when the word is one, or close to one.
        *problem = std::string("invalid option -- '") + *p + "'";
        const char* eq = std::strchr(a + 1, '=');
        std::string word = eq ? std::string(a + 1, eq) : std::string(a + 1);
        if (p == a + 1 && word.size() >= 3) *problem += suggestion(word);
        return OPT_USAGE;
      }
      if (d->id == OPT_H) return OPT_HELP;
      if (d->id == OPT_V) return OPT_VERSION;
      const char* value = p + 1;
      if (*value == '\0') {
        if (i + 1 >= argc) {
          *problem = std::string("option requires an argument -- '") + *p + "'";
          return OPT_USAGE;
        }
        value = argv[++i];
      }
      if (!take(*d, value, o, problem)) return OPT_USAGE;
      break;
    }
  }
  if (!o->batch && std::strcmp(o->file, "-") == 0) {
    *problem =
        "-f - reads the table from standard input, which needs -n (at the "
        "prompt standard input holds the typed count)";
    return OPT_USAGE;
  }
  if (!o->batch && o->columns != nullptr) {
    *problem = "--columns needs -n (labelled tables are read in batch mode)";
    return OPT_USAGE;
  }
  if (!o->batch && o->categories) {
    *problem = "--categories needs -n (the figures are for batch mode)";
    return OPT_USAGE;
  }
  if (!o->batch && (o->groups != nullptr || o->longtable)) {
    *problem = std::string(o->groups ? "--groups" : "--long") +
               " needs -n (labelled tables are read in batch mode)";
    return OPT_USAGE;
  }
  if (!o->batch && o->report != nullptr) {
    *problem = "--report needs -n (the report is written in batch mode)";
    return OPT_USAGE;
  }
  if (o->format == kFormatTsv && !o->categories && o->compare == nullptr) {
    *problem = "--format tsv needs --categories (it is their table)";
    return OPT_USAGE;
  }
  if (!o->batch && o->format == kFormatJson) {
    *problem = "--format json needs -n (the JSON object is for batch mode)";
    return OPT_USAGE;
  }
  return OPT_RUN;
}

}  // namespace

runopts defaultopts() {
  runopts o = {};
  o.file = kDataFileName;
  o.exactseconds = kExactSeconds;
  o.format = kFormatText;
  o.jobs = 1;
  return o;
}

OptResult parseoptions(int argc, const char* const* argv, runopts* o,
                       std::string* problem) {
  OptResult r = readoptions(argc, argv, o, problem);
  const char* misuse = r == OPT_RUN ? comparemisuse(o) : nullptr;
  if (misuse != nullptr) *problem = misuse, r = OPT_USAGE;
  if (r == OPT_RUN && o->model && o->groups == nullptr) {
    *problem = "--model dm needs --groups (the model is of the samples)";
    r = OPT_USAGE;
  }
  // The workers: -j, or every processor batch mode may use, or the
  // prompt's one.
  if (r == OPT_RUN && o->jobs == 0) o->jobs = o->batch ? plat()->cpus() : 1;
  o->gathercategories = o->categories || o->report != nullptr;
  o->gatherhistogram = o->report != nullptr;
  return r;
}
