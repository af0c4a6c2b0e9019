/*
 * Reads argv in one pass into a runopts that starts from the defaults, then checks the result as a
 * whole. Names are looked up by findlong() and findshort(), and take() stores most values. The
 * checks wait for the end of the line because -n may follow the options that need it: modefits()
 * runs first, then combinationfits(). The strings kept in *o point into argv, so argv must outlive
 * it.
 */
#include "run/options/options.h"

#include <algorithm>
#include <cstring>

#include "input/datafile.h"
#include "platform/platform.h"
#include "run/options/optdefs.h"
#include "stats/sequential/sequential.h"

using namespace opts;

namespace {

OptResult readoptions(int argc, const char* const* argv, runopts* o,
                      std::string* problem) {
  *o = defaultopts();
  // Overrides the default of 1, so that parseoptions() can tell a line without -j from one with -j
  // 1; take() refuses a typed 0.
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
      // The table gives --categories no argument, so "=all" has to be caught before the hasarg
      // test below; any other "=value" falls through to it and is refused.
      if (d->id == OPT_CATEGORIES && eq != nullptr &&
          std::strcmp(eq + 1, "all") == 0) {
        o->categories = o->allcategories = true;
        continue;
      }
      // --long=S,C,N, or --long S,C,N: a next word of three names.
      if (d->id == OPT_LONG) {
        // Two commas mark the next word as column names: "--long S,C,N" takes it, while "--long
        // run" leaves "run" to be read as the command word.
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
      // The letters without a value have returned by now, so the rest of the word is the value:
      // -n100 gives "100", and a bare -n takes the next word.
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
  return modefits(o, problem) ? OPT_RUN : OPT_USAGE;
}

}  // namespace

runopts defaultopts() {
  runopts o = {};
  o.file = kDataFileName;
  o.exactseconds = kExactSeconds;
  o.risk = kSeqRisk;
  o.format = kFormatText;
  o.jobs = 1;
  return o;
}

bool optionsfit(const runopts* o, std::string* problem) {
  return modefits(o, problem) && combinationfits(o, problem);
}

OptResult parseoptions(int argc, const char* const* argv, runopts* o,
                       std::string* problem) {
  OptResult r = readoptions(argc, argv, o, problem);
  // Skipped after a usage error, so the first problem found is the one reported.
  if (r == OPT_RUN && !combinationfits(o, problem)) r = OPT_USAGE;
  // The workers: -j, or every processor batch mode may use, or the
  // prompt's one.
  if (r == OPT_RUN && o->jobs == 0) o->jobs = o->batch ? plat()->cpus() : 1;
  // The report shows categories too, so it has them gathered even without --categories.
  o->gathercategories = o->categories || o->report != nullptr;
  o->gatherhistogram = o->report != nullptr;
  return r;
}
