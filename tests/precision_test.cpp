/*
 * Lowers the x87 control word's precision with inline assembly, then checks that
 * ensure_extended_precision() raises it again; other targets compile no test here.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
void setprecision(unsigned bits) {  // 0 single, 2 double, 3 extended
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  // Bits 8 and 9 alone change: 2 becomes 0x0200, leaving rounding and exception masks alone.
  cw = static_cast<unsigned short>((cw & ~0x0300u) | (bits << 8));
  __asm__ volatile("fldcw %0" : : "m"(cw));
}

TEST(PrecisionTest, ExtendedPrecisionIsInForceAndComesBack) {
  EXPECT_TRUE(extended_precision());  // as the program starts
  setprecision(2);                    // what some runtimes leave
  EXPECT_FALSE(extended_precision());
  ensure_extended_precision();
  EXPECT_TRUE(extended_precision());
}
#endif

}  // namespace
