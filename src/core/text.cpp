/*
 * Checks, cleans and quotes text, and parses small pieces of it. The UTF-8 routines build on
 * utf8at(), which decodes and validates one sequence; utf8len() wraps it for NUL-terminated text,
 * and utf8clean() and isutf8() step through a string with that. printable() does its own byte
 * checks, because it also refuses C1 controls. The remaining functions stand alone, and nothing
 * here keeps state between calls.
 */
#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

std::string printable(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  size_t i = 0, n = text.size();
  auto escape = [&out](unsigned char c) {
    out += "\\x";
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  };
  while (i < n) {
    // The limit counts input bytes, not output: a sequence that starts at byte 59 is still kept
    // whole, and escapes can make the result much longer than 60.
    if (i >= 60) {
      out += "...";
      break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      escape(c);
      i++;
      continue;
    }
    // Doubled, so that a backslash in the text cannot be mistaken for the start of an escape.
    if (c == '\\') {
      out += "\\\\";
      i++;
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      i++;
      continue;
    }
    // A UTF-8 sequence, whole and shortest, not a C1 control, or else
    // its lead byte escaped.
    size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                 : c >= 0xE0 && c <= 0xEF ? 3
                 : c >= 0xF0 && c <= 0xF4 ? 4
                                          : 0;
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; k++) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if (d < 0x80 || d > 0xBF) ok = false;
    }
    if (ok) {
      unsigned char d = static_cast<unsigned char>(text[i + 1]);
      if (c == 0xC2 && d < 0xA0) ok = false;  // C1 control
      if (c == 0xE0 && d < 0xA0) ok = false;  // overlong
      if (c == 0xED && d > 0x9F) ok = false;  // surrogate
      if (c == 0xF0 && d < 0x90) ok = false;  // overlong
      if (c == 0xF4 && d > 0x8F) ok = false;  // past U+10FFFF
    }
    if (!ok) {
      escape(c);
      i++;
      continue;
    }
    out.append(text, i, len);
    i += len;
  }
  return out;
}

// Returns the sequence's length, 1 to 4, or 0 when it is not valid, and sets *cp only on success.
// The first byte is read before left is looked at, so left must be at least 1.
int utf8at(const unsigned char* s, size_t left, uint32_t* cp) {
  unsigned c = s[0];
  int n = c < 0x80           ? 1
          : (c >> 5) == 0x6  ? 2
          : (c >> 4) == 0xE  ? 3
          : (c >> 3) == 0x1E ? 4
                             : 0;
  if (n == 0 || static_cast<size_t>(n) > left) return 0;
  for (int k = 1; k < n; k++) {
    if ((s[k] >> 6) != 0x2) return 0;
  }
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82 AC gives
  // 0x2, then 0x82, then 0x20AC.
  uint32_t v = n == 1 ? c : c & (0x7Fu >> n);
  for (int k = 1; k < n; k++) v = (v << 6) | (s[k] & 0x3Fu);
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[n] || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return 0;
  *cp = v;
  return n;
}

int utf8len(const unsigned char* s) {
  // A NUL-terminated text: no sequence runs past its NUL, which is no
  // continuation byte.
  uint32_t cp;
  return utf8at(s, 4, &cp);
}

std::string utf8clean(const std::string& text) {
  std::string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.c_str());
  const unsigned char* end = s + text.size();
  while (s < end) {
    int n = *s == 0 ? 1 : utf8len(s);
    // Only one byte is skipped after a failure, so a valid character right behind it survives.
    // Each bad byte becomes its own U+FFFD: the surrogate ED A0 80 yields three.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      s++;
    } else {
      out.append(reinterpret_cast<const char*>(s), static_cast<size_t>(n));
      s += n;
    }
  }
  return out;
}

bool isutf8(const std::string& s, size_t* at) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(s.c_str());
  for (size_t i = 0; i < s.size();) {
    int n = b[i] == 0 ? 1 : utf8len(b + i);
    if (n == 0) {
      *at = i;
      return false;
    }
    i += static_cast<size_t>(n);
  }
  return true;
}

std::string shellword(const std::string& w) {
  bool plain = !w.empty();
  for (char c : w) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' ||
              c == '/' || c == ',' || c == '+' || c == ':';
    plain = plain && ok;
  }
  if (plain) return w;
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // reopens: it's becomes 'it'\''s'. An empty word becomes ''.
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

size_t editdistance(const std::string& a, const std::string& b) {
  size_t m = a.size(), n = b.size();
  std::vector<size_t> d((m + 1) * (n + 1));
  auto at = [n, &d](size_t i, size_t j) -> size_t& {
    return d[i * (n + 1) + j];
  };
  for (size_t i = 0; i <= m; i++) at(i, 0) = i;
  for (size_t j = 0; j <= n; j++) at(0, j) = j;
  for (size_t i = 1; i <= m; i++) {
    for (size_t j = 1; j <= n; j++) {
      size_t best = at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1);
      best = std::min(best, at(i - 1, j) + 1);
      best = std::min(best, at(i, j - 1) + 1);
      // Two swapped neighbours cost one edit, so "ab" to "ba" is 1, not 2. Lengths and edits are
      // counted in bytes.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, at(i - 2, j - 2) + 1);
      }
      at(i, j) = best;
    }
  }
  return at(m, n);
}

bool parsedecimal(const char* s, double* v) {
  long double x = 0;
  int shift = 0;  // the power of ten the digits are off by
  bool point = false, digit = false;
  for (; *s && *s != 'e' && *s != 'E'; s++) {
    if (*s == '.' && !point) {
      point = true;
    } else if (*s >= '0' && *s <= '9') {
      digit = true;
      // Once x reaches 1e30 further digits are dropped; those before the point still raise the
      // power of ten. "12.5e1" gives x = 125 and shift -1, then 0 after the exponent, hence 125.
      if (x < 1e30L) {
        x = x * 10 + (*s - '0');
        if (point) shift--;
      } else if (!point) {
        shift++;
      }
    } else {
      return false;
    }
  }
  if (!digit) return false;
  if (*s != '\0') {
    s++;
    bool minus = *s == '-';
    if (*s == '-' || *s == '+') s++;
    if (*s == '\0') return false;
    int e = 0;
    for (; *s; s++) {
      if (*s < '0' || *s > '9') return false;
      // The cap keeps a long exponent from overflowing int, while the value stays far out of
      // range.
      if (e < 10000) e = e * 10 + (*s - '0');
    }
    shift += minus ? -e : e;
  }
  // A power of ten to 10^27 is exact in long double: a value such as 0.05
  // is then one rounding from its digits.
  long double value = x == 0      ? 0
                      : shift < 0 ? x / std::pow(10.0L, -shift)
                                  : x * std::pow(10.0L, shift);
  // Written as a negation so that a NaN is refused along with infinity and values that are too
  // large.
  if (!(value <= 1e300L)) return false;
  *v = static_cast<double>(value);
  return true;
}

// Lower case letters and every other character give -1, so check the result before indexing with
// it.
int baseindex(char b) {
  switch (b) {
    case 'A':
      return 0;
    case 'C':
      return 1;
    case 'G':
      return 2;
    case 'T':
      return 3;
    default:
      return -1;
  }
}
