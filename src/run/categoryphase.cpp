#include "run/categoryphase.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/platform.h"
#include "run/output/progress.h"
#include "run/output/result.h"
#include "stats/categories/categories.h"
#include "stats/categories/fisher.h"
#include "stats/categories/maxt.h"
#include "stats/categories/padjust.h"
#include "stats/montecarlo/workgate.h"

namespace {

// The bytes the tests being made hold between them: a test waits until
// its bytes fit (each fits alone, being at most kCatRowBytes).
struct pool {
  std::mutex mu;
  std::condition_variable cv;
  int64_t left = kCatPoolBytes;
  void take(int64_t n) {
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [&] { return left >= n; });
    left -= n;
  }
  void give(int64_t n) {
    {
      std::lock_guard<std::mutex> l(mu);
      left += n;
    }
    cv.notify_all();
  }
};

struct catworker {
  std::atomic<int32_t>* next;
  std::atomic<int32_t>* done;
  int32_t n;
  const std::function<void(int32_t)>* job;
};

// Calls job(q) for q = 0 to n - 1 on up to `workers` threads (which q on
// which thread makes no difference to what job does), with tick() on the
// calling thread now and then and after the last.
void shareout(int32_t n, int workers, const std::function<void(int32_t)>& job,
              const std::function<void(int32_t)>& tick) {
  std::atomic<int32_t> next(0), done(0);
  if (workers > n) workers = n;
  if (workers >= 2) {
    workgate gate;
    std::vector<catworker> ws(static_cast<size_t>(workers),
                              catworker{&next, &done, n, &job});
    bool ran = runworkers(
        &gate, &ws,
        [&gate](catworker* w) {
          {
            std::unique_lock<std::mutex> l(gate.mu);
            if (!gatewait(&gate, l)) return;
          }
          for (int32_t q; (q = w->next->fetch_add(1)) < w->n;) {
            (*w->job)(q);
            w->done->fetch_add(1);
          }
          std::unique_lock<std::mutex> l(gate.mu);
          gatedone(&gate, l);
        },
        [&] { tick(done.load()); });
    if (ran) {
      tick(n);
      return;
    }
  }
  for (int32_t q = 0; q < n; q++) {
    job(q);
    tick(q + 1);
  }
}

// Each category's exact p value (NaN where not made) and why not.
void exacttests(const cattable& ct, int workers, double* p, int32_t* why) {
  fishertable ft;
  fisherprep(ct.counts.data(), ct.rows, ct.cols, &ft);
  const fisherlimits lim = {kCatRowSteps, kCatRowBytes};
  std::vector<fisherplan> plans(ct.rows);
  catprogress line = {plat()->monoseconds(), 0, ct.rows, plat()->errterminal(),
                      false};
  line.last = line.start;
  // The plans (each a sum over the row's counts), then which tests are
  // made, in the file's order, then the tests.
  shareout(
      ct.rows, workers,
      [&](int32_t i) { plans[i] = fisherplanrow(&ft, i, &lim); },
      [](int32_t) {});
  std::vector<int32_t> todo;
  int64_t spent = 0;
  for (int32_t i = 0; i < ct.rows; i++) {
    why[i] = plans[i].status;
    p[i] = NAN;
    if (plans[i].status != kFisherDone) continue;
    if (plans[i].steps > kCatAllSteps - spent) {
      why[i] = kFisherTime;
      continue;
    }
    spent += plans[i].steps;
    todo.push_back(i);
  }
  line.all = static_cast<int32_t>(todo.size());
  pool room;
  shareout(
      line.all, workers,
      [&](int32_t q) {
        int32_t i = todo[q];
        room.take(plans[i].bytes);
        fisherresult r = fishercat(&ft, i, &lim);
        room.give(plans[i].bytes);
        why[i] = r.status;
        if (r.status == kFisherDone) p[i] = r.p;
      },
      [&](int32_t done) { oncatdone(&line, done); });
  endprogress(line.shown);
}

}  // namespace

static_assert(kFisherTime == 1 && kFisherMemory == 2,
              "catrow::exactwhy keeps the exact test's statuses");

void catfigures(const cattable& ct, int workers, result* res) {
  catstat cs;
  catstats(ct.counts.data(), ct.rows, ct.cols, &cs);
  std::vector<double> pexact(ct.rows), pholm(ct.rows), pbh(ct.rows);
  std::vector<int32_t> why(ct.rows);
  exacttests(ct, workers, pexact.data(), why.data());
  // A test left undone counts as 1 in the adjustments, which keeps the
  // others' adjusted values at least what they would be (it would rank
  // before them); its own adjusted values are not given.
  std::vector<double> known(pexact);
  for (double& p : known) {
    if (std::isnan(p)) p = 1;
  }
  padjustholm(known.data(), ct.rows, pholm.data());
  padjustbh(known.data(), ct.rows, pbh.data());
  for (int32_t i = 0; i < ct.rows; i++) {
    if (std::isnan(pexact[i])) pholm[i] = pbh[i] = NAN;
  }
  res->cats.assign(ct.rows, catrow());
  for (int32_t i = 0; i < ct.rows; i++) {
    catrow& c = res->cats[i];
    size_t at = static_cast<size_t>(i) * ct.cols;
    c.label = ct.labels[i];
    c.counts.assign(ct.counts.begin() + at, ct.counts.begin() + at + ct.cols);
    c.expected.assign(cs.expected.begin() + at,
                      cs.expected.begin() + at + ct.cols);
    c.residual.assign(cs.residual.begin() + at,
                      cs.residual.begin() + at + ct.cols);
    c.contribution = cs.contribution[i];
    c.pexact = pexact[i];
    c.pholm = pholm[i];
    c.pbh = pbh[i];
    c.exactwhy = why[i];
    c.pmaxt = c.pmaxtlo = c.pmaxthi = NAN;
  }
}

void catmaxt(const maxtacc& acc, result* res) {
  size_t n = res->cats.size();
  std::vector<double> p(n), lo(n), hi(n);
  maxtresult(&acc, p.data(), lo.data(), hi.data());
  for (size_t i = 0; i < n; i++) {
    res->cats[i].pmaxt = p[i];
    res->cats[i].pmaxtlo = lo[i];
    res->cats[i].pmaxthi = hi[i];
  }
}
