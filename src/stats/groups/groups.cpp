#include "stats/groups/groups.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "stats/groups/walk.h"
#include "stats/montecarlo/binomci.h"
#include "stats/montecarlo/cancel.h"
#include "stats/rng/ranmar.h"

namespace grouptest_ {

bool setup(const groupdesign& d, groupstat stat, frame* f) {
  int32_t C = d.rows, S = d.samples, G = d.groups;
  if (C < 1 || S < 2 || G < 2 || d.strata < 1) return false;
  if (d.counts.size() != static_cast<size_t>(C) * static_cast<size_t>(S) ||
      d.group.size() != static_cast<size_t>(S) ||
      d.stratum.size() != static_cast<size_t>(S)) {
    return false;
  }
  f->d = &d;
  f->C = C;
  f->S = S;
  f->G = G;
  f->w.assign(static_cast<size_t>(S) * C, 0.0);
  f->tw.assign(S, 0.0);
  std::vector<char> seen(G, 0);
  for (int32_t s = 0; s < S; s++) {
    if (d.group[s] < 0 || d.group[s] >= G) return false;
    if (d.stratum[s] < 0 || d.stratum[s] >= d.strata) return false;
    seen[d.group[s]] = 1;
    int64_t n = 0;
    for (int32_t i = 0; i < C; i++) {
      int64_t v = d.counts[static_cast<size_t>(i) * S + s];
      if (v < 0) return false;
      n += v;
    }
    for (int32_t i = 0; i < C; i++) {
      // A sample without mutants weighs nothing, its shares included.
      double v = static_cast<double>(d.counts[static_cast<size_t>(i) * S + s]);
      f->w[static_cast<size_t>(s) * C + i] =
          stat == kGroupPooled || n == 0 ? v : v / static_cast<double>(n);
    }
    double t = 0;
    for (int32_t i = 0; i < C; i++) t += f->w[static_cast<size_t>(s) * C + i];
    f->tw[s] = t;
  }
  for (char c : seen) {
    if (!c) return false;
  }
  // The samples stratum by stratum, each stratum in the samples' order:
  // the order in which every walk adds them up.
  f->order.resize(S);
  for (int32_t s = 0; s < S; s++) f->order[s] = s;
  std::stable_sort(f->order.begin(), f->order.end(), [&](int32_t a, int32_t b) {
    return d.stratum[a] < d.stratum[b];
  });
  f->cap.assign(static_cast<size_t>(d.strata) * G, 0);
  for (int32_t s = 0; s < S; s++) {
    f->cap[static_cast<size_t>(d.stratum[s]) * G + d.group[s]]++;
  }
  std::vector<double> r(C, 0.0);
  double n = 0;
  for (int32_t k = 0; k < S; k++) {
    int32_t s = f->order[k];
    for (int32_t i = 0; i < C; i++)
      r[i] += f->w[static_cast<size_t>(s) * C + i];
  }
  for (int32_t i = 0; i < C; i++) {
    if (!(r[i] > 0)) return false;
    n += r[i];
  }
  f->rn.resize(C);
  for (int32_t i = 0; i < C; i++) f->rn[i] = r[i] / n;
  return true;
}

double tablestat(const frame& f, const double* const* rows,
                 const double* totals) {
  double x2 = 0;
  for (int32_t g = 0; g < f.G; g++) {
    const double* a = rows[g];
    for (int32_t i = 0; i < f.C; i++) {
      double e = f.rn[i] * totals[g];
      if (!(e > 0)) continue;  // a group of samples without mutants
      double dev = a[i] - e;
      x2 += dev * dev / e;
    }
  }
  return x2;
}

double fromscratch(const frame& f, const int32_t* assign,
                   std::vector<double>* scratch) {
  size_t C = static_cast<size_t>(f.C);
  scratch->assign(static_cast<size_t>(f.G) * (C + 1), 0.0);
  double* rowsat = scratch->data();
  double* totals = rowsat + static_cast<size_t>(f.G) * C;
  for (int32_t s : f.order) {
    double* a = rowsat + static_cast<size_t>(assign[s]) * C;
    const double* v = f.w.data() + static_cast<size_t>(s) * C;
    for (size_t i = 0; i < C; i++) a[i] += v[i];
    totals[assign[s]] += f.tw[s];
  }
  std::vector<const double*> rows(f.G);
  for (int32_t g = 0; g < f.G; g++)
    rows[g] = rowsat + static_cast<size_t>(g) * C;
  return tablestat(f, rows.data(), totals);
}

}  // namespace grouptest_

using namespace grouptest_;

namespace {

// A reassignment's statistic counts when it reaches the observed one
// within the rounding of their sums: a reassignment that only swaps the
// names of two groups of one size adds the same terms in another order.
double threshold(double observed) { return observed - 1e-9 * observed; }

// The log of n!.
double logfactorial(int64_t n) {
  return std::lgamma(static_cast<double>(n) + 1);
}

// The exact count on jobs threads: the walk split at a fixed depth into
// prefixes, taken in turn, their counts added as integers. (The sums of a
// reassignment are made in one order whatever the prefixes.) With a
// timer the calling thread reads the clock after each prefix it walks and
// stops every thread once the time is out; false then.
bool countall(const frame& f, double limit, int jobs, const grouptimer* timer,
              uint64_t* count, uint64_t* leaves, std::vector<uint64_t>* hist,
              histogram* stats) {
  std::vector<std::vector<int32_t>> prefixes;
  size_t want = jobs <= 1 && timer == nullptr ? 1 : 64 * std::max(jobs, 1);
  int32_t depth = prefixesfor(f, want, &prefixes);
  std::vector<uint64_t> counts(prefixes.size(), 0), seen(prefixes.size(), 0);
  std::atomic<size_t> next{0};
  std::atomic<size_t> walked{0};
  std::atomic<bool> stop{false};
  double start = timer != nullptr ? timer->now(timer->ctx) : 0;
  int n = std::max(1, std::min<int>(jobs, static_cast<int>(prefixes.size())));
  std::vector<std::vector<uint64_t>> hists(n);
  std::vector<histogram> statses(n, f.hist0);
  auto work = [&](int me, bool timekeeper) {
    walker w(f, limit);
    for (;;) {
      if (stop.load()) break;
      size_t k = next.fetch_add(1);
      if (k >= prefixes.size()) break;
      w.walkfrom(prefixes[k].data(), depth);
      counts[k] = w.count;
      seen[k] = w.leaves;
      walked.fetch_add(1);
      if (timekeeper && timer->now(timer->ctx) - start > timer->seconds) {
        stop.store(true);
      }
    }
    hists[me].swap(w.hist);
    statses[me] = w.stats;
  };
  std::vector<std::thread> team;
  for (int j = 1; j < n; j++) team.emplace_back(work, j, false);
  work(0, timer != nullptr);
  for (std::thread& t : team) t.join();
  *count = *leaves = 0;
  for (size_t k = 0; k < prefixes.size(); k++) {
    *count += counts[k];
    *leaves += seen[k];
  }
  if (f.hist) {
    *stats = f.hist0;
    for (const histogram& h : statses) histmerge(stats, h);
  }
  if (f.maxt) {
    hist->assign(static_cast<size_t>(f.C) + 1, 0);
    for (const std::vector<uint64_t>& h : hists) {
      for (size_t q = 0; q < h.size(); q++) (*hist)[q] += h[q];
    }
  }
  // Out of time only when some prefix was left unwalked.
  return walked.load() == prefixes.size();
}

// Drawn reassignments: within each stratum the groups' places shuffled
// (Fisher and Yates, a uniform number a step), the samples' order kept.
uint64_t countdrawn(const frame& f, double limit, uint64_t iterations,
                    std::vector<uint64_t>* hist, histogram* stats) {
  const groupdesign& d = *f.d;
  std::vector<int32_t> assign(d.group);
  std::vector<std::vector<int32_t>> members(d.strata);
  for (int32_t s = 0; s < f.S; s++) members[d.stratum[s]].push_back(s);
  std::vector<double> scratch;
  std::vector<const double*> rows(f.G);
  uint64_t count = 0;
  if (f.maxt) hist->assign(static_cast<size_t>(f.C) + 1, 0);
  if (f.hist) *stats = f.hist0;
  for (uint64_t it = 0; it < iterations && !cancelasked(); it++) {
    for (const std::vector<int32_t>& m : members) {
      for (size_t i = m.size(); i > 1; i--) {
        double u;
        amrand_(&u);
        size_t j = static_cast<size_t>(u * static_cast<double>(i));
        if (j >= i) j = i - 1;
        std::swap(assign[m[i - 1]], assign[m[j]]);
      }
    }
    double x2 = fromscratch(f, assign.data(), &scratch);
    if (x2 >= limit) count++;
    if (f.hist) histadd(stats, x2);
    if (f.maxt) {
      // fromscratch() leaves the groups' sums in scratch, totals last.
      size_t C = static_cast<size_t>(f.C);
      for (int32_t g = 0; g < f.G; g++) rows[g] = scratch.data() + g * C;
      (*hist)[maxtrankof(f, rows.data(), scratch.data() + f.G * C)]++;
    }
  }
  return count;
}

// Each category's max-T count from the reassignments by rank: those of
// rank above its place reach it.
void maxtcounts(const frame& f, const std::vector<uint64_t>& hist,
                uint64_t iterations, groupmaxt* out) {
  out->stat = f.stat;
  out->iterations = iterations;
  out->count.assign(f.C, 0);
  std::vector<uint64_t> above(hist.size() + 1, 0);
  for (size_t q = hist.size(); q-- > 0;) above[q] = above[q + 1] + hist[q];
  for (int32_t i = 0; i < f.C; i++) out->count[i] = above[f.pos[i] + 1];
}

}  // namespace

double groupstatistic(const groupdesign& d, groupstat stat,
                      const int32_t* assign) {
  frame f;
  if (!setup(d, stat, &f)) return std::numeric_limits<double>::quiet_NaN();
  std::vector<double> scratch;
  return fromscratch(f, assign, &scratch);
}

double countreassignments(const groupdesign& d, uint64_t limit, bool* fits,
                          uint64_t* whole) {
  std::vector<int64_t> size(static_cast<size_t>(d.strata) * d.groups, 0);
  for (int32_t s = 0; s < d.samples; s++) {
    size[static_cast<size_t>(d.stratum[s]) * d.groups + d.group[s]]++;
  }
  double logn = 0;
  // The product in whole numbers while it stays within the limit: each
  // stratum's multinomial as a product of binomials, each built up
  // exactly (C(n, k) = C(n, k - 1) (n - k + 1) / k divides evenly).
  bool within = true;
  unsigned __int128 exact = 1;
  for (int32_t h = 0; h < d.strata; h++) {
    int64_t placed = 0;
    for (int32_t g = 0; g < d.groups; g++) {
      int64_t k = size[static_cast<size_t>(h) * d.groups + g];
      placed += k;
      logn += logfactorial(placed) - logfactorial(k) - logfactorial(placed - k);
      unsigned __int128 c = 1;
      for (int64_t j = 1; within && j <= k; j++) {
        c = c * static_cast<unsigned __int128>(placed - k + j) / j;
        if (c > limit) within = false;
      }
      if (within) {
        exact *= c;
        if (exact > limit) within = false;
      }
    }
  }
  *fits = within;
  *whole = within ? static_cast<uint64_t>(exact) : 0;
  return within ? static_cast<double>(exact) : std::exp(logn);
}

double smallestp(const groupdesign& d) {
  // Groups alike: the same size in every stratum. Each class of k alike
  // groups can be renamed in k! ways.
  std::vector<std::vector<int32_t>> sizes(d.groups,
                                          std::vector<int32_t>(d.strata, 0));
  for (int32_t s = 0; s < d.samples; s++) sizes[d.group[s]][d.stratum[s]]++;
  std::vector<char> done(d.groups, 0);
  double logsym = 0;
  for (int32_t g = 0; g < d.groups; g++) {
    if (done[g]) continue;
    int64_t k = 0;
    for (int32_t h = g; h < d.groups; h++) {
      if (!done[h] && sizes[h] == sizes[g]) {
        done[h] = 1;
        k++;
      }
    }
    logsym += logfactorial(k);
  }
  bool fits;
  uint64_t whole;
  double total = countreassignments(d, UINT64_MAX, &fits, &whole);
  double sym = std::round(std::exp(logsym));
  return fits ? sym / static_cast<double>(whole)
              : std::exp(logsym - std::log(total));
}

int32_t samplesneeded(int32_t groups, bool strata, double alpha) {
  double logk = logfactorial(groups);
  for (int32_t n = 1; n < 1000; n++) {
    // Without strata: groups of n, k! of the (kn)! / (n!)^k alike; with
    // strata of one each: k! of the (k!)^n.
    double logp = strata ? logk - n * logk
                         : logk - (logfactorial(int64_t{groups} * n) -
                                   groups * logfactorial(n));
    if (logp <= std::log(alpha) + 1e-12) return n;
  }
  return 1000;
}

bool grouptestrun(const groupdesign& d, groupstat stat, uint64_t budget,
                  uint64_t iterations, int jobs, grouptest* out,
                  const grouptimer* timer, groupmaxt* maxt, histogram* stats) {
  frame f;
  if (!setup(d, stat, &f)) return false;
  if (maxt != nullptr && !maxtsetup(&f, stat)) return false;
  std::vector<uint64_t> hist;
  grouptest t = {};
  t.stat = stat;
  std::vector<double> scratch;
  t.observed = fromscratch(f, d.group.data(), &scratch);
  if (stats != nullptr) {
    f.hist = true;
    histinit(&f.hist0, t.observed,
             static_cast<double>(f.C - 1) * static_cast<double>(f.G - 1));
  }
  bool fits;
  uint64_t whole;
  t.reassignments = countreassignments(d, UINT64_MAX, &fits, &whole);
  fits = fits && whole <= budget;
  t.smallestp = smallestp(d);
  double limit = threshold(t.observed);
  double nan = std::numeric_limits<double>::quiet_NaN();
  t.pplusone = t.cplower = t.cpupper = nan;
  if (fits) {
    uint64_t leaves;
    if (countall(f, limit, jobs, timer, &t.count, &leaves, &hist, stats)) {
      if (leaves != whole) return false;
      t.exact = true;
      t.iterations = whole;
      t.p = static_cast<double>(t.count) / static_cast<double>(whole);
    } else {
      t.timedout = true;
      fits = false;
    }
  }
  if (!fits) {
    t.iterations = iterations;
    t.count = countdrawn(f, limit, iterations, &hist, stats);
    t.p = iterations > 0
              ? static_cast<double>(t.count) / static_cast<double>(iterations)
              : nan;
    if (iterations > 0) {
      t.pplusone = (static_cast<double>(t.count) + 1) /
                   (static_cast<double>(iterations) + 1);
      clopperpearson(t.count, iterations, 0.95, &t.cplower, &t.cpupper);
    }
  }
  if (maxt != nullptr) maxtcounts(f, hist, t.iterations, maxt);
  *out = t;
  return true;
}
