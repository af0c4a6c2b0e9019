// The threads of a run shared out among workers (the block scheduler,
// stats/montecarlo/scheduler.h): one thread a worker, let go only once every
// thread has started (or told to give up when one could not be, so that no work
// is done twice by the one-core path that then follows), watched as they
// work, and joined. The workers share the gate's lock and signal for their
// own hand-overs too.
#ifndef MCSPECTRA_STATS_MONTECARLO_WORKGATE_H_
#define MCSPECTRA_STATS_MONTECARLO_WORKGATE_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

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
// poll() (without the lock) about every 50 ms until every one is done, and
// joins them. False, with nothing done, when not every thread could be
// started.
template <class W, class Work, class Poll>
bool runworkers(workgate* g, std::vector<W>* ws, Work work, Poll poll) {
  std::vector<std::thread> threads;
  bool started = true;
  try {
    threads.reserve(ws->size());
    // Each thread sets the x87 precision to 64 bits first: a new thread
    // starts with the system's default, which on Windows is 53 bits, and
    // the statistics' long double sums need the 64 the calling thread has.
    for (W& k : *ws) {
      threads.emplace_back(
          [work](W* kw) {
            ensure_extended_precision();
            work(kw);
          },
          &k);
    }
  } catch (...) {
    started = false;
  }
  {
    std::lock_guard<std::mutex> l(g->mu);
    if (started)
      g->go = true;
    else
      g->abandon = true;
  }
  g->cv.notify_all();
  if (started) {
    std::unique_lock<std::mutex> l(g->mu);
    while (g->finished < static_cast<int>(ws->size())) {
      g->cv.wait_for(l, std::chrono::milliseconds(50));
      l.unlock();
      poll();
      l.lock();
    }
  }
  for (std::thread& th : threads) th.join();
  return started;
}

#endif  // MCSPECTRA_STATS_MONTECARLO_WORKGATE_H_
