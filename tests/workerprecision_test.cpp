// The exact p value's workers count in the x87's 64-bit precision
// whatever the precision they start a job with: a new thread on Windows
// starts at 53 bits, which would round the counts' long double sums and
// break the bounds on their rounding. Here the calling thread lowers its
// own precision to 53 bits around the team, and a job lowers each
// worker's: the next job must have 64 bits all the same.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/platform.h"
#include "stats/exact/team.h"

namespace {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The x87 control word for the length of a scope, precision set to 53 bits.
struct fiftythree {
  unsigned short was;
  fiftythree() {
    __asm__ volatile("fnstcw %0" : "=m"(was));
    unsigned short cw = static_cast<unsigned short>((was & ~0x0300) | 0x0200);
    __asm__ volatile("fldcw %0" : : "m"(cw));
  }
  ~fiftythree() { __asm__ volatile("fldcw %0" : : "m"(was)); }
};

TEST(WorkerPrecisionTest, TheExactTeamsWorkersHaveSixtyFourBits) {
  std::atomic<int> short_of_bits{0}, ran{0};
  {
    fiftythree lowered;
    ASSERT_FALSE(extended_precision());  // the lowering took
    exactimpl::team tm;
    ASSERT_TRUE(tm.start(4));
    auto check = [&](int) {
      ran++;
      if (!extended_precision()) short_of_bits++;
    };
    tm.run(check, [] { return false; });
    // A worker whose precision was cut (as a thread starts on Windows)
    // counts its next job in 64 bits all the same.
    tm.run(
        [](int) {
          unsigned short cw;
          __asm__ volatile("fnstcw %0" : "=m"(cw));
          cw = static_cast<unsigned short>((cw & ~0x0300) | 0x0200);
          __asm__ volatile("fldcw %0" : : "m"(cw));
        },
        [] { return false; });
    tm.run(check, [] { return false; });
  }
  EXPECT_EQ(ran.load(), 8);
  EXPECT_EQ(short_of_bits.load(), 0);
  EXPECT_TRUE(extended_precision());
}
#endif

}  // namespace
