// Draws as many numbers as the largest comparison does (1000 mutants x
// 65535 iterations) with the bare loop, and prints their sum.
#include <cstdio>
#include <cstdlib>

#include "bare.h"

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 65535L * 1000;
  bareseed(12345);
  std::printf("%.17g\n", baredraws(n));
  return 0;
}
