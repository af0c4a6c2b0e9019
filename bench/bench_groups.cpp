// The group test (stats/groups/groups.h): its time and its size.
//   bench_groups time   seconds for every reassignment of 20 samples in
//                       two groups of 10 (184,756) over 96 categories, on
//                       1 worker and on every processor, and for 10^6
//                       drawn reassignments of 60 samples over 96 (and
//                       with the categories' max-T), and each group's
//                       heterogeneity (10^4 tables a group of 30)
//   bench_groups size   the share of 2000 null designs rejected at 0.05,
//                       samples drawn from one Dirichlet-multinomial,
//                       for both statistics, on designs whose groups
//                       differ in their samples' counts of mutations
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "../tests/dmsample.h"  // the tests' Dirichlet-multinomial samples
#include "stats/groups/groups.h"
#include "stats/groups/spread.h"
#include "stats/rng/ranmar.h"

namespace {

double now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

groupdesign design(int S, int C, uint64_t seed) {
  std::mt19937_64 gen(seed);
  groupdesign d;
  d.rows = C;
  d.samples = S;
  d.groups = 2;
  for (int s = 0; s < S; s++) {
    d.group.push_back(s < S / 2 ? 0 : 1);
    d.stratum.push_back(0);
  }
  d.counts.resize(static_cast<size_t>(S) * C);
  for (auto& v : d.counts) v = 1 + static_cast<int64_t>(gen() % 30);
  return d;
}

void timing() {
  groupdesign e = design(20, 96, 1);
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int jobs : {1, cores}) {
    grouptest t;
    double t0 = now();
    grouptestrun(e, kGroupPooled, kGroupBudget, 0, jobs, &t);
    std::printf("exact 10 vs 10 x 96, %d workers: %.3f s (%llu of %llu)\n",
                jobs, now() - t0, static_cast<unsigned long long>(t.count),
                static_cast<unsigned long long>(t.iterations));
  }
  groupdesign m = design(60, 96, 2);
  amrset_(1);
  grouptest t;
  double t0 = now();
  grouptestrun(m, kGroupPooled, kGroupBudget, 1000000, 1, &t);
  std::printf("10^6 drawn, 30 vs 30 x 96: %.3f s (p %.6f)\n", now() - t0, t.p);
  // The same draws with the categories' max-T (--categories).
  amrset_(1);
  groupmaxt mt;
  t0 = now();
  grouptestrun(m, kGroupPooled, kGroupBudget, 1000000, 1, &t, nullptr, &mt);
  std::printf("10^6 drawn with max-T: %.3f s (p %.6f)\n", now() - t0, t.p);
  // Each group's heterogeneity: 10^4 tables of 30 samples x 96 a group.
  std::vector<groupspread> h;
  t0 = now();
  groupspreads(m, 1, kSpreadTables, cores, &h);
  std::printf("heterogeneity, 2 groups of 30 x 96, %d workers: %.3f s\n", cores,
              now() - t0);
}

void size() {
  const double p[6] = {0.3, 0.2, 0.15, 0.15, 0.1, 0.1};
  const struct {
    int n0, n1;
    int64_t m0, m1;
    double a;
  } cases[] = {{5, 5, 60, 180, 20}, {3, 7, 180, 60, 20},  {7, 3, 180, 60, 20},
               {3, 7, 60, 180, 20}, {5, 5, 60, 180, 200}, {3, 7, 180, 60, 5},
               {4, 4, 30, 90, 50}};
  for (const auto& c : cases) {
    std::mt19937_64 gen(1);
    int S = c.n0 + c.n1, pooled = 0, shares = 0;
    for (int k = 0; k < 2000; k++) {
      std::vector<std::vector<int64_t>> v(S);
      for (int s = 0; s < S; s++) {
        v[s] = dmsample(&gen, p, 6, c.a, s < c.n0 ? c.m0 : c.m1);
      }
      groupdesign d;
      d.samples = S;
      d.groups = 2;
      for (int s = 0; s < S; s++) {
        d.group.push_back(s < c.n0 ? 0 : 1);
        d.stratum.push_back(0);
      }
      for (int i = 0; i < 6; i++) {
        int64_t any = 0;
        for (int s = 0; s < S; s++) any += v[s][i];
        if (any == 0) continue;
        d.rows++;
        for (int s = 0; s < S; s++) d.counts.push_back(v[s][i]);
      }
      grouptest a, b;
      grouptestrun(d, kGroupPooled, kGroupBudget, 0, 1, &a);
      grouptestrun(d, kGroupShares, kGroupBudget, 0, 1, &b);
      pooled += a.p <= 0.05;
      shares += b.p <= 0.05;
    }
    std::printf(
        "%d samples of %lld against %d of %lld, concentration %g: pooled "
        "%.4f, shares %.4f\n",
        c.n0, static_cast<long long>(c.m0), c.n1, static_cast<long long>(c.m1),
        c.a, pooled / 2000.0, shares / 2000.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "time") == 0) {
    timing();
  } else if (argc == 2 && std::strcmp(argv[1], "size") == 0) {
    size();
  } else {
    std::fprintf(stderr, "usage: bench_groups time | size\n");
    return 64;
  }
  return 0;
}
