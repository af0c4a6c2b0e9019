// Users' text as every layer shows it: the UTF-8 check against sequences
// written out by hand, and a word quoted for the shell read back by a
// POSIX shell.
#include "core/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(Text, Utf8IsCheckedSequenceBySequence) {
  const struct {
    std::string text;
    bool ok;
    size_t at;
  } cases[] = {
      {"", true, 0},
      {"A[C>A]A", true, 0},
      {"z\xC3\xA9", true, 0},             // U+00E9
      {"\xE2\x82\xAC", true, 0},          // U+20AC
      {"\xF0\x9F\x98\x80", true, 0},      // U+1F600
      {std::string("a\0b", 3), true, 0},  // a NUL is a character
      {"\xFF\xFE", false, 0},             // no lead byte
      {"ab\xC0\xAF", false, 2},           // overlong '/'
      {"\xE0\x80\xAF", false, 0},         // overlong, three bytes
      {"x\xED\xA0\x80", false, 1},        // a surrogate
      {"\xF4\x90\x80\x80", false, 0},     // past U+10FFFF
      {"ok\xC3", false, 2},               // cut short at the end
      {"\xC3(", false, 0},                // no continuation
  };
  for (const auto& c : cases) {
    size_t at = 99;
    EXPECT_EQ(isutf8(c.text, &at), c.ok) << printable(c.text);
    if (!c.ok) {
      EXPECT_EQ(at, c.at) << printable(c.text);
    }
  }
}

#if !defined(_WIN32)
// What /bin/sh makes of the quoted word is the word itself.
TEST(Text, ShellWordsReadBackAsThemselves) {
  const std::vector<std::string> words = {"plain.csv",  "with space.tsv",
                                          "it's",       "$(rm -rf x)",
                                          "a\"b",       "`x`",
                                          "tab\there",  "*",
                                          "",           "-f",
                                          "semi;colon", "back\\slash"};
  for (const std::string& w : words) {
    std::string q = shellword(w);
    if (w == "plain.csv" || w == "-f") {
      EXPECT_EQ(q, w);  // nothing to quote
    }
    std::string cmd = "printf '%s' " + q;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string back;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) back.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << q;
    EXPECT_EQ(back, w) << q;
  }
}
#endif

}  // namespace
