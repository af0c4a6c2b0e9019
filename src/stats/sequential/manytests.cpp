#include "stats/sequential/manytests.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "stats/montecarlo/binomci.h"

namespace {

double spent(uint64_t n) {
  const double x = static_cast<double>(n);
  return x / (x + kSeqSpend);
}

// The interval of test t after a batch from `before` to t->tables tables,
// at the confidence that batch is given, taken within the one it had.
void narrow(manytest* t, uint64_t before, double share) {
  const double d = share * (spent(t->tables) - spent(before));
  // The level rounded up, so that the interval is no narrower than asked.
  const double level = std::nextafter(1.0 - d, 2.0);
  if (!(d > 0) || level >= 1.0) return;  // too small a share to tell
  double lo, hi;
  clopperpearson(t->count, t->tables, level, &lo, &hi);
  t->lo = std::max(t->lo, lo);
  t->hi = std::min(t->hi, hi);
  // Intervals that all hold meet; should they not (a chance within the
  // risk), the newer one is kept.
  if (t->lo > t->hi) t->lo = lo, t->hi = hi;
}

// Each test's standing from BH on the upper and on the lower limits.
void classify(std::vector<manytest>* out, double alpha, std::vector<double>* v,
              std::vector<char>* surely, std::vector<char>* maybe) {
  const size_t m = out->size();
  v->resize(m);
  for (size_t i = 0; i < m; i++) (*v)[i] = (*out)[i].hi;
  bhreject(*v, alpha, surely);
  for (size_t i = 0; i < m; i++) (*v)[i] = (*out)[i].lo;
  bhreject(*v, alpha, maybe);
  for (size_t i = 0; i < m; i++) {
    manytest& t = (*out)[i];
    t.decision = (*surely)[i]   ? kSeqBelow
                 : !(*maybe)[i] ? kSeqAbove
                                : kSeqUndecided;
  }
}

}  // namespace

void bhreject(const std::vector<double>& v, double alpha,
              std::vector<char>* reject) {
  const size_t m = v.size();
  std::vector<size_t> order(m);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return v[a] < v[b]; });
  size_t k = 0;  // how many BH rejects
  for (size_t j = m; j >= 1; j--) {
    if (v[order[j - 1]] <= static_cast<double>(j) * alpha / m) {
      k = j;
      break;
    }
  }
  reject->assign(m, 0);
  for (size_t j = 0; j < k; j++) (*reject)[order[j]] = 1;
}

int manyrounds(const manyplan* plan, int32_t tests, manyround draw, void* ctx,
               std::vector<manytest>* out) {
  out->assign(tests < 0 ? 0 : tests, {kSeqUndecided, 0, 0, 0.0, 1.0});
  if (tests <= 0) return 0;
  const double share = plan->risk / tests;
  std::vector<double> v;
  std::vector<char> surely, maybe;
  std::vector<int32_t> open;
  std::vector<uint64_t> batch, count;
  for (;;) {
    open.clear();
    batch.clear();
    for (int32_t i = 0; i < tests; i++) {
      const manytest& t = (*out)[i];
      if (t.decision != kSeqUndecided) continue;
      const uint64_t b = seqbatchafter(t.tables, plan->batch, plan->most);
      if (b == 0) continue;
      open.push_back(i);
      batch.push_back(b);
    }
    if (open.empty()) return 0;
    count.assign(open.size(), 0);
    const int32_t n = static_cast<int32_t>(open.size());
    int code = draw(ctx, open.data(), batch.data(), n, count.data());
    if (code != 0) return code;
    for (size_t k = 0; k < open.size(); k++) {
      manytest& t = (*out)[open[k]];
      const uint64_t before = t.tables;
      t.count = count[k];
      t.tables += batch[k];
      narrow(&t, before, share);
    }
    classify(out, plan->alpha, &v, &surely, &maybe);
  }
}

namespace {

// One test at a time, in their order, for manyrun().
struct oneatatime {
  manydraw draw;
  void* ctx;
};

int drawinturn(void* ctx, const int32_t* tests, const uint64_t* tables,
               int32_t n, uint64_t* counts) {
  const oneatatime* d = static_cast<const oneatatime*>(ctx);
  for (int32_t k = 0; k < n; k++) {
    int code = d->draw(d->ctx, tests[k], tables[k], &counts[k]);
    if (code != 0) return code;
  }
  return 0;
}

}  // namespace

int manyrun(const manyplan* plan, int32_t tests, manydraw draw, void* ctx,
            std::vector<manytest>* out) {
  oneatatime d = {draw, ctx};
  return manyrounds(plan, tests, drawinturn, &d, out);
}
