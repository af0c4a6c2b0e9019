// The Monte Carlo of tables of any size (src/stats/wide.h) on one table,
// for bench/wide.sh:
//   bench_wide make ROWS COLS PERCOL   a table (tab-separated) of ROWS
//                                      categories with PERCOL mutants in
//                                      each of COLS spectra, spread unevenly
//   bench_wide run FILE B [SAMPLER [JOBS]]
//                                      B random tables of FILE's table:
//                                      prints seconds, count and sampler
//                                      (SAMPLER: shuffle, patefield or
//                                      auto, widechoose()'s, the default;
//                                      JOBS: worker threads, by default 1)
//   bench_wide cross                   microseconds a table for both
//                                      samplers on tables of a few shapes
//                                      and sizes (where Patefield's gets
//                                      faster)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stats/montecarlo/wide.h"
#include "stats/montecarlo/widejobs.h"
#include "stats/rng/ranmar.h"

namespace {

// Row i's weight in column j: a skewed profile (every 16th row a hotspot),
// a little different from spectrum to spectrum. Every cell gets one
// mutant, the rest of the PERCOL (at least ROWS) by weight.
int64_t weight(int32_t i, int32_t j) {
  return 1 + (i * 37) % 11 + (i % 16 == 3 ? 25 : 0) + (j * (i % 5)) % 4;
}

std::vector<int64_t> maketable(int32_t rows, int32_t cols, int64_t percol) {
  std::vector<int64_t> t(static_cast<size_t>(rows) * cols);
  for (int32_t j = 0; j < cols; j++) {
    int64_t sum = 0, given = 0, rest = percol - rows;
    for (int32_t i = 0; i < rows; i++) sum += weight(i, j);
    for (int32_t i = 0; i < rows; i++) {
      int64_t v = 1 + rest * weight(i, j) / sum;
      t[static_cast<size_t>(i) * cols + j] = v;
      given += v;
    }
    t[j] += percol - given;
  }
  return t;
}

double seconds(const widetable* t, uint64_t B, uint64_t* count, int jobs = 1) {
  amrset_(1);
  auto t0 = std::chrono::steady_clock::now();
  *count = jobs > 1 ? widemcjobs(t, B, jobs, nullptr, nullptr, nullptr)
                    : widemc(t, B, nullptr, nullptr, nullptr);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
      .count();
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_wide make ROWS COLS PERCOL | run FILE B "
               "[shuffle|patefield|auto [JOBS]] | cross\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "make") == 0) {
    int32_t rows = std::atoi(argv[2]), cols = std::atoi(argv[3]);
    std::vector<int64_t> t = maketable(rows, cols, std::atoll(argv[4]));
    for (int32_t i = 0; i < rows; i++)
      for (int32_t j = 0; j < cols; j++)
        std::printf("%lld%c", static_cast<long long>(t[i * cols + j]),
                    j + 1 < cols ? '\t' : '\n');
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "run") == 0) {
    std::ifstream in(argv[2]);
    std::vector<int64_t> counts;
    std::string line;
    int32_t rows = 0, cols = 0;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      int64_t v;
      int32_t k = 0;
      while (s >> v) counts.push_back(v), k++;
      if (k == 0) continue;
      cols = k;
      rows++;
    }
    widetable t;
    if (widebuild(&t, counts.data(), rows, cols) != kWideOK) return 1;
    if (argc >= 5) {
      if (std::strcmp(argv[4], "shuffle") == 0)
        t.sampler = kWideShuffle;
      else if (std::strcmp(argv[4], "patefield") == 0)
        t.sampler = kWidePatefield;
      else if (std::strcmp(argv[4], "auto") != 0)
        return usage();
    }
    int jobs = argc >= 6 ? std::atoi(argv[5]) : 1;
    uint64_t count;
    double s = seconds(&t, std::strtoull(argv[3], nullptr, 10), &count, jobs);
    std::printf("%.6f %llu %s\n", s, static_cast<unsigned long long>(count),
                t.sampler == kWideShuffle ? "shuffle" : "patefield");
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "cross") == 0) {
    const int32_t shapes[][2] = {{2, 2},  {10, 2}, {96, 2},
                                 {10, 6}, {96, 6}, {1536, 2}};
    std::printf("rows cols mutants drawn-cells shuffle-us patefield-us\n");
    for (const auto& sh : shapes) {
      int64_t cells = static_cast<int64_t>(sh[0] - 1) * (sh[1] - 1);
      for (int64_t f : {2, 4, 8, 16, 32, 64}) {
        int64_t total = f * cells + 64;
        if (total < static_cast<int64_t>(sh[0]) * sh[1]) continue;
        std::vector<int64_t> c = maketable(sh[0], sh[1], total / sh[1]);
        widetable t;
        if (widebuild(&t, c.data(), sh[0], sh[1]) != kWideOK) continue;
        double us[2];
        for (int k = 0; k < 2; k++) {
          t.sampler = k == 0 ? kWideShuffle : kWidePatefield;
          uint64_t B = 1 + 20000000 / (t.total + 20 * cells), count;
          us[k] = 1e6 * seconds(&t, B, &count) / B;
        }
        std::printf("%d %d %lld %lld %.3f %.3f\n", sh[0], sh[1],
                    static_cast<long long>(t.total),
                    static_cast<long long>(cells), us[0], us[1]);
      }
    }
    return 0;
  }
  return usage();
}
