#include "run/count.h"

namespace {
int digitvalue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}
}  // namespace

CountResult parsecount(const char* text, size_t len, uint16_t* value,
                       CountTyped* typed) {
  size_t p = 0;
  while (p < len && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r')))
    p++;
  if (p == len) return COUNT_BLANK;
  size_t start = p;
  bool neg = false;
  if (text[p] == '+' || text[p] == '-') {
    neg = text[p] == '-';
    p++;
  }
  if (p == len || digitvalue(text[p]) > 9) return COUNT_NOTINT;
  unsigned base = 10;
  if (text[p] == '0') {
    base = 8;
    p++;
    // "0x" makes the number hexadecimal; with no hex digit after it the
    // number is the 0 alone.
    if (p < len && (text[p] == 'x' || text[p] == 'X')) {
      base = 16;
      p++;
    }
  }
  // Arithmetic modulo 65536 throughout: the count keeps only 16 bits.
  // Beside it the number itself, held only up to the first value past
  // 65535 (at most 65535 * 16 + 15, far inside 32 bits).
  uint32_t v = 0, whole = 0;
  while (p < len && static_cast<unsigned>(digitvalue(text[p])) < base) {
    unsigned d = static_cast<unsigned>(digitvalue(text[p]));
    v = (v * base + d) & 0xFFFFu;
    if (whole <= 0xFFFFu) whole = whole * base + d;
    p++;
  }
  if (neg) v = (0x10000u - v) & 0xFFFFu;
  *value = static_cast<uint16_t>(v);
  if (typed != nullptr) *typed = {start, p, !neg && whole > 0xFFFFu};
  return COUNT_NUMBER;
}
