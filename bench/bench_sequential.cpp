// What the sequential decision (src/stats/sequential/sequential.h) costs:
//   bench_sequential [ALPHA [RISK [RUNS]]]
// For p = 0.5, 0.2, 0.1, 0.025 and 0.01 (and 0.06 and 0.04 near 0.05):
// the mean tables drawn by RUNS simulated runs (Bernoulli(p) trials, a
// table that reaches the observed statistic with chance p) with -n 10^7,
// the share undecided and the share decided wrongly; beside them the
// fixed count that gives the same certainty at that p: the fewest n for
// which comparing count / n with ALPHA decides wrongly with chance at
// most RISK (from the exact binomial tail, knowing p, which a run cannot
// know). Defaults: 0.05, 1e-3, 10000.
//   bench_sequential many [RISK [RUNS]]
// Twelve tests decided under BH at 0.05 (src/stats/sequential/manytests.h)
// with -n 20000 each, RUNS runs (default 400): each test's mean tables and
// share undecided, and the runs in which a decided test disagreed with BH
// on the true p values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stats/sequential/manytests.h"
#include "stats/sequential/sequential.h"

namespace {

struct stream {  // splitmix64
  uint64_t x;
  double next() {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-53;
  }
};

struct trials {
  stream g;
  double p;
  uint64_t count;
};

int draw(void* ctx, uint64_t tables, uint64_t* count) {
  trials* t = static_cast<trials*>(ctx);
  for (uint64_t k = 0; k < tables; k++) t->count += t->g.next() < t->p;
  *count = t->count;
  return 0;
}

// The chance that a fixed run of n decides wrongly at p: count <= alpha n
// ("differ") when p > alpha, count > alpha n when p <= alpha, summed in
// long double from the log of each term.
double fixedwrong(uint64_t n, double p, double alpha) {
  const long double lp = std::log(static_cast<long double>(p));
  const long double lq = std::log1p(-static_cast<long double>(p));
  const uint64_t cut = static_cast<uint64_t>(std::floor(alpha * n));
  long double sum = 0;
  for (uint64_t k = 0; k <= n; k++) {
    const bool differ = k <= cut;
    if (differ == (p <= alpha)) continue;
    sum += std::exp(std::lgamma(n + 1.0L) - std::lgamma(k + 1.0L) -
                    std::lgamma(n - k + 1.0L) + k * lp + (n - k) * lq);
  }
  return static_cast<double>(sum);
}

// The fewest n at which the fixed run's wrong share is within the risk,
// found by doubling and halving (the share falls with n but for the
// ripple of the whole counts, which moves this by a few per cent).
uint64_t fixedcount(double p, double alpha, double risk) {
  uint64_t lo = 1, hi = 1;
  while (fixedwrong(hi, p, alpha) > risk) lo = hi, hi *= 2;
  while (lo + 1 < hi) {
    uint64_t mid = lo + (hi - lo) / 2;
    if (fixedwrong(mid, p, alpha) <= risk) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

struct many {
  std::vector<trials> t;
};

int drawmany(void* ctx, int32_t i, uint64_t tables, uint64_t* count) {
  return draw(&static_cast<many*>(ctx)->t[i], tables, count);
}

int manymain(double risk, int runs) {
  const std::vector<double> p = {0.0005, 0.5,  0.002, 0.9,  0.009, 0.2,
                                 0.015,  0.06, 0.02,  0.35, 0.001, 0.7};
  std::vector<char> truth;
  bhreject(p, 0.05, &truth);
  const manyplan plan = {0.05, risk, 20000, kSeqBatch};
  std::vector<double> mean(p.size(), 0), open(p.size(), 0);
  int wrong = 0;
  for (int r = 0; r < runs; r++) {
    many m;
    for (size_t i = 0; i < p.size(); i++)
      m.t.push_back({{static_cast<uint64_t>(r) * 1000003u + i}, p[i], 0});
    std::vector<manytest> out;
    manyrun(&plan, static_cast<int32_t>(p.size()), drawmany, &m, &out);
    bool bad = false;
    for (size_t i = 0; i < p.size(); i++) {
      mean[i] += static_cast<double>(out[i].tables) / runs;
      if (out[i].decision == kSeqUndecided) {
        open[i] += 1.0 / runs;
      } else if ((out[i].decision == kSeqBelow) != (truth[i] != 0)) {
        bad = true;
      }
    }
    wrong += bad;
  }
  std::printf(
      "12 tests, BH at 0.05, risk %g, %d runs: %d with a wrong "
      "decision\n%8s %6s %12s %10s\n",
      risk, runs, wrong, "p", "BH", "mean tables", "undecided");
  for (size_t i = 0; i < p.size(); i++)
    std::printf("%8g %6s %12.0f %9.0f%%\n", p[i], truth[i] ? "reject" : "-",
                mean[i], 100 * open[i]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "many") == 0)
    return manymain(argc > 2 ? std::atof(argv[2]) : 1e-3,
                    argc > 3 ? std::atoi(argv[3]) : 400);
  const double alpha = argc > 1 ? std::atof(argv[1]) : 0.05;
  const double risk = argc > 2 ? std::atof(argv[2]) : 1e-3;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 10000;
  const seqplan plan = {alpha, risk, 10000000, kSeqBatch};
  std::printf("alpha %g, risk %g, %d runs a p value\n", alpha, risk, runs);
  std::printf("%8s %12s %12s %10s %10s %12s\n", "p", "mean tables", "median",
              "undecided", "wrong", "fixed count");
  for (double p : {0.5, 0.2, 0.1, 0.06, 0.04, 0.025, 0.01}) {
    long double sum = 0;
    int undecided = 0, wrong = 0;
    std::vector<uint64_t> n;
    for (int r = 0; r < runs; r++) {
      trials t = {{static_cast<uint64_t>(r) * 2654435761u + 1}, p, 0};
      seqoutcome out;
      seqrun(&plan, draw, &t, &out);
      sum += out.tables;
      n.push_back(out.tables);
      if (out.decision == kSeqUndecided) undecided++;
      if (out.decision == (p <= alpha ? kSeqAbove : kSeqBelow)) wrong++;
    }
    std::nth_element(n.begin(), n.begin() + n.size() / 2, n.end());
    std::printf("%8g %12.0f %12llu %10d %10d %12llu\n", p,
                static_cast<double>(sum / runs),
                static_cast<unsigned long long>(n[n.size() / 2]), undecided,
                wrong,
                static_cast<unsigned long long>(fixedcount(p, alpha, risk)));
  }
  return 0;
}
