// The reading of calls in a build without htslib (Windows): refused, with
// the reason.
#include "input/variants/calls.h"

bool buildcalls(const callopts&, callstable*, status* err) {
  return failwith(err, kStatusUsage,
                  "variant input is not in this build (VCF, BCF and MAF "
                  "files are read with htslib, which the Windows build "
                  "leaves out)");
}
