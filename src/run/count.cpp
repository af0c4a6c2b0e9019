#include "run/count.h"

namespace {
int digitvalue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}
}  // namespace

CountResult parsecount(const char* text, size_t len, uint16_t* value) {
  size_t p = 0;
  while (p < len && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r')))
    p++;
  if (p == len) return COUNT_BLANK;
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
  uint32_t v = 0;
  while (p < len && static_cast<unsigned>(digitvalue(text[p])) < base) {
    v = (v * base + static_cast<unsigned>(digitvalue(text[p]))) & 0xFFFFu;
    p++;
  }
  if (neg) v = (0x10000u - v) & 0xFFFFu;
  *value = static_cast<uint16_t>(v);
  return COUNT_NUMBER;
}
