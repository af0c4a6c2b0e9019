/*
 * Checks whether a file's bytes are plain numbers that the classic reader takes as pairs, and
 * words a warning when its lines do not hold two each. classicwarningof loads the start of the
 * file and hands it to classicwarning, which first has isclassic run a classicscan over the bytes.
 * Only then are the numbers counted line by line, because countnumbers relies on that character
 * check. An empty string stands for no warning, also when the file cannot be opened.
 */
#include "input/classicshape.h"

#include <vector>

#include "input/tablefile.h"
#include "platform/platform.h"

namespace {

bool isws(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isdig(char c) { return c >= '0' && c <= '9'; }
bool isoct(char c) { return c >= '0' && c <= '7'; }

// The end of the data: the first Ctrl-Z, or the end of the bytes.
size_t dataend(const std::string& bytes) {
  size_t z = bytes.find('\x1A');
  return z == std::string::npos ? bytes.size() : z;
}

// Numbers on the line [p, e), counted as "%i" counts them.
long countnumbers(const char* p, const char* e) {
  long k = 0;
  for (;;) {
    while (p < e && isws(*p)) p++;
    if (p == e) return k;
    if (*p == '+') p++;
    if (p < e && *p == '0') {
      for (p++; p < e && isoct(*p); p++) {
      }
    } else {
      while (p < e && isdig(*p)) p++;
    }
    k++;
  }
}

std::string numbers(long k) {
  return std::to_string(k) + (k == 1 ? " number" : " numbers");
}

const char kWayOut[] =
    ": read as pairs in order (with --columns the file is read as a "
    "labelled table, one category a line)";

}  // namespace

void classicscan::feed(const unsigned char* p, size_t n) {
  for (size_t k = 0; k < n && ok && !ended; k++) {
    int c = p[k];
    bool digit = c >= '0' && c <= '9';
    // Tested before Ctrl-Z, so a plus sign right before the end mark refuses the file. The flag
    // outlives the call, so a plus ending one chunk is checked against the first byte of the next.
    if (plus && !digit) {
      ok = false;
    } else if (c == 0x1A) {
      ended = true;
    } else if (!(digit || c == '+' || c == ' ' || (c >= '\t' && c <= '\r'))) {
      ok = false;
    }
    plus = c == '+';
  }
}

bool isclassic(const std::string& bytes) {
  classicscan scan;
  scan.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return scan.classic();
}

std::string classicwarning(const std::string& bytes) {
  if (!isclassic(bytes)) return "";
  size_t end = dataend(bytes);
  const char* base = bytes.data();
  long firstk = -1, firstline = 0, line = 1;
  bool same = true;
  long otherk = 0, otherline = 0;
  size_t i = 0;
  while (i < end) {
    size_t b = i;
    while (i < end && bytes[i] != '\n' && bytes[i] != '\r') i++;
    long k = countnumbers(base + b, base + i);
    // Steps over the CR of a CR LF, so that the two bytes end one line and not two.
    if (i < end && bytes[i] == '\r' && i + 1 < end && bytes[i + 1] == '\n') i++;
    if (i < end) i++;
    if (k > 0) {
      if (firstk < 0) {
        firstk = k;
        firstline = line;
      } else if (k != firstk && same) {
        same = false;
        otherk = k;
        otherline = line;
      }
    }
    line++;
  }
  if (firstk < 0) return "";
  if (same) {
    if (firstk == 2) return "";
    return "every line holds " + numbers(firstk) + kWayOut;
  }
  return "lines hold different counts of numbers (line " +
         std::to_string(firstline) + " holds " + std::to_string(firstk) +
         ", line " + std::to_string(otherline) + " holds " +
         std::to_string(otherk) + ")" + kWayOut;
}

std::string classicwarningof(const char* name) {
  pfile* f = plat()->fileopen(name);
  if (f == nullptr) return "";
  std::string bytes;
  std::vector<unsigned char> chunk(65536);
  // The size is tested before each read, so the last chunk may pass the limit by less than its own
  // length.
  while (bytes.size() < kShapeBytes) {
    long got =
        plat()->fileread(f, chunk.data(), static_cast<long>(chunk.size()));
    if (got <= 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk.data()),
                 static_cast<size_t>(got));
  }
  plat()->fileclose(f);
  return classicwarning(bytes);
}
