// Draws as many numbers as the largest comparison does (1000 mutants x
// 65535 iterations) with the bare loop, and prints their sum. With
// --fused the correction term takes FMA's single-rounding step; with
// --shuffle it makes the shuffle's 65535000 steps instead, picks given.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bare.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--shuffle") == 0) {
    // 65535 passes of the shuffle's 1000 steps.
    bareshuffleseed(1000);
    std::printf("%d\n", bareshuffle(65535));
    return 0;
  }
  bool fused = argc > 1 && std::strcmp(argv[1], "--fused") == 0;
  int at = fused ? 2 : 1;
  long n = argc > at ? std::atol(argv[at]) : 65535L * 1000;
  bareseed(12345);
  std::printf("%.17g\n", baredraws(n, fused));
  return 0;
}
