#include "run/compare/runwords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/team.h"
#include "core/text.h"
#include "core/version.h"
#include "input/labelled.h"
#include "input/samplesheet.h"
#include "platform/platform.h"
#include "run/compare/comparelist.h"
#include "run/compare/comparephase.h"
#include "run/output/compareout.h"
#include "run/output/comparereport.h"
#include "stats/compare/compare.h"
#include "stats/compare/effect.h"
#include "stats/compare/runner.h"
#include "stats/compare/seqcompare.h"
#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/statistics.h"

// --alpha and --risk as the command line gives them back, exactly.
std::string alphawords(const compareasked* o) {
  char buf[80];
  std::snprintf(buf, sizeof buf, " --alpha %.17g --risk %.17g", o->alpha,
                o->risk);
  return buf;
}

// The run's fingerprint: the table's bytes, the files of --groups and
// --compare, the options that decide the results, the seed and the
// program's version, hashed (FNV-1a 64) into 16 hex digits.
std::string fingerprint(const compareasked* o, uint64_t tablehash,
                        uint64_t filehash, int32_t seed) {
  std::string what =
      std::string(kVersionLine) + "\n" + std::to_string(tablehash) + "\n" +
      std::to_string(filehash) + "\n" + o->compare + "\n" +
      (o->columns ? o->columns : "") + "\n" + (o->longtable ? "long " : "") +
      (o->longnames ? o->longnames : "") + "\n" +
      std::to_string(o->iterations) + " " + std::to_string(seed) + " " +
      (o->intervals ? "intervals" : "");
  // (An addition that leaves the runs without --exact their fingerprint.)
  if (o->exact) what += " exact " + std::to_string(o->exactseconds);
  if (o->categories) what += " categories";
  // Pearson's adds nothing, so that the runs made before there was a
  // choice keep their fingerprint.
  if (o->statistic != nullptr)
    what += std::string(" statistic ") + statistickey(o->statistic);
  if (o->sequential) what += alphawords(o);
  char buf[17];
  std::snprintf(
      buf, sizeof buf, "%016llx",
      static_cast<unsigned long long>(fnv1a64(what.data(), what.size())));
  return buf;
}

std::string repeatstart(const compareasked* o) {
  std::string s = "mcspectra -n " + std::to_string(o->iterations) + " -f " +
                  shellword(o->file);
  if (o->longtable)
    s += o->longnames ? " --long=" + shellword(o->longnames) : " --long";
  if (o->exact) {
    char buf[48];
    std::snprintf(buf, sizeof buf, " --exact-seconds %.17g", o->exactseconds);
    s += buf;
  }
  if (o->statistic != nullptr)
    s += std::string(" --statistic ") + statistickey(o->statistic);
  if (std::strcmp(o->file, "-") == 0) s += " < TABLE";
  return s;
}

// A command line that repeats the whole run, for the report's header.
std::string runline(const compareasked* o, int32_t seed) {
  std::string s = "mcspectra -n " + std::to_string(o->iterations) + " -s " +
                  std::to_string(seed) + " -f " + shellword(o->file);
  if (o->longtable)
    s += o->longnames ? " --long=" + shellword(o->longnames) : " --long";
  if (o->columns != nullptr) s += " --columns " + shellword(o->columns);
  if (o->groups != nullptr) s += " --groups " + shellword(o->groups);
  s += " --compare " + shellword(o->compare);
  if (o->statistic != nullptr)
    s += std::string(" --statistic ") + statistickey(o->statistic);
  if (o->intervals) s += " --effect-intervals";
  if (o->sequential) s += alphawords(o);
  if (std::strcmp(o->file, "-") == 0) s += " < TABLE";
  return s;
}
