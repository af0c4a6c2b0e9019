/*
 * Fills one table of function pointers from htslib at run time. loadhts opens the library and
 * looks up each name of MCSPECTRA_HTS_FUNCTIONS in it; hts() hands out the table, whose pointers
 * are null until then.
 */
#include "input/variants/htsapi.h"

#include <string>

#include "platform/platform.h"

namespace {

htsapi api;
// Set only after every function was found, so a failed load is tried again at the next call.
bool loaded = false;

// The library's names: Debian's (libhts3), then the development link.
const char* const kNames[] = {"libhts.so.3", "libhts.so"};

}  // namespace

bool loadhts(status* err) {
  if (loaded) return true;
  std::string why;
  void* lib = nullptr;
  for (const char* name : kNames) {
    if ((lib = loadlibrary(name, &why)) != nullptr) break;
  }
  if (lib == nullptr) {
    return failwith(err, kStatusCannotRead,
                    "variant calls are read with htslib, which cannot be "
                    "loaded (" +
                        why + "; Debian's package libhts3 holds it)");
  }
  // Gathered over the whole list of functions, so that one message names all that are lacking.
  std::string missing;
#define MCSPECTRA_HTS_LOAD(f)                                       \
  api.f = reinterpret_cast<decltype(&::f)>(librarysymbol(lib, #f)); \
  if (api.f == nullptr)                                             \
    missing += std::string(missing.empty() ? "" : ", ") + #f;
  MCSPECTRA_HTS_FUNCTIONS(MCSPECTRA_HTS_LOAD)
#undef MCSPECTRA_HTS_LOAD
  if (!missing.empty()) {
    return failwith(err, kStatusCannotRead,
                    "the htslib loaded lacks " + missing +
                        " (version 1.10 or later is needed)");
  }
  api.hts_set_log_level(HTS_LOG_OFF);
  loaded = true;
  return true;
}

const htsapi& hts() { return api; }
