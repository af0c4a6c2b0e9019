// The threads of a run shared out among workers (the block scheduler,
// stats/montecarlo/scheduler.h, and the categories' exact tests): one
// thread a worker of the program's team (core/team.h), let go only once
// every thread has started (or told to give up when one could not be, so
// that no work is done twice by the one-core path that then follows),
// watched as they work, and joined. The workers share the gate's lock and
// signal for their own hand-overs.
#ifndef MCSPECTRA_STATS_MONTECARLO_WORKGATE_H_
#define MCSPECTRA_STATS_MONTECARLO_WORKGATE_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/team.h"
#include "platform/platform.h"

struct workgate {
  std::mutex mu;
  std::condition_variable cv;
  bool go = false, abandon = false;  // every thread started, or not
  int finished = 0;                  // threads done
};

// In a worker, with the gate's lock held: waits for the word; false when
// the threads are given up and the worker must do nothing.
inline bool gatewait(workgate* g, std::unique_lock<std::mutex>& l) {
  g->cv.wait(l, [g] { return g->go || g->abandon; });
  return !g->abandon;
}

// In a worker, with the gate's lock held: says it is done.
inline void gatedone(workgate* g, std::unique_lock<std::mutex>& l) {
  g->finished++;
  l.unlock();
  g->cv.notify_all();
}

// Starts one thread a worker running work(&worker), lets them go, calls
// poll() (without the lock) about every 20 ms until every one is done, and
// joins them. False, with nothing done, when not every thread could be
// started.
template <class W, class Work, class Poll>
bool runworkers(workgate* g, std::vector<W>* ws, Work work, Poll poll) {
  // The program's team (core/team.h) starts every thread or none, and
  // sets each worker's x87 precision to 64 bits before its work.
  team t;
  const int n = static_cast<int>(ws->size());
  bool started = n >= 1 && t.start(n);
  {
    std::lock_guard<std::mutex> l(g->mu);
    if (started)
      g->go = true;
    else
      g->abandon = true;
  }
  g->cv.notify_all();
  if (!started) return false;
  t.run([&](int i) { work(&(*ws)[static_cast<size_t>(i)]); },
        [&] {
          poll();
          return false;
        });
  return true;
}

#endif  // MCSPECTRA_STATS_MONTECARLO_WORKGATE_H_
