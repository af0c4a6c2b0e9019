// Draws as many numbers as the largest comparison does (1000 mutants x
// 65535 iterations) with the bare loop, and prints their sum. With
// --fused the correction term takes FMA's single-rounding step.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bare.h"

int main(int argc, char** argv) {
  bool fused = argc > 1 && std::strcmp(argv[1], "--fused") == 0;
  int at = fused ? 2 : 1;
  long n = argc > at ? std::atol(argv[at]) : 65535L * 1000;
  bareseed(12345);
  std::printf("%.17g\n", baredraws(n, fused));
  return 0;
}
