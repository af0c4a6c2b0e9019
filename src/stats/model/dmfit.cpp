// The Dirichlet-multinomial's likelihood and its maximum-likelihood fit.
#include <algorithm>
#include <cmath>
#include <limits>

#include "stats/groups/spread.h"
#include "stats/model/dm.h"

namespace {

constexpr int64_t kSmall = 64;  // counts up to it are summed term by term

// Stirling's series of lgamma(z) past its logarithmic part, for z >= 30
// (the next term is below 5e-17 there).
double stirlingtail(double z) {
  double r = 1.0 / z, r2 = r * r;
  return r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260 - r2 / 1680)));
}

// psi(z), the digamma function: shifted up past 30, then its series.
double digamma(double z) {
  double s = 0;
  while (z < 30) {
    s -= 1.0 / z;
    z += 1;
  }
  double r2 = 1.0 / (z * z);
  return s + std::log(z) - 0.5 / z -
         r2 * (1.0 / 12 - r2 * (1.0 / 120 - r2 * (1.0 / 252 - r2 / 240)));
}

// psi'(z), the trigamma function, the same way.
double trigamma(double z) {
  double s = 0;
  while (z < 30) {
    s += 1.0 / (z * z);
    z += 1;
  }
  double r = 1.0 / z, r2 = r * r;
  return s + r + 0.5 * r2 +
         r * r2 * (1.0 / 6 - r2 * (1.0 / 30 - r2 * (1.0 / 42 - r2 / 30)));
}

// For a category of mean share p, count x, precision theta (a = theta p):
// d = theta (psi(a + x) - psi(a)), the derivative of l in p at fixed
// theta; e = a (psi(a + x) - psi(a)), that of l in log theta; q = a de/da.
struct dmterms {
  double d, e, q;
};

dmterms terms(double p, double theta, int64_t x) {
  dmterms t{0, 0, 0};
  if (x == 0) return t;
  if (std::isinf(theta)) {
    t.d = static_cast<double>(x) / p;
    t.e = static_cast<double>(x);
    return t;
  }
  if (x <= kSmall) {
    for (int64_t j = 0; j < x; j++) {
      double v = p + static_cast<double>(j) / theta;
      t.d += 1.0 / v;
      t.q += (static_cast<double>(j) / theta) / (v * v);
    }
    t.e = p * t.d;
    t.q *= p;
    return t;
  }
  double a = theta * p, xd = static_cast<double>(x);
  double dpsi = digamma(a + xd) - digamma(a);
  t.d = theta * dpsi;
  t.e = a * dpsi;
  t.q = t.e + a * a * (trigamma(a + xd) - trigamma(a));
  return t;
}

// The design's samples as the fit reads them: the used categories' counts
// sample by sample, each sample's total and its multinomial coefficient.
struct dmwork {
  int32_t K = 0, S = 0;
  std::vector<int64_t> x;  // S x K: x[s * K + k]
  std::vector<int64_t> n;
  std::vector<double> coef;
  std::vector<int32_t> group, mean;  // per sample; per group
};

double sampleloglik(const dmwork& w, int32_t s, const double* p, double theta) {
  const int64_t* x = &w.x[static_cast<size_t>(s) * w.K];
  double l = w.coef[s] - dmlgshift(1.0, theta, w.n[s]);
  for (int32_t k = 0; k < w.K; k++) l += dmlgshift(p[k], theta, x[k]);
  return l;
}

// The log-likelihood of the samples of groups whose mean is m (m < 0: of
// group -m - 1 alone).
double partloglik(const dmwork& w, const dmfit& f, int32_t m) {
  double l = 0;
  for (int32_t s = 0; s < w.S; s++) {
    int32_t g = w.group[s];
    if (m >= 0 ? w.mean[g] != m : g != -m - 1) continue;
    l += sampleloglik(w, s, &f.p[static_cast<size_t>(w.mean[g]) * w.K],
                      f.theta[g]);
  }
  return l;
}

// Group g's l with its precision at theta (the rest of f as it is).
double atheta(const dmwork& w, dmfit* f, int32_t g, double theta) {
  double keep = f->theta[g];
  f->theta[g] = theta;
  double l = partloglik(w, *f, -g - 1);
  f->theta[g] = keep;
  return l;
}

// One Newton step on log theta_g, halved until it raises l; the
// multinomial limit taken when the step runs past kDmThetaMax and that
// limit is at least as likely. Returns the step taken in log theta (0 at
// the limit): a likelihood that still rises toward the multinomial, a
// little at each step, takes steps near 1.
double thetastep(const dmwork& w, dmfit* f, int32_t g) {
  const double umax = std::log(kDmThetaMax), umin = std::log(kDmThetaMin);
  double inf = std::numeric_limits<double>::infinity();
  double l0 = partloglik(w, *f, -g - 1);
  if (std::isinf(f->theta[g])) {
    // Leave the limit only for a finite precision that is more likely.
    if (atheta(w, f, g, kDmThetaMax) <= l0) return 0;
    f->theta[g] = kDmThetaMax;
    l0 = partloglik(w, *f, -g - 1);
  }
  double theta = f->theta[g], grad = 0, hess = 0;
  const double* p = &f->p[static_cast<size_t>(w.mean[g]) * w.K];
  for (int32_t s = 0; s < w.S; s++) {
    if (w.group[s] != g) continue;
    const int64_t* x = &w.x[static_cast<size_t>(s) * w.K];
    dmterms all = terms(1.0, theta, w.n[s]);
    grad -= all.e;
    hess -= all.q;
    for (int32_t k = 0; k < w.K; k++) {
      dmterms t = terms(p[k], theta, x[k]);
      grad += t.e;
      hess += t.q;
    }
  }
  // Still rising far out, where l differs from the limit's by less than
  // its rounding: the limit, when it is at least as likely.
  if (grad > 0 && theta >= kDmThetaFar && atheta(w, f, g, inf) >= l0) {
    f->theta[g] = inf;
    return 0;
  }
  double u = std::log(theta);
  double step = hess < 0 ? -grad / hess : (grad > 0 ? 1.0 : -1.0);
  step = std::max(-3.0, std::min(3.0, step));
  for (int32_t h = 0; h < 40; h++, step *= 0.5) {
    double v = std::max(umin, u + step);
    if (v > umax) {
      if (partloglik(w, *f, -g - 1) <= atheta(w, f, g, inf)) {
        f->theta[g] = inf;
        return 0;
      }
      v = umax;
    }
    double l = atheta(w, f, g, std::exp(v));
    if (l > l0) {
      f->theta[g] = std::exp(v);
      return v - u;
    }
  }
  return 0;
}

// One fixed-point step of mean m, halved until it raises l.
void meanstep(const dmwork& w, dmfit* f, int32_t m) {
  double* p = &f->p[static_cast<size_t>(m) * w.K];
  std::vector<double> old(p, p + w.K), next(w.K, 0.0);
  for (int32_t s = 0; s < w.S; s++) {
    int32_t g = w.group[s];
    if (w.mean[g] != m) continue;
    const int64_t* x = &w.x[static_cast<size_t>(s) * w.K];
    for (int32_t k = 0; k < w.K; k++)
      next[k] += terms(old[k], f->theta[g], x[k]).d;
  }
  double sum = 0;
  for (int32_t k = 0; k < w.K; k++) sum += (next[k] *= old[k]);
  if (!(sum > 0)) return;
  double l0 = partloglik(w, *f, m), t = 1;
  for (int32_t h = 0; h < 30; h++, t *= 0.5) {
    for (int32_t k = 0; k < w.K; k++)
      p[k] = old[k] + t * (next[k] / sum - old[k]);
    if (partloglik(w, *f, m) > l0) return;
  }
  std::copy(old.begin(), old.end(), p);
}

bool setup(const groupdesign& d, bool shared, dmwork* w, dmfit* f) {
  if (d.rows < 1 || d.samples < 1 || d.groups < 1 ||
      d.counts.size() != static_cast<size_t>(d.rows) * d.samples ||
      d.group.size() != static_cast<size_t>(d.samples))
    return false;
  *f = dmfit();
  for (int32_t i = 0; i < d.rows; i++) {
    int64_t row = 0;
    for (int32_t s = 0; s < d.samples; s++) {
      int64_t c = d.counts[static_cast<size_t>(i) * d.samples + s];
      if (c < 0) return false;
      row += c;
    }
    if (row > 0) f->used.push_back(i);
  }
  for (int32_t s = 0; s < d.samples; s++)
    if (d.group[s] < 0 || d.group[s] >= d.groups) return false;
  if (f->used.empty()) return false;
  w->K = f->categories = static_cast<int32_t>(f->used.size());
  w->S = d.samples;
  w->x.assign(static_cast<size_t>(w->S) * w->K, 0);
  w->n.assign(w->S, 0);
  w->coef.assign(w->S, 0.0);
  w->group = d.group;
  for (int32_t s = 0; s < w->S; s++) {
    for (int32_t k = 0; k < w->K; k++) {
      int64_t c = d.counts[static_cast<size_t>(f->used[k]) * d.samples + s];
      w->x[static_cast<size_t>(s) * w->K + k] = c;
      w->n[s] += c;
      w->coef[s] -= std::lgamma(static_cast<double>(c) + 1);
    }
    w->coef[s] += std::lgamma(static_cast<double>(w->n[s]) + 1);
  }
  f->means = shared ? 1 : d.groups;
  w->mean.resize(d.groups);
  for (int32_t g = 0; g < d.groups; g++) w->mean[g] = shared ? 0 : g;
  return true;
}

// The method of moments: each mean its samples' pooled shares (a share a
// little above 0 where they have none, so that the fixed point may still
// move it), each precision from the groups' moment overdispersion.
void moments(const dmwork& w, dmfit* f) {
  f->p.assign(static_cast<size_t>(f->means) * w.K, 0.0);
  std::vector<double> tot(f->means, 0.0);
  for (int32_t s = 0; s < w.S; s++) {
    int32_t m = w.mean[w.group[s]];
    for (int32_t k = 0; k < w.K; k++) {
      double c = static_cast<double>(w.x[static_cast<size_t>(s) * w.K + k]);
      f->p[static_cast<size_t>(m) * w.K + k] += c;
      tot[m] += c;
    }
  }
  for (int32_t m = 0; m < f->means; m++)
    for (int32_t k = 0; k < w.K; k++) {
      double& v = f->p[static_cast<size_t>(m) * w.K + k];
      v = tot[m] > 0 ? (v + 1e-3) / (tot[m] + 1e-3 * w.K) : 1.0 / w.K;
    }
  int32_t G = static_cast<int32_t>(w.mean.size());
  f->theta.assign(G, 1e3);
  for (int32_t g = 0; g < G; g++) {
    std::vector<int32_t> mine;
    for (int32_t s = 0; s < w.S; s++)
      if (w.group[s] == g) mine.push_back(s);
    int32_t J = static_cast<int32_t>(mine.size());
    std::vector<int64_t> c(static_cast<size_t>(w.K) * J);
    for (int32_t k = 0; k < w.K; k++)
      for (int32_t j = 0; j < J; j++)
        c[static_cast<size_t>(k) * J + j] =
            w.x[static_cast<size_t>(mine[j]) * w.K + k];
    double rho = J > 0 ? dmdispersion(c.data(), w.K, J) : NAN;
    if (rho > 1e-9 && rho < 1)
      f->theta[g] = std::max(1e-3, std::min(1e9, (1 - rho) / rho));
    else  // no overdispersion seen: start at the multinomial
      f->theta[g] = std::numeric_limits<double>::infinity();
  }
}

}  // namespace

double dmlgshift(double p, double theta, int64_t x) {
  if (x == 0) return 0;
  double xd = static_cast<double>(x);
  if (std::isinf(theta)) return xd * std::log(p);
  if (x <= kSmall) {
    double s = 0;
    for (int64_t j = 0; j < x; j++)
      s += std::log(p + static_cast<double>(j) / theta);
    return s;
  }
  // Below 30 the first terms are summed until theta p + j reaches it.
  double s = 0;
  int64_t j = 0;
  for (; theta * p + static_cast<double>(j) < 30; j++)
    s += std::log(p + static_cast<double>(j) / theta);
  double a = theta * p + static_cast<double>(j),
         r = xd - static_cast<double>(j);
  // lgamma(a + r) - lgamma(a) - r log a by Stirling's series, whose
  // logarithmic parts leave (a + r - 1/2) log1p(t) - r with t = r / a,
  // that is a (log1p(t) - t) + (r - 1/2) log1p(t): the first by its
  // series while t is small, where the difference would cancel.
  double t = r / a, lm;
  if (t < 0.5) {
    lm = 0;
    double pw = t * t;
    for (int k = 2; k < 200; k++, pw *= t) {
      double term = (k % 2 ? pw : -pw) / k;
      lm += term;
      if (std::fabs(term) < 1e-17 * std::fabs(lm)) break;
    }
  } else {
    lm = std::log1p(t) - t;
  }
  return s + a * lm + (r - 0.5) * std::log1p(t) + stirlingtail(a + r) -
         stirlingtail(a) + r * std::log(a / theta);
}

double dmloglik(const int64_t* x, int32_t stride, int32_t rows, const double* p,
                double theta) {
  int64_t n = 0;
  double l = 0;
  for (int32_t i = 0; i < rows; i++) {
    int64_t c = x[static_cast<size_t>(i) * stride];
    n += c;
    l += dmlgshift(p[i], theta, c) - std::lgamma(static_cast<double>(c) + 1);
  }
  return l + std::lgamma(static_cast<double>(n) + 1) - dmlgshift(1.0, theta, n);
}

bool dmfitdesign(const groupdesign& d, bool shared, dmfit* out,
                 const dmfit* from, int32_t rounds) {
  dmwork w;
  if (!setup(d, shared, &w, out)) return false;
  if (from != nullptr && from->means == 1 &&
      from->categories == out->categories &&
      from->theta.size() == static_cast<size_t>(d.groups)) {
    out->theta = from->theta;
    out->p.clear();
    for (int32_t m = 0; m < out->means; m++)
      out->p.insert(out->p.end(), from->p.begin(), from->p.end());
  } else {
    moments(w, out);
  }
  double l = partloglik(w, *out, 0);
  if (!shared)
    for (int32_t m = 1; m < out->means; m++) l += partloglik(w, *out, m);
  for (out->rounds = 1; out->rounds <= rounds; out->rounds++) {
    double far = 0;
    for (int32_t g = 0; g < d.groups; g++)
      far = std::max(far, std::fabs(thetastep(w, out, g)));
    double next = 0;
    for (int32_t m = 0; m < out->means; m++) {
      meanstep(w, out, m);
      next += partloglik(w, *out, m);
    }
    bool settled =
        std::fabs(next - l) <= kDmTolerance * std::fabs(next) && far < 0.5;
    l = next;
    if (settled && out->rounds > 1) {
      out->converged = true;
      break;
    }
  }
  out->rounds = std::min(out->rounds, rounds);
  out->loglik = l;
  return true;
}
