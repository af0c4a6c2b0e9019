// The parts of the command line's reader shared by its files: the
// options' table, their lookup with its suggestions, the taking of a
// value, and the checks of what goes together. The contract of the
// whole is run/options/options.h.
#ifndef MCSPECTRA_RUN_OPTIONS_OPTDEFS_H_
#define MCSPECTRA_RUN_OPTIONS_OPTDEFS_H_

#include <string>

#include "run/options/options.h"

namespace opts {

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
  OPT_STATISTIC,
  OPT_JOBS,
  OPT_COMPARE,
  OPT_SHARD,
  OPT_EFFECTIV,
  OPT_ALPHA,
  OPT_RISK,
  OPT_CALLS,  // the options of variant calls (input/variants/calls.h)
  OPT_H,
  OPT_V
};

struct optdef {
  const char* name;  // long form
  char letter;       // short form, or 0
  bool hasarg;
  OptId id;
};

// Every option, and their count.
extern const optdef kOpts[];
extern const size_t kOptCount;

// The long option called name (an exact name, or the start of exactly
// one), or null with *problem naming the closest or those that begin so.
const optdef* findlong(const std::string& name, std::string* problem);
// The option of a letter, or null.
const optdef* findshort(char c);
// " (did you mean --x?)" for a name close to an option's, else "".
std::string suggestion(const std::string& name);

// Takes an option's value into *o; false with *problem set when it is not
// one the option takes. takemore() takes the later options' values.
bool take(const optdef& d, const char* value, runopts* o, std::string* problem);
bool takemore(const optdef& d, const char* value, runopts* o,
              std::string* problem);

// The checks once every option is read: what needs -n and the formats'
// needs (modefits), then the options that cannot go together.
bool modefits(const runopts* o, std::string* problem);
bool combinationfits(const runopts* o, std::string* problem);

}  // namespace opts

#endif  // MCSPECTRA_RUN_OPTIONS_OPTDEFS_H_
