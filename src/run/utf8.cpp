/*
 * Checks and repairs UTF-8 a sequence at a time: utf8clean() steps through the text by the lengths
 * utf8len() returns, copying good sequences whole.
 */
#include "run/utf8.h"

#include <cstdint>

int utf8len(const unsigned char* s) {
  unsigned c = s[0];
  int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3
                                      : (c >> 3) == 0x1E       ? 4
                                                               : 0;
  if (n == 0) return 0;
  for (int k = 1; k < n; k++) {
    // A terminating NUL fails this test too, so a sequence cut short is never read past its end.
    if ((s[k] >> 6) != 0x2) return 0;
  }
  uint32_t cp = n == 1 ? c : c & (0x7Fu >> n);
  for (int k = 1; k < n; k++) cp = (cp << 6) | (s[k] & 0x3Fu);
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    return 0;
  return n;
}

std::string utf8clean(const std::string& text) {
  std::string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.c_str());
  const unsigned char* end = s + text.size();
  while (s < end) {
    int n = *s == 0 ? 1 : utf8len(s);
    if (n == 0) {
      // Only one byte is given up, so a cut sequence E2 82 before "A" gives two U+FFFD and keeps
      // the "A".
      out += "\xEF\xBF\xBD";
      s++;
    } else {
      out.append(reinterpret_cast<const char*>(s), static_cast<size_t>(n));
      s += n;
    }
  }
  return out;
}
