#include "stats/rng/ranmar.h"

#include <atomic>

#include "platform/platform.h"

__thread raset1 raset1_;

namespace {

// Atomic: the comparisons of --compare seed their threads' generators at
// the same time (a seeding elsewhere then only costs a cached draw).
std::atomic<int64_t> seedings{0};

int16_t max(int16_t value1, int16_t value2) {
  return value1 > value2 ? value1 : value2;
}

int16_t min(int16_t value1, int16_t value2) {
  return value1 < value2 ? value1 : value2;
}

}  // namespace

int amrset_(int32_t iseed) {
  const int32_t is1max = 31328;
  const int32_t is2max = 30081;

  int16_t is1 = static_cast<int16_t>(iseed / is2max + 1);
  is1 = max(is1, 1);
  is1 = min(is1, static_cast<int16_t>(is1max));
  int16_t is2 = static_cast<int16_t>(iseed % is2max + 1);
  is2 = max(1, is2);
  is2 = min(is2, static_cast<int16_t>(is2max));

  int32_t i = (is1 / 177) % 177 + 2;
  int32_t j = is1 % 177 + 2;
  int32_t k = (is2 / 169) % 178 + 1;
  int32_t l = is2 % 169;
  for (int32_t ii = 1; ii <= 97; ii++) {
    float s = 0.0f;
    float t = 0.5f;
    for (int32_t jj = 1; jj <= 24; jj++) {
      int32_t m = ((i * j) % 179 * k) % 179;
      i = j;
      j = k;
      k = m;
      l = (53 * l + 1) % 169;
      if ((l * m) % 64 >= 32) s = s + t;
      t = t * 0.5f;
    }
    raset1_.u[ii - 1] = s;
  }
  // One unit in the last place above 362436/2^24 and one below
  // 7654321/2^24: the decimal constants of the original, not the fractions.
  raset1_.c = 0x1.61F1000000001p-6;                       // 0x3F961F1000000001
  raset1_.cd = 0x1.D32EC3FFFFFFFp-2;                      // 0x3FDD32EC3FFFFFFF
  raset1_.cm = static_cast<double>(0.9999998211860657f);  // 16777213/2^24
  raset1_.i97 = 97;
  raset1_.j97 = 33;
  raset1_.initialized = 1;
  raset1_.drawn = 0;
  seedings.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

int64_t amseedings() { return seedings.load(std::memory_order_relaxed); }

int amrand_(double* y) {
  // A variable of the call's own: threads each draw from their own state.
  double uni;
  if (raset1_.initialized == 0) {
    con_printf("Amrand not initialized, exiting ...");
    endprocess(1);
  }
  uni = raset1_.u[raset1_.i97 - 1] - raset1_.u[raset1_.j97 - 1];
  if (uni < 0.0) uni += 1.0;
  raset1_.u[raset1_.i97 - 1] = uni;
  if (--raset1_.i97 == 0) raset1_.i97 = 97;
  if (--raset1_.j97 == 0) raset1_.j97 = 97;
  raset1_.c -= raset1_.cd;
  if (raset1_.c < 0.0) raset1_.c += raset1_.cm;
  uni -= raset1_.c;
  if (uni < 0.0) uni += 1.0;
  raset1_.drawn++;
  *y = uni;
  return 0;
}
