#include "run/groupphase.h"

#include <string>
#include <vector>

#include "core/text.h"
#include "input/labelled.h"
#include "input/samplesheet.h"
#include "platform/platform.h"
#include "run/options/options.h"
#include "run/output/result.h"
#include "stats/groups/groups.h"
#include "stats/groups/spread.h"
#include "stats/model/dm.h"
#include "stats/rng/ranmar.h"

namespace {

// The group test's statistic (stats/groups/groups.h): the pooled table's
// chi-square, whose size holds when one group's samples carry three times
// the other's mutations (tests/groups_test.cpp; the README's "Several
// samples per group").
constexpr groupstat kGroupStat = kGroupPooled;

double platclock(void*) { return plat()->monoseconds(); }

}  // namespace

// The table's samples put in the sheet's groups (--groups): the table
// becomes the groups' pooled one, and the samples' own counts the group
// test's design. The sheet's faults are at their place in the sheet.
int applygroups(const runopts* o, labelled* lt, result* res, status* fail,
                const samplesheet* given) {
  std::string bytes;
  samplesheet sh;
  sheetdesign sd;
  status e;
  bool read = given != nullptr ||
              (readbytes(o->groups, &bytes, &e) && parsesheet(bytes, &sh, &e));
  if (!read || !matchsheet(given != nullptr ? *given : sh, *lt, &sd, &e)) {
    failwith(fail, e.code, e.message, e.line, e.column);
    fail->file = o->groups;
    return e.code;
  }
  if (!sd.unlisted.empty()) {
    std::string names;
    for (size_t i = 0; i < sd.unlisted.size(); i++) {
      names += (i ? ", " : "") + printable(sd.unlisted[i]);
    }
    err_printf("mcspectra: %s: left out %lu %s not in the sample sheet: %s\n",
               res->file, static_cast<unsigned long>(sd.unlisted.size()),
               sd.unlisted.size() == 1 ? "sample" : "samples", names.c_str());
  }
  groupdesign& d = res->design;
  poolgroups(sd, lt, &d.counts);
  if (lt->rows < 2) {
    failwith(fail, 65,
             "fewer than two categories hold mutants in the "
             "sample sheet's samples: two or more are compared");
    return 65;
  }
  d.rows = lt->rows;
  d.samples = static_cast<int32_t>(sd.samples.size());
  d.groups = static_cast<int32_t>(sd.groups.size());
  d.strata = sd.strata.empty() ? 1 : static_cast<int32_t>(sd.strata.size());
  d.group = sd.group;
  d.stratum = sd.stratum;
  res->grouped = true;
  res->strata = sd.strata;
  res->groupsamples.assign(sd.groups.size(), std::vector<std::string>());
  for (size_t s = 0; s < sd.samples.size(); s++) {
    res->groupsamples[sd.group[s]].push_back(sd.samples[s]);
  }
  return 0;
}

// The group test, once the pooled one is done: its own draws from the
// generator seeded again with the run's seed, so that -s repeats it; then
// each group's heterogeneity, from seeds of its own made from the run's
// (stats/groups/spread.h); with --model dm, its test. A count out of time draws
// from the generator as seeded, as a design over the budget would.

int grouppass(const runopts* o, result* res, status* fail) {
  amrset_(res->seed);
  // The count within the time of --exact-seconds, else drawn.
  grouptimer timer = {o->exactseconds, platclock, nullptr};
  res->groupseconds = o->exactseconds;
  groupmaxt* maxt = o->gathercategories ? &res->gmaxt : nullptr;
  res->hasghist = o->report != nullptr;
  histogram* hist = res->hasghist ? &res->ghist : nullptr;
  if (!grouptestrun(res->design, kGroupStat, kGroupBudget, o->iterations,
                    o->jobs, &res->gtest, &timer, maxt, hist)) {
    failwith(fail, 65, "the samples cannot be compared as groups");
    return 65;
  }
  groupspreads(res->design, res->seed, o->iterations, o->jobs, &res->spreads);
  // The model's bootstrap: each table from a seed of its own made from the
  // run's (stats/model/dm.h); the generator is left as it was. The file's
  // categories without mutants are ones the tables may fill.
  res->modeled = o->model;
  int32_t possible =
      res->design.rows + static_cast<int32_t>(res->leftout.size());
  if (o->model && !dmtestrun(res->design, o->iterations, res->seed, o->jobs,
                             &res->model, possible)) {
    failwith(fail, 65, "the samples cannot be fitted by the model");
    return 65;
  }
  return 0;
}

// The categories' figures with samples as the units: each one's share of
// each group's mutants, and its max-T p value over the reassignments.
void groupcategories(result* res) {
  const groupmaxt& m = res->gmaxt;
  for (size_t i = 0; i < res->cats.size(); i++) {
    catrow& c = res->cats[i];
    c.share.resize(c.counts.size());
    for (size_t g = 0; g < c.counts.size(); g++) {
      c.share[g] = static_cast<double>(c.counts[g]) / res->mutants[g];
    }
    if (m.iterations > 0 && i < m.count.size()) {
      c.pgroupmaxt =
          static_cast<double>(m.count[i]) / static_cast<double>(m.iterations);
    }
  }
}
