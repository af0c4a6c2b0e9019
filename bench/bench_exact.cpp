// The exact p value's work on a set of tables (hotspots among singletons,
// flat, geometric; 50, 170 and 300 rows; 300 and 1000 mutants; and six
// hotspots whose totals share few factors), one table per run so that the
// peak memory is the table's own:
//
//   bench_exact --list         the tables' names
//   bench_exact NAME FILE      writes the table to FILE (for R), then
//                              computes it and prints one line: rows,
//                              mutants, seconds, share of the time limit,
//                              peak memory (MiB of resident memory), the
//                              longest the clock went unread (so the
//                              progress line unchanged), and the value or
//                              the bounds
//                              (to 17 digits, so that two builds' values
//                              can be compared)
//   bench_exact --ticks NAME FILE
//                              the same with a clock that moves 1e-4 s at
//                              each reading, not with the time: the work
//                              then stops at the same point on every run,
//                              and two builds that read the clock alike
//                              must print the same bounds, bit for bit
//   bench_exact [--ticks] [--seconds S] [--jobs N] [--progress] NAME FILE
//                              with a time limit of S seconds (10 by
//                              default), N worker threads (1 by
//                              default), and each pair of bounds on
//                              standard error as it is found
//
// bench/exact.sh runs every table and puts R's estimate beside it.
#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stats/exact/exact.h"

namespace {

struct benchtable {
  std::string name;
  std::vector<int32_t> a, b;  // the two spectra
};

// Deterministic draws for the tables' shapes.
uint32_t seed = 1;
double draw() {
  seed = seed * 1103515245u + 12345u;
  return ((seed >> 8) & 0xFFFFFF) / 16777216.0;
}

// The table of the given row totals: each mutant put in the first
// spectrum with probability 0.5 (0.6 in every fifth row, so that the
// spectra differ a little).
benchtable deal(const std::string& name, const std::vector<int32_t>& tot) {
  benchtable s;
  s.name = name;
  for (size_t i = 0; i < tot.size(); i++) {
    double p = i % 5 == 0 ? 0.6 : 0.5;
    int32_t a = 0;
    for (int k = 0; k < tot[i]; k++) a += draw() < p ? 1 : 0;
    s.a.push_back(a);
    s.b.push_back(tot[i] - a);
  }
  return s;
}

// Row totals of the given shape, then the mutants dealt.
benchtable make(const std::string& shape, int rows, int mutants) {
  seed = static_cast<uint32_t>(rows * 7 + mutants);
  std::vector<int32_t> tot(rows, 1);
  int left = mutants - rows;
  if (shape == "hotspots") {
    // Five hotspots take 60% of what the singletons leave, the rest goes
    // to a few rows of two or three.
    int hot = left * 6 / 10;
    const double share[5] = {0.35, 0.25, 0.18, 0.12, 0.10};
    int given = 0;
    for (int h = 0; h < 5; h++) {
      int k = h < 4 ? static_cast<int>(hot * share[h]) : hot - given;
      tot[h] += k;
      given += k;
    }
    left -= hot;
    for (int i = 5; left > 0; i = 5 + (i - 4) % (rows - 5)) {
      int k = std::min(left, 1 + static_cast<int>(draw() * 2));
      tot[i] += k;
      left -= k;
    }
  } else if (shape == "flat") {
    for (int i = 0; left > 0; i = (i + 1) % rows, left--) tot[i]++;
  } else {  // geometric: row i's weight is 0.97^i
    double all = 0;
    for (int i = 0; i < rows; i++) all += std::pow(0.97, i);
    int given = 0;
    for (int i = 0; i < rows; i++) {
      int k = static_cast<int>(left * std::pow(0.97, i) / all);
      tot[i] += k;
      given += k;
    }
    for (int i = 0; given < left; i++, given++) tot[i % rows]++;
  }
  return deal(
      shape + "-" + std::to_string(rows) + "-" + std::to_string(mutants), tot);
}

// Six hotspots of the given totals among rows of 1 to 3 mutants, 1000 in
// all, each mutant dealt as in make(): hotspots whose
// totals share few factors, the hardest tables of few large rows to count.
benchtable sixhot(const std::string& name, const std::vector<int32_t>& hot) {
  seed = 4242;
  std::vector<int32_t> tot(hot);
  int left = 1000;
  for (int32_t h : hot) left -= h;
  while (left > 0) {
    int k = std::min(left, 1 + static_cast<int>(draw() * 3));
    tot.push_back(k);
    left -= k;
  }
  return deal(name, tot);
}

std::vector<benchtable> tables() {
  std::vector<benchtable> all;
  for (const char* shape : {"hotspots", "flat", "geometric"}) {
    for (int rows : {50, 170, 300}) {
      for (int mutants : {300, 1000}) {
        if (rows >= mutants) continue;
        all.push_back(make(shape, rows, mutants));
      }
    }
  }
  all.push_back(sixhot("sixhot-34-to-133", {34, 46, 70, 101, 112, 133}));
  all.push_back(sixhot("sixhot-primes-71-to-97", {71, 73, 79, 83, 89, 97}));
  all.push_back(sixhot("sixhot-120-to-125", {120, 121, 122, 123, 124, 125}));
  return all;
}

double wallclock(void*) {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The clock exactp reads, with the longest stretch between two readings
// (or after the start): the longest the program's progress line, which is
// updated when the clock is read, can stand still.
struct gapclock {
  double last, longest;
};
double readgap(void* ctx) {
  gapclock* g = static_cast<gapclock*>(ctx);
  const double now = wallclock(nullptr);
  g->longest = std::max(g->longest, now - g->last);
  g->last = now;
  return now;
}

void showbounds(void*, double seconds, double lower, double upper) {
  std::fprintf(stderr, "  %8.3f s  %.17g to %.17g, width %.3g\n", seconds,
               lower, upper, upper - lower);
}

double tickclock(void* ctx) {
  double* t = static_cast<double*>(ctx);
  *t += 1e-4;
  return *t;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // One heap for every thread, as the program's platform has it, so that
  // the peak memory is the program's.
  mallopt(M_ARENA_MAX, 1);
#endif
  std::vector<benchtable> all = tables();
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const benchtable& s : all) std::printf("%s\n", s.name.c_str());
    return 0;
  }
  bool ticks = false, progress = false;
  double seconds = 10;
  int jobs = 1;
  while (argc > 3 && argv[1][0] == '-') {
    if (std::strcmp(argv[1], "--ticks") == 0) {
      ticks = true;
    } else if (std::strcmp(argv[1], "--progress") == 0) {
      progress = true;
    } else if (std::strcmp(argv[1], "--seconds") == 0 && argc > 4) {
      seconds = std::atof(argv[2]);
      argv++, argc--;
    } else if (std::strcmp(argv[1], "--jobs") == 0 && argc > 4) {
      jobs = std::atoi(argv[2]);
      argv++, argc--;
    } else {
      break;
    }
    argv++, argc--;
  }
  if (argc != 3) {
    std::fprintf(
        stderr,
        "usage: bench_exact --list | bench_exact [--ticks] [--seconds S] "
        "[--jobs N] [--progress] NAME FILE\n");
    return 2;
  }
  for (const benchtable& s : all) {
    if (s.name != argv[1]) continue;
    FILE* f = std::fopen(argv[2], "w");
    if (f == nullptr) return 1;
    std::vector<int32_t> tot;
    int big = 0, n = 0;
    for (size_t i = 0; i < s.a.size(); i++) {
      std::fprintf(f, "%d %d\n", s.a[i], s.b[i]);
      tot.push_back(s.a[i] + s.b[i]);
      big += tot.back() > 3;
      n += tot.back();
    }
    std::fclose(f);
    double tick = 0;
    gapclock gaps = {wallclock(nullptr), 0};
    exactlimits lim =
        ticks ? exactdefaults(tickclock, &tick) : exactdefaults(readgap, &gaps);
    lim.seconds = seconds;
    lim.workers = jobs;
    if (progress) lim.progress = showbounds;
    double t0 = wallclock(nullptr);
    exactresult e =
        exactp(tot.data(), s.a.data(), static_cast<int32_t>(tot.size()), &lim);
    double secs = wallclock(nullptr) - t0;
    if (!ticks) readgap(&gaps);
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    std::printf(
        "%-20s %4zu rows %5d mutants %4d above 3  %6.2f s (%.2f of "
        "the limit)  %5.0f MiB  clock unread %.2f s  ",
        s.name.c_str(), tot.size(), n, big, secs, secs / lim.seconds,
        ru.ru_maxrss / 1024.0, gaps.longest);
    if (e.exact) {
      std::printf("exact %.17g\n", e.p);
    } else {
      std::printf("%.17g to %.17g, width %.4f\n", e.lower, e.upper,
                  e.upper - e.lower);
    }
    return 0;
  }
  std::fprintf(stderr, "bench_exact: no table %s\n", argv[1]);
  return 2;
}
