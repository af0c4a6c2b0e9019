// The Dirichlet-multinomial model's test (stats/model/dm.h): its time and
// its size.
//   bench_model time   seconds for the test with 999 bootstrap tables on
//                      every processor: 3 vs 3 samples over 96 categories,
//                      and 5 vs 5 over 1536
//   bench_model size PER C RHO DESIGNS B [NMIN NMAX]
//                      the share of DESIGNS null designs of PER vs PER
//                      samples (each DM around one spectrum of C
//                      categories whose shares span a factor of 20,
//                      overdispersion RHO, NMIN to NMAX mutants, 50 to 2000
//                      unless given) whose bootstrap p value, from B
//                      tables, is at most 0.05; and the chi-square
//                      approximation's share
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "stats/model/dm.h"

namespace {

double now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// PER vs PER samples of one spectrum, each a multinomial over the shares
// of a Dirichlet draw of mean p and concentration (1 - rho) / rho.
groupdesign nulldesign(std::mt19937_64* gen, int per, int C, double rho,
                       int64_t lo, int64_t hi) {
  std::vector<double> p(C);
  double sum = 0;
  for (int k = 0; k < C; k++)
    sum += (p[k] = std::exp(-3.0 * std::fmod(k * 0.618, 1.0)));
  groupdesign d;
  d.rows = C;
  d.samples = 2 * per;
  d.groups = 2;
  d.counts.assign(static_cast<size_t>(C) * d.samples, 0);
  std::uniform_int_distribution<int64_t> n(lo, hi);
  for (int s = 0; s < d.samples; s++) {
    d.group.push_back(s < per ? 0 : 1);
    d.stratum.push_back(0);
    std::vector<double> q(C);
    double qs = 0;
    for (int k = 0; k < C; k++) {
      std::gamma_distribution<double> g((1 - rho) / rho * p[k] / sum, 1.0);
      qs += (q[k] = g(*gen));
    }
    std::discrete_distribution<int> pick(q.begin(), q.end());
    for (int64_t j = n(*gen); j > 0; j--)
      d.counts[static_cast<size_t>(pick(*gen)) * d.samples + s]++;
  }
  return d;
}

int jobs() {
  int n = static_cast<int>(std::thread::hardware_concurrency());
  return n > 0 ? n : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "time") == 0) {
    std::mt19937_64 gen(1);
    struct {
      int per, C;
    } shapes[] = {{3, 96}, {5, 1536}};
    for (auto s : shapes) {
      groupdesign d = nulldesign(&gen, s.per, s.C, 0.02, 50, 2000);
      dmtest t;
      double t0 = now();
      dmtestrun(d, 999, 1, jobs(), &t);
      std::printf(
          "%d vs %d samples, %d categories, B = 999, %d threads: "
          "%.3f s\n",
          s.per, s.per, s.C, jobs(), now() - t0);
    }
    return 0;
  }
  if (argc >= 7 && std::strcmp(argv[1], "size") == 0) {
    int per = std::atoi(argv[2]), C = std::atoi(argv[3]);
    double rho = std::atof(argv[4]);
    int designs = std::atoi(argv[5]);
    uint64_t B = std::strtoull(argv[6], nullptr, 10);
    int64_t lo = argc > 7 ? std::atoll(argv[7]) : 50;
    int64_t hi = argc > 8 ? std::atoll(argv[8]) : 2000;
    std::mt19937_64 gen(11);
    int rejected = 0, chisq = 0;
    for (int r = 0; r < designs; r++) {
      dmtest t;
      dmtestrun(nulldesign(&gen, per, C, rho, lo, hi), B, r + 1, jobs(), &t);
      rejected += t.pplusone <= 0.05;
      chisq += t.pchisq <= 0.05;
    }
    std::printf(
        "%d vs %d, %d categories, rho %g: %d of %d rejected at 0.05 "
        "(%.3f); chi-square approximation %.3f\n",
        per, per, C, rho, rejected, designs,
        static_cast<double>(rejected) / designs,
        static_cast<double>(chisq) / designs);
    return 0;
  }
  std::fprintf(stderr,
               "usage: bench_model time | size PER C RHO DESIGNS B "
               "[NMIN NMAX]\n");
  return 2;
}
