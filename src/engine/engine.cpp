#include "engine/engine.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "core/errcodes.h"
#include "core/errors.h"
#include "engine/quiet.h"
#include "engine/table.h"
#include "platform/platform.h"
#include "run/batch.h"
#include "run/options/options.h"
#include "run/output/json.h"
#include "stats/montecarlo/cancel.h"
#include "stats/montecarlo/montecarlo.h"
#include "stats/montecarlo/statistics.h"
#include "stats/rng/ranmar.h"

namespace {

std::mutex running;  // one run at a time: the engine's state is global

bool usage(status* err, const std::string& message) {
  return failwith(err, kStatusUsage, message);
}

// What orders the tables and when their drawing stops, checked as the
// program's parser checks --statistic, --alpha and --risk, and then the
// whole as its command line's.
bool ordering(const engineopts& e, runopts* o, status* err) {
  if (e.statistic != nullptr) {
    const mcstatistic* s = statisticnamed(e.statistic);
    if (s == nullptr)
      return usage(err, "invalid statistic '" + std::string(e.statistic) +
                            "' (chisq, g or cosine)");
    o->statistic = s == &kPearson ? nullptr : s;
  }
  if (e.sequential) {
    if (!(e.alpha > 0 && e.alpha < 1))
      return usage(err,
                   "invalid alpha (a number between 0 and 1, such as 0.05)");
    if (!(e.risk > 0 && e.risk < 0.5))
      return usage(err,
                   "invalid risk (a number between 0 and 0.5, such as 1e-3)");
    o->sequential = true;
    o->alpha = e.alpha;
    o->risk = e.risk;
    o->riskset = e.risk != kSeqRisk;
  }
  std::string problem;
  return optionsfit(o, &problem) || usage(err, problem);
}

// The options as the program's parser would have resolved them for the
// same command line; false with *err set where they do not fit.
bool resolve(const engineopts& e, bool grouped, runopts* o, status* err) {
  *o = defaultopts();
  o->file = e.name != nullptr ? e.name : "table";
  o->batch = true;
  o->iterations = e.iterations;
  o->seeded = e.seeded;
  if (e.seeded && (e.seed < 0 || e.seed > kSeedMax))
    return usage(err, "invalid seed " + std::to_string(e.seed) +
                          " (a whole number from 0 to 942377567)");
  o->seed = e.seed;
  if (e.jobs < 0 || e.jobs > kMaxJobs)
    return usage(err, "invalid number of jobs " + std::to_string(e.jobs) +
                          " (a whole number from 1 to " +
                          std::to_string(kMaxJobs) + ", or 0 for all)");
  o->jobs = e.jobs == 0 ? plat()->cpus() : e.jobs;
  if (!(e.exactseconds > 0) || !std::isfinite(e.exactseconds))
    return usage(err,
                 "invalid time limit for the exact p value (seconds "
                 "above 0)");
  o->exact = e.exact;
  o->exactseconds = e.exactseconds;
  o->categories = e.categories;
  o->gathercategories = e.categories;
  o->model = e.model;
  // The design's faults are placed in it: "design" names it (its sheet is
  // given in memory, never read from a file of that name).
  o->groups = grouped ? "design" : nullptr;
  if (e.compare != nullptr) {
    const char* c = e.compare;
    if (std::strcmp(c, "pairs") != 0 && std::strcmp(c, "rest") != 0 &&
        (std::strncmp(c, "vs=", 3) != 0 || c[3] == '\0'))
      return usage(err, "invalid compare '" + std::string(c) +
                            "' (pairs, rest or vs=NAME)");
    o->compare = c;
    o->format = kFormatTsv;  // the lines' columns: TSV's
  }
  if (e.model && !grouped)
    return usage(err,
                 "the model dm needs a design (the model is of the "
                 "samples)");
  return ordering(e, o, err);
}

// The run itself, its failures as values.
bool guarded(const enginetable& t, const engineopts& e, result* res,
             status* err) {
  const bool grouped = !t.samples.empty();
  runopts o;
  labelled lt;
  samplesheet sheet;
  if (!resolve(e, grouped, &o, err) || !tablelabelled(t, grouped, &lt, err)) {
    return false;
  }
  if (grouped && !tablesheet(t, &sheet, err)) {
    err->file = "design";
    return false;
  }
  int16_t type = e.spectratype == 1 || e.spectratype == 2 ? e.spectratype : 0;
  int code =
      comparelabelled(type, &o, &lt, grouped ? &sheet : nullptr, res, err);
  if (cancelasked()) {
    *res = result{};
    return failwith(err, kEngineCancelled, "interrupted");
  }
  if (code == 0) return true;
  if (!err->failed()) {
    // A classic code: its message, as the program's batch mode words it.
    std::string m = code > 0 && code < 13 ? ptrError[code] : "failed";
    failwith(err, code, m);
  }
  return false;
}

// The comparisons of --compare, their lines kept.
bool guardedmany(const enginetable& t, const engineopts& e, comparesink* out,
                 status* err) {
  // With a design the comparisons are of its groups, each the pool of its
  // samples (the program's --compare with --groups).
  const bool grouped = !t.samples.empty();
  runopts o;
  labelled lt;
  samplesheet sheet;
  if (e.compare == nullptr)
    return usage(err, "no comparisons asked (pairs, rest or vs=NAME)");
  if (e.categories) return usage(err, "many comparisons take no categories");
  if (!resolve(e, grouped, &o, err) || !tablelabelled(t, false, &lt, err))
    return false;
  if (grouped && !tablesheet(t, &sheet, err)) {
    err->file = "design";
    return false;
  }
  int code = comparemany(&o, lt, 0, grouped ? &sheet : nullptr, out, err);
  if (cancelasked()) return failwith(err, kEngineCancelled, "interrupted");
  if (code != 0 && !err->failed()) failwith(err, code, "failed");
  return code == 0;
}

// A run of body() as the engine's every run is made: one at a time, from
// the state a fresh process has, quiet, its failures as values.
template <typename F>
bool shielded(F body, status* err) {
  std::lock_guard<std::mutex> hold(running);
  *err = status();
  // The host's threads may have had their precision lowered.
  ensure_extended_precision();
  // Each run from the state a fresh process has (the generator, the
  // labels the classic tables shuffle), as each run of the program does.
  mcreset();
  bool ok = false;
  {
    quietscope quiet;
    try {
      ok = body();
    } catch (const std::bad_alloc&) {
      ok = failwith(err, kStatusNoMemory, "not enough memory");
    } catch (const quitasked& q) {
      ok = failwith(err, q.status, "the engine could not go on");
    }
    // What a stopped run did after its stop is not its failure.
    if (!ok && cancelasked()) failwith(err, kEngineCancelled, "interrupted");
  }
  clearcancel();
  return ok;
}

}  // namespace

bool enginerun(const enginetable& t, const engineopts& e, result* res,
               status* err) {
  *res = result{};
  res->file = e.name != nullptr ? e.name : "table";
  bool ok = shielded(
      [&] {
        if (e.compare != nullptr)
          return usage(err, "many comparisons are enginecompare()'s");
        return guarded(t, e, res, err);
      },
      err);
  if (!ok) *res = result{};
  res->file = e.name != nullptr ? e.name : "table";
  return ok;
}

bool enginecompare(const enginetable& t, const engineopts& e, comparesink* out,
                   status* err) {
  *out = comparesink();
  bool ok = shielded([&] { return guardedmany(t, e, out, err); }, err);
  if (!ok) *out = comparesink();
  return ok;
}

void enginecancel() { askcancel(); }

std::string enginejson(const result& res) { return jsonobject(res); }
