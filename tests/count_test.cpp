#include "run/count.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* text;
  CountResult result;
  uint16_t value;
};

TEST(CountTest, ConvertsAsPercentIModulo65536) {
  const Case cases[] = {
      {"60", COUNT_NUMBER, 60},
      {"  1700  ", COUNT_NUMBER, 1700},
      {"+25", COUNT_NUMBER, 25},
      {"-1", COUNT_NUMBER, 65535},
      {"65535", COUNT_NUMBER, 65535},
      {"65536", COUNT_NUMBER, 0},
      {"65537", COUNT_NUMBER, 1},
      {"010", COUNT_NUMBER, 8},
      {"08", COUNT_NUMBER, 0},  // the octal 0, then a stray 8
      {"0x1f", COUNT_NUMBER, 31},
      {"0X10", COUNT_NUMBER, 16},
      {"-0x10", COUNT_NUMBER, 65520},
      {"0x", COUNT_NUMBER, 0},
      {"0xg", COUNT_NUMBER, 0},
      {"12abc", COUNT_NUMBER, 12},
      {"100 200", COUNT_NUMBER, 100},
      {"0", COUNT_NUMBER, 0},
      // 10^30 mod 65536 = 0 (2^16 divides 10^30); one more gives 1.
      {"1000000000000000000000000000000", COUNT_NUMBER, 0},
      {"1000000000000000000000000000001", COUNT_NUMBER, 1},
      {"123456789012345678901234567890", COUNT_NUMBER,
       static_cast<uint16_t>(123456789012345678ULL * 1000000000000ULL % 65536 +
                             901234567890ULL % 65536)},
      {"", COUNT_BLANK, 0},
      {" \t ", COUNT_BLANK, 0},
      {"abc", COUNT_NOTINT, 0},
      {"-", COUNT_NOTINT, 0},
      {"- 5", COUNT_NOTINT, 0},
      {"--5", COUNT_NOTINT, 0},
      {"x10", COUNT_NOTINT, 0},
      {".5", COUNT_NOTINT, 0},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    uint16_t v = 4242;
    CountResult got = parsecount(text.data(), text.size(), &v);
    EXPECT_EQ(got, c.result) << '"' << c.text << '"';
    if (c.result == COUNT_NUMBER) {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
  }
}

}  // namespace
