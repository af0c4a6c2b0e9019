// The report's users' texts: htmlescape() makes a label, a file's or a
// spectrum's name safe as HTML or SVG text and attribute values (& < > " '
// as references, controls as their pictures from U+2400, bytes that are
// not UTF-8 and code points no page may hold as U+FFFD); shorten() cuts a
// text to a number of characters without splitting a UTF-8 sequence; and
// contextrank() tells a trinucleotide context's place in the usual order
// of the 96. Nothing here allocates but the strings returned.
#include <cstdint>
#include <string>

#include "core/text.h"
#include "run/report/htmlreport.h"
#include "run/report/parts.h"

namespace reportimpl {

const char* const kClasses[6] = {"C>A", "C>G", "C>T", "T>A", "T>C", "T>G"};

std::string shorten(const std::string& text, size_t most) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); i++) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++chars > most) return text.substr(0, i) + "\u2026";
  }
  return text;
}

}  // namespace reportimpl

namespace {

// A code point that no page may hold as text: the C1 controls, and the
// noncharacters U+FFFE and U+FFFF, which XML forbids.
bool unfit(uint32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0xFFFE || cp == 0xFFFF;
}

}  // namespace

std::string htmlescape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    switch (c) {
      case '&':
        out += "&amp;";
        i++;
        continue;
      case '<':
        out += "&lt;";
        i++;
        continue;
      case '>':
        out += "&gt;";
        i++;
        continue;
      case '"':
        out += "&quot;";
        i++;
        continue;
      case '\'':
        out += "&#39;";
        i++;
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      // The control's picture: U+2400 + c, U+2421 for DEL.
      uint32_t cp = c == 0x7F ? 0x2421 : 0x2400 + c;
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
      i++;
      continue;
    }
    uint32_t cp = 0;
    int len = utf8at(s + i, n - i, &cp);
    if (len == 0 || unfit(cp)) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      i += len == 0 ? 1 : static_cast<size_t>(len);
      continue;
    }
    out.append(text, i, static_cast<size_t>(len));
    i += static_cast<size_t>(len);
  }
  return out;
}

int contextrank(const std::string& label) {
  if (label.size() != 7 || label[1] != '[' || label[3] != '>' ||
      label[5] != ']')
    return -1;
  int five = baseindex(label[0]), three = baseindex(label[6]);
  if (five < 0 || three < 0) return -1;
  for (int k = 0; k < 6; k++) {
    const char* cls = reportimpl::kClasses[k];
    if (label[2] == cls[0] && label[4] == cls[2])
      return k * 16 + five * 4 + three;
  }
  return -1;
}
