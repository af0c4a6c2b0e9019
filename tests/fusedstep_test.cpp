// The correction term's fused step (the FMA drawing) against amrand_'s two
// steps, for every step a run can take: each run seeds c afresh and draws
// at most 65535 tables of 1000 labels, so these are all the values of c the
// program ever meets. It skips where the processor has no FMA.
#include "fusedstep.h"

#include <gtest/gtest.h>

#include <cstring>

#include "stats/rng/ranlag.h"
#include "stats/tables/boyett.h"

namespace {

uint64_t bitsof(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

TEST(FusedStepTest, MatchesAmrandForEveryCorrectionTermOfARun) {
  if (!fusedbuilt()) GTEST_SKIP() << "built without FMA";
  if (!has_fma()) GTEST_SKIP() << "no FMA on this processor";
  amrset_(0);
  const double cd = raset1_.cd, cm = raset1_.cm;
  double c = raset1_.c;
  // A pass takes its first step with the two steps (amlagfirst_).
  const double cds = cd * kPassScale, cms = cm * kPassScale;
  double f = fusedfirst(cds, cms);
  c = c - cd;
  if (c < 0.0) c = c + cm;
  long wraps = 0;
  for (long n = 1; n <= 65535L * 1000; n++) {
    ASSERT_EQ(bitsof(f / kPassScale), bitsof(c)) << "step " << n;
    f = fusedstep(f, cds, cms);
    c = c - cd;
    if (c < 0.0) {
      c = c + cm;
      wraps++;
    }
  }
  EXPECT_GT(wraps, 65535L * 400);  // both branches of the step were taken
}

}  // namespace
