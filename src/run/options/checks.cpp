// The checks of a command line once every option is read: what needs
// batch mode, and which options cannot go together.
#include <cstring>

#include "run/options/optdefs.h"
#include "stats/montecarlo/statistics.h"

namespace opts {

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
  if (o->sequential && o->shardn > 0) {
    return "--alpha needs the whole run, not a shard (Benjamini-Hochberg "
           "decides over all the comparisons at once)";
  }
  if (o->sequential && o->effectintervals) {
    return "--alpha takes no --effect-intervals (their null intervals are "
           "of a fixed count of tables)";
  }
  if (o->sequential && (o->exact || o->categories)) {
    return "--alpha with --compare takes no --exact or --categories (each "
           "comparison is decided from its random tables)";
  }
  if (o->model) return "--compare takes no --model";
  if (o->report != nullptr && o->shardn > 0) {
    return "--report needs the whole run, not a shard (the page shows the "
           "q values over all the comparisons)";
  }
  if (o->report != nullptr && o->categories) {
    return "--report with --compare takes no --categories (the page shows "
           "the comparisons)";
  }
  return nullptr;
}

// Another statistic than Pearson's orders the random tables of the
// spectra's test in batch mode; what counts by the chi-square of its own
// (the exact p value, the samples' group test, the report's null
// distribution) is refused beside it rather than mixed with it. With
// --compare, --groups names the units pooled and the report shows no
// null distribution: both go with any statistic.
bool statisticfits(const runopts* o, std::string* problem) {
  const bool many = o->compare != nullptr;
  const char* other = !o->batch  ? "the prompt (without -n)"
                      : o->exact ? "--exact"
                      : o->groups != nullptr && !many ? "--groups"
                      : o->report != nullptr && !many ? "--report"
                                                      : nullptr;
  if (other == nullptr) return true;
  *problem = std::string(other) + " counts by the chi-square: it cannot " +
             "be had with --statistic " + statistickey(o->statistic);
  return false;
}

}  // namespace

// What the prompt cannot take (it runs without -n), and the formats'
// needs; false with *problem set at the first misuse.
bool modefits(const runopts* o, std::string* problem) {
  if (!o->batch && std::strcmp(o->file, "-") == 0) {
    *problem =
        "-f - reads the table from standard input, which needs -n (at the "
        "prompt standard input holds the typed count)";
    return false;
  }
  if (!o->batch && o->columns != nullptr) {
    *problem = "--columns needs -n (labelled tables are read in batch mode)";
    return false;
  }
  if (!o->batch && o->categories) {
    *problem = "--categories needs -n (the figures are for batch mode)";
    return false;
  }
  if (!o->batch && (o->groups != nullptr || o->longtable)) {
    *problem = std::string(o->groups ? "--groups" : "--long") +
               " needs -n (labelled tables are read in batch mode)";
    return false;
  }
  if (!o->batch && o->report != nullptr) {
    *problem = "--report needs -n (the report is written in batch mode)";
    return false;
  }
  if (o->format == kFormatTsv && !o->categories && o->compare == nullptr) {
    *problem = "--format tsv needs --categories (it is their table)";
    return false;
  }
  if (!o->batch && o->format == kFormatJson) {
    *problem = "--format json needs -n (the JSON object is for batch mode)";
    return false;
  }
  return true;
}

// The options that go together, or not: false with *problem set at the
// first pair that does not.
bool combinationfits(const runopts* o, std::string* problem) {
  const char* misuse = comparemisuse(o);
  if (misuse != nullptr) {
    *problem = misuse;
    return false;
  }
  if (o->model && o->groups == nullptr) {
    *problem = "--model dm needs --groups (the model is of the samples)";
    return false;
  }
  if (o->statistic != nullptr && !statisticfits(o, problem)) return false;
  if (o->sequential && !o->batch) {
    *problem = "--alpha needs -n (the most tables the run may draw)";
    return false;
  }
  if (o->riskset && !o->sequential) {
    *problem = "--risk needs --alpha (it is the risk of that decision)";
    return false;
  }
  if (!checkcallopts(o->calls, o->batch, problem)) {
    return false;
  }
  return true;
}

}  // namespace opts
