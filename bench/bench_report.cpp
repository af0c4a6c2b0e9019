// The HTML report's cost: building and writing the page of a table of 1536
// categories (and of 96 trinucleotide contexts), and adding one statistic
// to the histogram. Medians of repeated runs, with their spread.
//
//   bench_report [FOLDER]   writes the pages into FOLDER (default /tmp)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "run/output/reportout.h"
#include "run/report/htmlreport.h"
#include "stats/montecarlo/histogram.h"

namespace {

// The steady clock never steps backwards, so the difference of two readings is a true duration;
// one reading alone means nothing.
double now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct spread {
  double median, low, high;
};

// Calls f one after another, so whatever f changes carries over into the next run. runs must be at
// least 1, since the median and both ends are read from the sorted times; with 31 runs the median
// is t[15], the exact middle.
template <class F>
spread timed(int runs, F f) {
  std::vector<double> t;
  for (int r = 0; r < runs; r++) {
    double t0 = now();
    f();
    t.push_back(now() - t0);
  }
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], t.front(), t.back()};
}

// A report of n categories with figures of every kind, as a run gives.
reportinput sample(int n, bool contexts) {
  static const char* kClasses[] = {"C>A", "C>G", "C>T", "T>A", "T>C", "T>G"};
  static const char kBases[] = "ACGT";
  reportinput in{};
  in.file = "bench/table1536.tsv";
  in.spectra = {"spontaneous", "treated"};
  in.totals = {0, 0};
  uint64_t s = 12345;
  // The state wraps modulo 2^64, and its top 53 bits divided by 2^53 give a double in [0, 1). The
  // seed is fixed, so adding or moving a call changes every later figure on the page.
  auto next = [&s]() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < n; i++) {
    catrow c;
    if (contexts) {
      // k is 16 * class + 4 * left base + right base, so 96 rows get 96 different labels: k = 37
      // gives C[C>T]C.
      int k = i % 96;
      c.label = std::string(1, kBases[(k / 4) % 4]) + "[" + kClasses[k / 16] +
                "]" + kBases[k % 4];
    } else {
      c.label = "A" + std::to_string(1000 + i) + "G";
    }
    // a runs from 0 to 19 and b from 1 to 20, so no row is empty and both expected counts stay
    // above zero.
    int64_t a = static_cast<int64_t>(next() * 20),
            b = static_cast<int64_t>(next() * 20) + 1;
    c.counts = {a, b};
    c.expected = {(a + b) * 0.48, (a + b) * 0.52};
    double r = (next() - 0.5) * 8;
    c.residual = {r, -r};
    c.contribution = r * r / 2;
    c.pexact = next();
    c.pholm = std::min(1.0, c.pexact * n);
    c.pbh = std::min(1.0, c.pexact * 3);
    c.pmaxt = next();
    c.pmaxtlo = c.pmaxt * 0.9;
    c.pmaxthi = std::min(1.0, c.pmaxt * 1.1);
    in.totals[0] += a;
    in.totals[1] += b;
    in.categories.push_back(c);
  }
  in.date = "2025-03-14 09:26";
  in.version = "mcspectra 1.1.0";
  in.seed = 1;
  in.iterations = 10000;
  in.df = n - 1;
  in.chisq = in.df * 1.1;
  in.count = 100;
  in.p = 0.01;
  in.lower = 0.008;
  in.upper = 0.012;
  in.exact = kExactNotAsked;
  in.hashistogram = true;
  histinit(&in.hist, in.chisq, in.df);
  for (uint32_t m = 0; m < in.iterations; m++) {
    // Three uniform draws less 1.5 have mean 0 and standard deviation 0.5; doubled and scaled by
    // sqrt(2 df), they give values with the mean and spread of a chi-square, within three
    // deviations of df.
    histadd(&in.hist, in.df + (next() + next() + next() - 1.5) * 2 *
                                  std::sqrt(2 * in.df));
  }
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "/tmp";
  struct {
    const char* name;
    int n;
    bool contexts;
  } cases[] = {{"1536 positions", 1536, false}, {"96 contexts", 96, true}};
  std::printf("%-16s %10s %22s %22s\n", "page", "bytes", "build s (min-max)",
              "write s (min-max)");
  for (const auto& c : cases) {
    reportinput in = sample(c.n, c.contexts);
    size_t bytes = 0;
    spread build = timed(31, [&] { bytes = reportpage(in).size(); });
    std::string path =
        folder + "/bench_report_" + std::to_string(c.n) + ".html";
    std::string why;
    bool ok = true;
    // After a failed write, ok skips the remaining ones, so why keeps the message of that failure.
    spread write =
        timed(31, [&] { ok = ok && writereport(path.c_str(), in, &why); });
    if (!ok) {
      std::fprintf(stderr, "bench_report: %s: %s\n", path.c_str(), why.c_str());
      return 1;
    }
    std::printf("%-16s %10zu %8.4f (%.4f-%.4f) %8.4f (%.4f-%.4f)\n", c.name,
                bytes, build.median, build.low, build.high, write.median,
                write.low, write.high);
  }
  // One statistic into the histogram: as the Monte Carlo's watcher adds it.
  histogram h;
  histinit(&h, 35, 31);
  // Drawn before the clock starts, so the timing below leaves out the generator.
  std::vector<double> values(1 << 20);
  uint64_t s = 99;
  for (double& v : values) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    v = static_cast<double>(s >> 11) / 9007199254740992.0 * 90;
  }
  const int kRounds = 16;
  spread add = timed(11, [&] {
    for (int r = 0; r < kRounds; r++)
      for (double v : values) histadd(&h, v);
  });
  // Turns a run's seconds into nanoseconds per value: a run makes 16 * 2^20 = 16777216 additions,
  // so 0.1 s is about 5.96 ns each.
  double per = 1e9 / (static_cast<double>(values.size()) * kRounds);
  std::printf("histadd: %.2f ns a value (%.2f-%.2f), %llu counted\n",
              add.median * per, add.low * per, add.high * per,
              static_cast<unsigned long long>(histtotal(h)));
  return 0;
}
