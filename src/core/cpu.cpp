/*
 * Answers each query from the compiler's processor-detection builtins on x86; the combined AVX2
 * and FMA feature needs both flags, so one alone gives false.
 */
#include "core/cpu.h"

bool cpuhas(cpufeature f) {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
  __builtin_cpu_init();
  switch (f) {
    case kCpuSSE41:
      return __builtin_cpu_supports("sse4.1");
    case kCpuAVX2FMA:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case kCpuAVX2:
      return __builtin_cpu_supports("avx2");
    case kCpuAVX512F:
      return __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  (void)f;
  return false;
#endif
}
