// The Dirichlet-multinomial model's test (stats/model/dm.h): its time, its
// size and its power.
//   bench_model time [REPS]
//                      seconds for the test with 999 bootstrap tables on
//                      every processor, REPS runs (5 unless given), their
//                      median and range, and the processor time they
//                      took (all threads; divided by the threads, the
//                      wall time of an idle machine): 3 vs 3 samples
//                      over 96 categories, and 5 vs 5 over 1536
//   bench_model size PER C RHO DESIGNS B [NMIN NMAX]
//                      the share of DESIGNS null designs of PER vs PER
//                      samples (each DM around one spectrum of C
//                      categories whose shares span a factor of 20,
//                      overdispersion RHO, NMIN to NMAX mutants, 50 to 2000
//                      unless given) whose bootstrap p value, from B
//                      tables, is at most 0.05; the chi-square
//                      approximation's share, and the group test's (samples
//                      as the units, every reassignment counted) on the
//                      same designs; the share of designs in which some
//                      category's max-T p value is at most 0.05 (the
//                      family-wise error under the null), and the first
//                      category's
//   bench_model power PER C RHO DESIGNS B FACTOR
//                      the same with the first category's mean share
//                      (the largest) times FACTOR in the second group, the
//                      rest scaled to keep the sum
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "stats/groups/groups.h"
#include "stats/model/dm.h"
#include "stats/rng/ranmar.h"

namespace {

double now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// PER vs PER samples, each a multinomial over the shares of a Dirichlet
// draw of mean p and concentration (1 - rho) / rho; the second group's
// mean with its first category's share times factor (1: the null).
groupdesign simdesign(std::mt19937_64* gen, int per, int C, double rho,
                      int64_t lo, int64_t hi, double factor) {
  std::vector<double> p(C);
  double sum = 0;
  for (int k = 0; k < C; k++)
    sum += (p[k] = std::exp(-3.0 * std::fmod(k * 0.618, 1.0)));
  for (double& v : p) v /= sum;
  std::vector<double> shifted(p);
  shifted[0] = std::min(0.99, p[0] * factor);
  for (int k = 1; k < C; k++) shifted[k] = p[k] * (1 - shifted[0]) / (1 - p[0]);
  groupdesign d;
  d.rows = C;
  d.samples = 2 * per;
  d.groups = 2;
  d.counts.assign(static_cast<size_t>(C) * d.samples, 0);
  std::uniform_int_distribution<int64_t> n(lo, hi);
  for (int s = 0; s < d.samples; s++) {
    d.group.push_back(s < per ? 0 : 1);
    d.stratum.push_back(0);
    const std::vector<double>& mean = s < per ? p : shifted;
    std::vector<double> q(C);
    for (int k = 0; k < C; k++) {
      std::gamma_distribution<double> g((1 - rho) / rho * mean[k], 1.0);
      q[k] = g(*gen);
    }
    std::discrete_distribution<int> pick(q.begin(), q.end());
    for (int64_t j = n(*gen); j > 0; j--)
      d.counts[static_cast<size_t>(pick(*gen)) * d.samples + s]++;
  }
  // The group test's contract: every category holds mutants.
  groupdesign kept = d;
  kept.counts.clear();
  kept.rows = 0;
  for (int k = 0; k < C; k++) {
    int64_t row = 0;
    for (int s = 0; s < d.samples; s++)
      row += d.counts[static_cast<size_t>(k) * d.samples + s];
    if (row == 0) continue;
    kept.rows++;
    for (int s = 0; s < d.samples; s++)
      kept.counts.push_back(d.counts[static_cast<size_t>(k) * d.samples + s]);
  }
  return kept;
}

int jobs() {
  int n = static_cast<int>(std::thread::hardware_concurrency());
  return n > 0 ? n : 1;
}

void timing(int reps) {
  std::mt19937_64 gen(1);
  struct {
    int per, C;
  } shapes[] = {{3, 96}, {5, 1536}};
  for (auto s : shapes) {
    groupdesign d = simdesign(&gen, s.per, s.C, 0.02, 50, 2000, 1.0);
    std::vector<double> t, cpu;
    for (int r = 0; r < reps; r++) {
      dmtest m;
      double t0 = now();
      std::clock_t c0 = std::clock();
      dmtestrun(d, 999, 1, jobs(), &m, s.C);
      t.push_back(now() - t0);
      cpu.push_back(static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
    }
    std::sort(t.begin(), t.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf(
        "%d vs %d samples, %d categories, B = 999, %d threads, %d runs: "
        "median %.3f s, %.3f to %.3f; processor time median %.2f s, %.2f "
        "to %.2f\n",
        s.per, s.per, s.C, jobs(), reps, t[t.size() / 2], t.front(), t.back(),
        cpu[cpu.size() / 2], cpu.front(), cpu.back());
  }
}

// The shares of designs rejected at 0.05 by the model, its chi-square
// approximation and the group test.
void simulate(int per, int C, double rho, int designs, uint64_t B, int64_t lo,
              int64_t hi, double factor) {
  std::mt19937_64 gen(11);
  int rejected = 0, chisq = 0, group = 0, anycat = 0, first = 0;
  int full = 0, fullrejected = 0;  // designs with mutants in every category
  double t0 = now();
  for (int r = 0; r < designs; r++) {
    groupdesign d = simdesign(&gen, per, C, rho, lo, hi, factor);
    dmtest t;
    dmtestrun(d, B, r + 1, jobs(), &t, C);
    rejected += t.pplusone <= 0.05;
    if (d.rows == C) {
      full++;
      fullrejected += t.pplusone <= 0.05;
    }
    chisq += t.pchisq <= 0.05;
    double low = 1;
    for (const dmcategory& c : t.cats)
      if (!std::isnan(c.p)) low = std::min(low, c.p);
    anycat += low <= 0.05;
    first += !t.cats.empty() && t.cats[0].p <= 0.05;
    grouptest g;
    amrset_(r + 1);
    grouptestrun(d, kGroupPooled, kGroupBudget, 9999, 1, &g);
    group += (g.exact ? g.p : g.pplusone) <= 0.05;
  }
  std::printf(
      "%d vs %d, %d categories, rho %g, factor %g, %d designs, B = %llu: "
      "model %.4f, chi-square approximation %.4f, group test %.4f; a "
      "category's max-T at most 0.05: any %.4f, the first %.4f; %d designs "
      "with mutants in every category, the model rejecting %d (%.0f s)\n",
      per, per, C, rho, factor, designs, static_cast<unsigned long long>(B),
      static_cast<double>(rejected) / designs,
      static_cast<double>(chisq) / designs,
      static_cast<double>(group) / designs,
      static_cast<double>(anycat) / designs,
      static_cast<double>(first) / designs, full, fullrejected, now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "time") == 0) {
    timing(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
    return 0;
  }
  bool power = argc >= 8 && std::strcmp(argv[1], "power") == 0;
  if ((argc >= 7 && std::strcmp(argv[1], "size") == 0) || power) {
    int per = std::atoi(argv[2]), C = std::atoi(argv[3]);
    double rho = std::atof(argv[4]);
    int designs = std::atoi(argv[5]);
    uint64_t B = std::strtoull(argv[6], nullptr, 10);
    int64_t lo = !power && argc > 7 ? std::atoll(argv[7]) : 50;
    int64_t hi = !power && argc > 8 ? std::atoll(argv[8]) : 2000;
    double factor = power ? std::atof(argv[7]) : 1.0;
    simulate(per, C, rho, designs, B, lo, hi, factor);
    return 0;
  }
  std::fprintf(stderr,
               "usage: bench_model time [REPS] | size PER C RHO DESIGNS B "
               "[NMIN NMAX] | power PER C RHO DESIGNS B FACTOR\n");
  return 2;
}
