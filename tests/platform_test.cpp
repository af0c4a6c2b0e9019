#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

// A tick is 86400 s / 1573040, about 54925.18 microseconds.
TEST(PlatformTest, TimeOfDayToTicks) {
  const int64_t kSecond = 1000000;
  struct {
    int64_t us;
    int32_t tick;
  } cases[] = {
      {0, 0},                                 // midnight
      {54925, 0},                             // just before the first tick
      {54926, 1},                             // the first tick
      {kSecond, 18},                          // 18.2 a second
      {43200 * kSecond, 786520},              // noon: half the day's ticks
      {86400 * kSecond - 1, 1573039},         // the last tick of the day
      {86400 * kSecond, 1573039},             // a leap second keeps it
      {86400 * kSecond + kSecond / 2, 1573039},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(daytick(c.us), c.tick) << c.us << " us";
  }
  EXPECT_EQ(daytick(86400 * kSecond - 1) + 1, kTicksPerDay);
}

TEST(PlatformTest, ZeroFilledBlocks) {
  EXPECT_EQ(zeroblock(0, 8), nullptr);
  EXPECT_EQ(zeroblock(8, 0), nullptr);
  auto* p = static_cast<unsigned char*>(zeroblock(100, 3));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 300; i++) ASSERT_EQ(p[i], 0) << i;
  std::free(p);
}

}  // namespace
