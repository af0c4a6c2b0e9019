// The likelihood-ratio test of one mean spectrum against one per group,
// its parametric bootstrap and its chi-square approximation.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/team.h"
#include "stats/model/dm.h"
#include "stats/montecarlo/binomci.h"
#include "stats/montecarlo/cancel.h"
#include "stats/rng/ranmar.h"

namespace {

// Fits a design under one shared mean and under one mean per group, takes twice the log-likelihood
// gap as its statistic, then draws tables from the null fit and refits them to see how many reach
// it. dmtestrun drives this: dmstatistic makes both fits, dmbootmean prepares the row shares, and
// dmdraw fills a table from them. The variates all come through uniform(), so amrset_ must set the
// table's own seed before dmdraw runs.
double uniform() {
  double u;
  amrand_(&u);
  return u;
}

// A standard normal by Box and Muller's form (one of the pair kept).
double normal() {
  double u = 1.0 - uniform(), v = uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

// The logarithm of a Gamma(a, 1) variate: Marsaglia and Tsang's method for
// shape a + 1 when a < 1, with U^(1/a) as a logarithm so that tiny shapes
// do not underflow.
double loggamma(double a) {
  double boost = 0;
  if (a < 1) {
    boost = std::log(1.0 - uniform()) / a;
    a += 1;
  }
  // With a at least 1 here, d is at least 2/3 and c stays finite.
  double d = a - 1.0 / 3, c = 1.0 / std::sqrt(9 * d);
  for (;;) {
    double z = normal(), v = 1 + c * z;
    if (v <= 0) continue;
    v = v * v * v;
    double u = 1.0 - uniform();
    if (std::log(u) < 0.5 * z * z + d - d * v + d * std::log(v))
      return std::log(d * v) + boost;
  }
}

// The incomplete gamma P(a, x) by its series (x < a + 1) and Q(a, x) by
// Lentz's continued fraction (x >= a + 1).
double gammaq(double a, double x) {
  if (x <= 0) return 1;
  double lead = a * std::log(x) - x - std::lgamma(a);
  if (x < a + 1) {
    double term = 1 / a, sum = term;
    for (int n = 1; n < 10000 && std::fabs(term) > sum * 1e-17; n++) {
      term *= x / (a + n);
      sum += term;
    }
    return 1 - sum * std::exp(lead);
  }
  // Stands in for a denominator that vanishes, so that the recurrence never divides by 0.
  const double tiny = 1e-300;
  double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
  for (int i = 1; i < 10000; i++) {
    double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < 1e-16) break;
  }
  return std::exp(lead) * h;
}

}  // namespace

// Halves both arguments for gammaq: x = 4 with df = 2 gives Q(1, 2) = exp(-2), about 0.135. A df
// of 0, as when only one category is used, gives NaN.
double chisqupper(double x, double df) {
  if (!(df > 0) || std::isnan(x)) return std::nan("");
  return gammaq(df / 2, x / 2);
}

// The seed depends on the run's seed and the table's index alone, so table b comes out the same
// whichever worker draws it. The cast through uint32_t keeps a negative seed from filling the
// upper half with ones.
int32_t dmtableseed(int32_t seed, uint64_t b) {
  uint64_t z = (static_cast<uint64_t>(static_cast<uint32_t>(seed)) << 32) ^
               (b + 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return static_cast<int32_t>(z % (static_cast<uint64_t>(kSeedMax) + 1));
}

// Keeps each sample's total from d and draws its mutants anew over the d.rows shares in q. counts
// must not be d.counts itself, since it is zeroed before the totals are read.
void dmdraw(const groupdesign& d, const dmfit& fit, const double* q,
            std::vector<int64_t>* counts) {
  int32_t K = d.rows;
  counts->assign(static_cast<size_t>(d.rows) * d.samples, 0);
  std::vector<double> share(K), cum(K);
  for (int32_t s = 0; s < d.samples; s++) {
    int64_t n = 0;
    for (int32_t i = 0; i < d.rows; i++)
      n += d.counts[static_cast<size_t>(i) * d.samples + s];
    if (n == 0) continue;
    double theta = fit.theta[d.group[s]];
    if (std::isinf(theta)) {
      std::copy(q, q + K, share.begin());
    } else {
      double top = -std::numeric_limits<double>::infinity();
      for (int32_t k = 0; k < K; k++) {
        share[k] = loggamma(theta * q[k]);
        top = std::max(top, share[k]);
      }
      // Scaling by the largest makes that share 1, so the sum cannot underflow: logarithms -800
      // and -801 become 1 and 0.368, where exp(-800) alone would be 0.
      for (int32_t k = 0; k < K; k++) share[k] = std::exp(share[k] - top);
    }
    double sum = 0;
    for (int32_t k = 0; k < K; k++) cum[k] = (sum += share[k]);
    for (int64_t j = 0; j < n; j++) {
      // upper_bound passes over rows of share 0: with cum 0.2, 0.2, 1 a u of 0.2 picks row 2, not
      // the empty row 1. The min below catches a u rounded up to the sum.
      double u = uniform() * sum;
      int32_t k = static_cast<int32_t>(
          std::upper_bound(cum.begin(), cum.end(), u) - cum.begin());
      k = std::min(k, K - 1);
      (*counts)[static_cast<size_t>(k) * d.samples + s]++;
    }
  }
}

// The count of rows with mutants that tables drawn from q are expected to
// have: a row is empty in sample s with the beta-binomial's chance of 0,
// exp(lgshift(1 - q_k, theta, n) - lgshift(1, theta, n)).
static double occupied(const groupdesign& d, const dmfit& null,
                       const std::vector<int64_t>& n,
                       const std::vector<double>& q) {
  double e = 0;
  for (int32_t k = 0; k < d.rows; k++) {
    double logempty = 0;
    for (int32_t s = 0; s < d.samples; s++) {
      double theta = null.theta[d.group[s]];
      logempty += dmlgshift(1 - q[k], theta, n[s]) - dmlgshift(1, theta, n[s]);
    }
    // expm1 keeps a tiny chance that 1 - exp would round to 0. One multinomial sample of 100 with
    // q = 0.01 has logempty -1.005 and adds 0.634.
    e += -std::expm1(logempty);
  }
  return e;
}

// Mixes the null's mean with the uniform one until drawn tables are expected to occupy as many
// rows as the observed table does. Returns the uniform part's weight and leaves the matching
// shares in q.
double dmbootmean(const groupdesign& d, const dmfit& null,
                  std::vector<double>* q) {
  std::vector<int64_t> n(d.samples, 0);
  for (int32_t k = 0; k < d.rows; k++)
    for (int32_t s = 0; s < d.samples; s++)
      n[s] += d.counts[static_cast<size_t>(k) * d.samples + s];
  std::vector<double> p(d.rows, 0.0);
  for (int32_t k = 0; k < null.categories; k++) p[null.used[k]] = null.p[k];
  auto mix = [&](double lambda) {
    q->resize(d.rows);
    for (int32_t k = 0; k < d.rows; k++)
      (*q)[k] = (1 - lambda) * p[k] + lambda / d.rows;
  };
  double want = static_cast<double>(null.categories);
  // The expected count stays below d.rows in exact terms, so a full table aims half a row lower:
  // 9.5 for 10 of 10.
  if (null.categories >= d.rows) want -= 0.5;
  mix(0);
  if (occupied(d, null, n, *q) >= want) return 0;
  mix(1);
  if (occupied(d, null, n, *q) <= want) return 1;
  double lo = 0, hi = 1;
  // lo falls short of want and hi does not; ending on hi keeps the expectation from falling short.
  for (int i = 0; i < 60; i++) {
    double mid = 0.5 * (lo + hi);
    mix(mid);
    (occupied(d, null, n, *q) < want ? lo : hi) = mid;
  }
  mix(hi);
  return hi;
}

bool dmstatistic(const groupdesign& d, dmfit* null, dmfit* alt, double* lrt,
                 bool* settled) {
  // The null must be fitted first, as the alternative starts from it. Steps are kept for raising
  // the likelihood, so the gap is negative by little more than rounding, which the max removes.
  if (!dmfitdesign(d, true, null) || !dmfitdesign(d, false, alt, null))
    return false;
  *lrt = std::max(0.0, 2 * (alt->loglik - null->loglik));
  *settled = null->converged && alt->converged;
  return true;
}

// The design with `possible` rows, those past its own empty.
static groupdesign padded(const groupdesign& d, int32_t possible) {
  groupdesign t = d;
  if (possible > d.rows) {
    // Counts are stored row by row, so growing the vector appends empty rows without moving the
    // others. The fits drop them, but bootstrap tables can fill them.
    t.rows = possible;
    t.counts.resize(static_cast<size_t>(possible) * d.samples, 0);
  }
  return t;
}

bool dmtestrun(const groupdesign& given, uint64_t bootstrap, int32_t seed,
               int jobs, dmtest* out, int32_t possible) {
  *out = dmtest();
  bool settled;
  bootstrap = std::min(bootstrap, kDmMaxTables);
  const groupdesign d = padded(given, possible);
  if (!dmstatistic(d, &out->null, &out->alt, &out->lrt, &settled)) return false;
  dmwald(d, out->alt, &out->cats);
  out->cats.resize(given.rows);
  int32_t K = out->null.categories;
  out->df = static_cast<int64_t>(d.groups - 1) * (K - 1);
  out->pchisq = out->df > 0 ? chisqupper(out->lrt, static_cast<double>(out->df))
                            : std::nan("");
  std::vector<double> q;
  out->shrink = dmbootmean(d, out->null, &q);
  std::vector<double> stat(bootstrap, 0.0), top(bootstrap, 0.0);
  // char rather than bool, whose packed bits would make workers writing neighbouring entries race.
  std::vector<char> ok(bootstrap, 1);
  // Reseeding for each table overwrites the generator's state, so the caller's is put back
  // afterwards.
  raset1 keep = raset1_;
  auto share = [&](int w, int of) {
    groupdesign t = d;
    dmfit n0, a0;
    std::vector<dmcategory> cats;
    // Worker w takes tables w, w + of, w + 2 of and so on: with 4 workers, worker 1 takes 1, 5, 9.
    // Each writes only its own tables' entries and refits in its own t, n0 and a0.
    for (uint64_t b = static_cast<uint64_t>(w); b < bootstrap && !cancelasked();
         b += static_cast<uint64_t>(of)) {
      amrset_(dmtableseed(seed, b));
      dmdraw(d, out->null, q.data(), &t.counts);
      bool fine = false;
      if (dmstatistic(t, &n0, &a0, &stat[b], &fine)) {
        dmwald(t, a0, &cats);
        top[b] = dmmaxwald(cats);
      } else {
        // A table that could not be fitted counts as statistic 0 and, through fine, as unsettled.
        stat[b] = 0;
      }
      ok[b] = fine;
    }
  };
  // On the program's worker team when there is one to be had, else here.
  int of = std::max(1, std::min<int>(jobs, static_cast<int>(std::min<uint64_t>(
                                               bootstrap, 1024))));
  team crew;
  if (of > 1 && crew.start(of)) {
    crew.run([&](int w) { share(w, of); }, [] { return false; });
  } else {
    share(0, 1);
  }
  raset1_ = keep;
  out->bootstrap = bootstrap;
  // The slack lets ties survive rounding. An lrt of 0 gives a floor of 0, which every table
  // reaches.
  double floor = out->lrt - 1e-9 * out->lrt;
  for (uint64_t b = 0; b < bootstrap; b++) {
    if (stat[b] >= floor) out->count++;
    if (!ok[b]) out->unsettled++;
  }
  for (dmcategory& c : out->cats) {
    if (std::isnan(c.stat)) continue;
    double reach = c.stat - 1e-9 * c.stat;
    // Compared with each table's largest statistic over all categories, not the same category's,
    // which adjusts c.p for testing many at once. With 999 tables and 4 reaching, c.p is 5 / 1000.
    for (uint64_t b = 0; b < bootstrap; b++) c.count += top[b] >= reach;
    c.p = bootstrap > 0 ? static_cast<double>(c.count + 1) /
                              static_cast<double>(bootstrap + 1)
                        : std::nan("");
  }
  if (bootstrap > 0) {
    out->p = static_cast<double>(out->count) / static_cast<double>(bootstrap);
    clopperpearson(out->count, bootstrap, 0.95, &out->cplower, &out->cpupper);
  } else {
    out->p = std::nan("");
    out->cplower = out->cpupper = std::nan("");
  }
  out->pplusone = bootstrap > 0 ? static_cast<double>(out->count + 1) /
                                      static_cast<double>(bootstrap + 1)
                                : std::nan("");
  return true;
}
