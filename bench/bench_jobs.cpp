// The classic Monte Carlo on worker threads against the serial loop: for a
// table file of pairs (one row a line), times the run of ITERATIONS passes
// with each count of workers given, RUNS times in turn (so that the
// machine's changes touch every count alike), and prints for each the
// median, the fastest and the slowest time, its ratio to the first
// count's median and the count of tables, which must be the same for all.
//
//   bench_jobs FILE ITERATIONS RUNS WORKERS...   (workers 1: the serial loop)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/scripted.h"
#include "run/run.h"
#include "run/storage.h"
#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/mcparallel.h"
#include "stats/montecarlo/montecarlo.h"
#include "stats/rng/ranmar.h"

namespace {

std::vector<std::vector<double>> readpairs(const char* path) {
  std::vector<std::vector<double>> rows;
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return rows;
  double a, b;
  while (std::fscanf(f, "%lf %lf", &a, &b) == 2) rows.push_back({a, b});
  std::fclose(f);
  return rows;
}

// One run from seed 12345; its time in seconds and its count.
double timed(const std::vector<std::vector<double>>& rows, uint32_t sims,
             int workers, double* count) {
  mcreset();
  Run* r = new Run{};
  Table* t = &r->t;
  t->cols = 2;
  t->rows = static_cast<uint16_t>(rows.size());
  allocstorage(r);
  for (size_t i = 0; i < rows.size(); i++) {
    t->y[i][0] = rows[i][0];
    t->y[i][1] = rows[i][1];
    t->n[0] += rows[i][0];
    t->n[1] += rows[i][1];
  }
  observed(t, &r->x);
  amrset_(12345);
  auto t0 = std::chrono::steady_clock::now();
  int16_t code =
      workers <= 1
          ? montecarlo(t, &r->x, &r->rc, sims, nullptr, nullptr)
          : mcparallel(t, &r->x, &r->rc, sims, workers, nullptr, nullptr);
  auto t1 = std::chrono::steady_clock::now();
  if (code != 0) std::exit(1);
  *count = r->x.axpval;
  freestorage(r);
  delete r;
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_jobs FILE ITERATIONS RUNS WORKERS...\n");
    return 64;
  }
  ScriptedPlatform sp;
  setplat(&sp);
  auto rows = readpairs(argv[1]);
  if (rows.empty()) return 66;
  const uint32_t sims =
      static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const int runs = std::atoi(argv[3]);
  std::vector<int> workers;
  for (int i = 4; i < argc; i++) workers.push_back(std::atoi(argv[i]));
  std::vector<std::vector<double>> times(workers.size());
  std::vector<double> counts(workers.size());
  for (int run = 0; run < runs; run++) {
    for (size_t k = 0; k < workers.size(); k++)
      times[k].push_back(timed(rows, sims, workers[k], &counts[k]));
  }
  double first = 0;
  for (size_t k = 0; k < workers.size(); k++) {
    std::vector<double>& v = times[k];
    std::sort(v.begin(), v.end());
    double median = v[v.size() / 2];
    if (v.size() % 2 == 0) median = (v[v.size() / 2 - 1] + median) / 2;
    if (k == 0) first = median;
    std::printf(
        "%zu rows, %u iterations, %2d workers: median %.3f s "
        "(%.3f to %.3f), %.2f x faster than %d, count %.0f%s\n",
        rows.size(), sims, workers[k], median, v.front(), v.back(),
        first / median, workers[0], counts[k],
        counts[k] == counts[0] ? "" : "  DIFFERENT COUNT");
  }
  setplat(nullptr);
  return 0;
}
