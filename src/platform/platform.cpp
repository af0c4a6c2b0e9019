#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
Platform* current = nullptr;
}

Platform* plat() {
  if (current == nullptr) current = default_platform();
  return current;
}

void setplat(Platform* p) { current = p; }

void endprocess(int status) {
  plat()->quit(status);
  std::abort();  // a platform whose quit() returned
}

void con_printf(const char* fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  int len = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (len < 0) return;
  if (static_cast<size_t>(len) < sizeof small) {
    plat()->write(small, static_cast<size_t>(len));
    return;
  }
  std::vector<char> big(static_cast<size_t>(len) + 1);
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  plat()->write(big.data(), static_cast<size_t>(len));
}
