// The value of each option taken into the run's options, checked.
#include <cstring>

#include "core/text.h"
#include "run/compare/comparephase.h"
#include "run/options/optdefs.h"
#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/statistics.h"
#include "stats/rng/ranmar.h"

namespace opts {

namespace {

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

}  // namespace

// Takes the value of one option; false with *problem set when it is not
// one the option takes.
bool take(const optdef& d, const char* value, runopts* o,
          std::string* problem) {
  switch (d.id) {
    case OPT_FILE:
      o->file = value;
      o->fileset = true;
      o->calls.files.push_back(value);  // several are for variant calls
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
    case OPT_STATISTIC: {
      const mcstatistic* s = statisticnamed(value);
      if (s == nullptr) {
        *problem = "invalid statistic '" + std::string(value) +
                   "' (chisq, g or cosine)";
        return false;
      }
      o->statistic = s == &kPearson ? nullptr : s;
      return true;
    }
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
    default:
      return takemore(d, value, o, problem);
    case OPT_H:
    case OPT_V:
      break;
  }
  return true;
}

// The options of many comparisons, of the sequential decision and of
// variant calls, taken as take() takes the others.
bool takemore(const optdef& d, const char* value, runopts* o,
              std::string* problem) {
  switch (d.id) {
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
    case OPT_ALPHA:
      if (parsedecimal(value, &o->alpha) && o->alpha > 0 && o->alpha < 1) {
        o->sequential = true;
        return true;
      }
      *problem = "invalid alpha '" + std::string(value) +
                 "' (a number between 0 and 1, such as 0.05)";
      return false;
    case OPT_RISK:
      if (parsedecimal(value, &o->risk) && o->risk > 0 && o->risk < 0.5) {
        o->riskset = true;
        return true;
      }
      *problem = "invalid risk '" + std::string(value) +
                 "' (a number between 0 and 0.5, such as 1e-3)";
      return false;
    case OPT_CALLS:
      return takecallopt(d.name, value, &o->calls, problem);
    default:
      break;
  }
  return true;
}

}  // namespace opts
