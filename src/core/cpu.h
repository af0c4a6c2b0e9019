// What the processor can run, asked once in code built for any x86-64:
// the copies of a routine built for newer instructions (the *_kernel.h
// bodies compiled by *_sse41.cpp, *_fma.cpp, *_avx2.cpp, *_avx512.cpp) run
// only once it is known the processor has them. On other processors every
// answer is no.
#ifndef MCSPECTRA_CORE_CPU_H_
#define MCSPECTRA_CORE_CPU_H_

enum cpufeature {
  kCpuSSE41,    // SSE4.1
  kCpuAVX2FMA,  // AVX2 together with FMA
  kCpuAVX2,     // AVX2
  kCpuAVX512F,  // AVX-512 Foundation
};

bool cpuhas(cpufeature f);

#endif  // MCSPECTRA_CORE_CPU_H_
