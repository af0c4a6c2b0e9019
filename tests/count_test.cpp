/*
 * Runs parsecount over a table of typed texts and checks its verdict, the 16-bit count, the part
 * of the text taken as the number and the flag for a number too large. The count alone cannot show
 * an overflow, since 65536 and 0 both give 0, so the flag is checked beside it. For blank text or
 * text that is no number, only the verdict is checked.
 */
#include "run/count.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// With COUNT_NUMBER: the count, the number as typed (what the screen
// names when it is past 65535) and whether it is.
struct Case {
  const char* text;
  CountResult result;
  uint16_t value;
  const char* typed;
  // Goes by the number before it wraps, and not for negative ones: 100000 is over, -100000 is not,
  // though both wrap.
  bool over;
};

TEST(CountTest, ConvertsAsPercentIModulo65536) {
  // A negative count wraps upwards: -100000 + 2 * 65536 = 31072. The product in the thirty-digit
  // case overflows 64 bits, which does no harm: unsigned arithmetic wraps at 2^64, a multiple of
  // 65536, so the remainder stays right.
  const Case cases[] = {
      {"60", COUNT_NUMBER, 60, "60", false},
      {"  1700  ", COUNT_NUMBER, 1700, "1700", false},
      {"+25", COUNT_NUMBER, 25, "+25", false},
      {"-1", COUNT_NUMBER, 65535, "-1", false},  // the format's own wrap
      {"65535", COUNT_NUMBER, 65535, "65535", false},
      {"65536", COUNT_NUMBER, 0, "65536", true},
      {"65537", COUNT_NUMBER, 1, "65537", true},
      {"100000", COUNT_NUMBER, 34464, "100000", true},
      {"-100000", COUNT_NUMBER, 31072, "-100000", false},
      {"010", COUNT_NUMBER, 8, "010", false},
      {"0177777", COUNT_NUMBER, 65535, "0177777", false},
      {"0200000", COUNT_NUMBER, 0, "0200000", true},
      {"08", COUNT_NUMBER, 0, "0", false},  // the octal 0, then a stray 8
      {"0x1f", COUNT_NUMBER, 31, "0x1f", false},
      {"0X10", COUNT_NUMBER, 16, "0X10", false},
      {"0xFFFF", COUNT_NUMBER, 65535, "0xFFFF", false},
      {"0x10000", COUNT_NUMBER, 0, "0x10000", true},
      {"-0x10", COUNT_NUMBER, 65520, "-0x10", false},
      {"0x", COUNT_NUMBER, 0, "0x", false},
      {"0xg", COUNT_NUMBER, 0, "0x", false},
      {"12abc", COUNT_NUMBER, 12, "12", false},
      {"100 200", COUNT_NUMBER, 100, "100", false},
      {"0", COUNT_NUMBER, 0, "0", false},
      {"00000000000000000000065535", COUNT_NUMBER, 27485,
       "00000000000000000000065535", false},  // octal 65535 is 27485
      // 10^30 mod 65536 = 0 (2^16 divides 10^30); one more gives 1.
      {"1000000000000000000000000000000", COUNT_NUMBER, 0,
       "1000000000000000000000000000000", true},
      {"1000000000000000000000000000001", COUNT_NUMBER, 1,
       "1000000000000000000000000000001", true},
      {"123456789012345678901234567890", COUNT_NUMBER,
       static_cast<uint16_t>(123456789012345678ULL * 1000000000000ULL % 65536 +
                             901234567890ULL % 65536),
       "123456789012345678901234567890", true},
      {"", COUNT_BLANK, 0, "", false},
      {" \t ", COUNT_BLANK, 0, "", false},
      {"abc", COUNT_NOTINT, 0, "", false},
      {"-", COUNT_NOTINT, 0, "", false},
      {"- 5", COUNT_NOTINT, 0, "", false},
      {"--5", COUNT_NOTINT, 0, "", false},
      {"x10", COUNT_NOTINT, 0, "", false},
      {".5", COUNT_NOTINT, 0, "", false},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // No case expects 4242, so a count that was never stored fails the comparison.
    uint16_t v = 4242;
    // Each text is shorter than 99 characters, so a start left unset makes substr throw below.
    CountTyped typed = {99, 99, false};
    CountResult got = parsecount(text.data(), text.size(), &v, &typed);
    EXPECT_EQ(got, c.result) << '"' << c.text << '"';
    if (c.result == COUNT_NUMBER) {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
      // The end is one past the last character taken: "  1700  " gives 2 and 6, without the blanks
      // around it.
      EXPECT_EQ(text.substr(typed.start, typed.end - typed.start), c.typed)
          << '"' << c.text << '"';
      EXPECT_EQ(typed.over, c.over) << '"' << c.text << '"';
    }
  }
}

}  // namespace
