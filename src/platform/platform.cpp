#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
Platform* current = nullptr;
}

Platform* plat() {
  if (current == nullptr) current = default_platform();
  return current;
}

Platform* setplat(Platform* p) {
  Platform* before = current;
  current = p;
  return before;
}

int32_t daytick(int64_t us) {
  int64_t t = us * kTicksPerDay / (86400LL * 1000000);
  if (t >= kTicksPerDay) t = kTicksPerDay - 1;
  return static_cast<int32_t>(t);
}

void* zeroblock(size_t count, size_t size) {
  if (count == 0 || size == 0) return nullptr;
  return std::calloc(count, size);
}

int typedinput::takeline(std::string* line) {
  size_t nl = pending.find('\n', scanned);
  if (nl != std::string::npos) {
    if (overlong) {
      line->swap(longline);
      overlong = false;
    } else {
      line->assign(pending, 0, nl);
      if (!line->empty() && line->back() == '\r') line->pop_back();
    }
    pending.erase(0, nl + 1);
    scanned = 0;
    return 1;
  }
  // No line break yet: a line past the limit keeps only its start.
  if (!overlong && pending.size() > kMaxTypedLine) {
    longline.assign(pending, 0, kMaxTypedLine + 1);
    overlong = true;
  }
  if (overlong) pending.clear();
  scanned = pending.size();
  if (!at_end) return 0;
  if (overlong) {
    line->swap(longline);
    overlong = false;
    return 1;
  }
  if (pending.empty()) return -1;
  line->swap(pending);
  pending.clear();
  scanned = 0;
  return 1;
}

void typedinput::discard() {
  pending.clear();
  scanned = 0;
  overlong = false;
  longline.clear();
}

uint64_t mixbits(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

bool extended_precision() {
  volatile long double one = 1.0L, tiny = 0x1p-60L;
  long double sum = one + tiny;  // 61 significant bits
  return sum != one;
}

void ensure_extended_precision() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  cw = static_cast<unsigned short>(cw | 0x0300);  // precision control: 64 bits
  __asm__ volatile("fldcw %0" : : "m"(cw));
#endif
}

namespace {
const bool extended_at_start = (ensure_extended_precision(), true);
}  // namespace

void endprocess(int status) {
  plat()->quit(status);
  std::abort();  // a platform whose quit() returned
}

namespace {

// Formats into a buffer and hands the text to out.
void vprint(void (Platform::*out)(const char*, size_t), const char* fmt,
            va_list ap) {
  char small[512];
  va_list again;
  va_copy(again, ap);
  int len = std::vsnprintf(small, sizeof small, fmt, ap);
  if (len < 0) {
    va_end(again);
    return;
  }
  // Most texts fit the small buffer; a longer one (a long file name, say)
  // gets a buffer of its own.
  // When memory has run out the text goes out cut to the small buffer
  // rather than not at all.
  if (static_cast<size_t>(len) < sizeof small) {
    (plat()->*out)(small, static_cast<size_t>(len));
  } else {
    std::vector<char> big;
    try {
      big.resize(static_cast<size_t>(len) + 1);
    } catch (const std::bad_alloc&) {
      (plat()->*out)(small, sizeof small - 1);
      va_end(again);
      return;
    }
    std::vsnprintf(big.data(), big.size(), fmt, again);
    (plat()->*out)(big.data(), static_cast<size_t>(len));
  }
  va_end(again);
}

}  // namespace

void con_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprint(&Platform::write, fmt, ap);
  va_end(ap);
}

void err_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprint(&Platform::errwrite, fmt, ap);
  va_end(ap);
}
