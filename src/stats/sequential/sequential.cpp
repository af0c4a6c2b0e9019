#include "stats/sequential/sequential.h"

#include <algorithm>
#include <cmath>

namespace {

// Terms of a batch's binomial below this share of its largest are left
// out (and counted as spent on both sides).
constexpr double kTermCut = 1e-40;

// The Binomial(b, a) terms in s->term, from its first kept count, which is
// returned; their sum is 1, and *dropped bounds what was left out.
int64_t binomialterms(seqstate* s, uint64_t b, double a, long double* dropped) {
  const int64_t n = static_cast<int64_t>(b);
  int64_t mode = static_cast<int64_t>(std::floor((n + 1) * a));
  mode = std::min(n, std::max<int64_t>(0, mode));
  const double odds = a / (1 - a);
  // Up from the mode: t(k + 1) / t(k) = (n - k) / (k + 1) odds.
  std::vector<double> up(1, 1.0), down;
  for (int64_t k = mode; k < n; k++) {
    double next = up.back() * (static_cast<double>(n - k) /
                               static_cast<double>(k + 1) * odds);
    if (next < kTermCut) break;
    up.push_back(next);
  }
  // Down: t(k - 1) / t(k) = k / (n - k + 1) / odds.
  double at = 1.0;
  for (int64_t k = mode; k > 0; k--) {
    at *= static_cast<double>(k) / static_cast<double>(n - k + 1) / odds;
    if (at < kTermCut) break;
    down.push_back(at);
  }
  const int64_t first = mode - static_cast<int64_t>(down.size());
  s->term.assign(down.rbegin(), down.rend());
  s->term.insert(s->term.end(), up.begin(), up.end());
  long double sum = 0;
  for (double t : s->term) sum += t;
  for (double& t : s->term) t = static_cast<double>(t / sum);
  // Each term left out is below kTermCut of the mode, so below kTermCut
  // of the sum.
  const int64_t kept = static_cast<int64_t>(s->term.size());
  *dropped = static_cast<long double>(n + 1 - kept) * kTermCut;
  return first;
}

}  // namespace

double seqspend(double risk, uint64_t n) {
  const double x = static_cast<double>(n);
  return risk * x / (x + kSeqSpend);
}

void seqstart(seqstate* s, const seqplan* plan) {
  s->plan = *plan;
  if (s->plan.batch < 1) s->plan.batch = kSeqBatch;
  s->drawn = 0;
  s->upper = 1;
  s->lower = -1;
  s->base = 0;
  s->f.assign(1, 1.0);
  s->up = s->down = 0;
}

uint64_t seqbatchafter(uint64_t drawn, uint64_t batch, uint64_t most) {
  if (drawn >= most) return 0;
  const uint64_t b = std::max<uint64_t>(1, batch);
  uint64_t size = b;
  if (drawn / 10 >= b) size = drawn / 10 / b * b;
  return std::min(size, most - drawn);
}

uint64_t seqnext(const seqstate* s) {
  return seqbatchafter(s->drawn, s->plan.batch, s->plan.most);
}

void seqadvance(seqstate* s) {
  const uint64_t b = seqnext(s);
  if (b == 0) return;
  long double dropped = 0;
  const int64_t first = binomialterms(s, b, s->plan.alpha, &dropped);
  // g = f convolved with the batch's terms, counts from base + first.
  const size_t nf = s->f.size(), nt = s->term.size();
  std::vector<double> g(nf + nt - 1, 0.0);
  for (size_t i = 0; i < nf; i++) {
    const double fi = s->f[i];
    if (fi == 0) continue;
    double* to = g.data() + i;
    for (size_t k = 0; k < nt; k++) to[k] += fi * s->term[k];
  }
  const int64_t base = s->base + first;
  s->drawn += b;
  s->up += dropped;
  s->down += dropped;
  const long double eps = seqspend(s->plan.risk, s->drawn);
  const int64_t top = base + static_cast<int64_t>(g.size()) - 1;
  // The upper boundary as low as the spending allows, then the lower as
  // high, below it.
  int64_t u = top + 1;
  long double tail = 0;
  while (u - 1 >= base && s->up + tail + g[u - 1 - base] <= eps) {
    tail += g[u - 1 - base];
    u--;
  }
  s->up += tail;
  int64_t l = base - 1;
  tail = 0;
  while (l + 1 < u && s->down + tail + g[l + 1 - base] <= eps) {
    tail += g[l + 1 - base];
    l++;
  }
  s->down += tail;
  s->upper = u;
  s->lower = std::max<int64_t>(-1, l);
  // What goes on: the counts strictly between the boundaries.
  s->base = l + 1;
  s->f.assign(g.begin() + (l + 1 - base), g.begin() + (u - base));
  if (s->f.empty()) s->f.assign(1, 0.0);  // (no mass goes on: E >= 0.5)
}

seqdecision seqdecide(const seqstate* s, uint64_t count) {
  const int64_t c = static_cast<int64_t>(count);
  if (s->drawn > 0 && c >= s->upper) return kSeqAbove;
  if (s->lower >= 0 && c <= s->lower) return kSeqBelow;
  return s->drawn >= s->plan.most ? kSeqUndecided : kSeqGoOn;
}

int seqrun(const seqplan* plan, seqdraw draw, void* ctx, seqoutcome* out) {
  seqstate s;
  seqstart(&s, plan);
  *out = {kSeqUndecided, 0, 0};
  for (uint64_t next; (next = seqnext(&s)) > 0;) {
    int code = draw(ctx, next, &out->count);
    if (code != 0) return code;
    seqadvance(&s);
    out->tables = s.drawn;
    out->decision = seqdecide(&s, out->count);
    if (out->decision != kSeqGoOn) break;
  }
  return 0;
}
