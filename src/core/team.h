// Worker threads shared out a job at a time: the one thread pool of the
// program, for the Monte Carlo's blocks (stats/montecarlo/workgate.h), the
// categories' exact tests and the exact p value's counts.
//
// A team's threads are started once and sleep between jobs; run() hands
// every worker the same job, each with its index, and waits for all of
// them. The calling thread does no work itself: it calls tick while they
// work, about every 20 ms, so that what the caller's clock and progress
// need is only ever done on it and need not be safe for threads; when
// tick says the time is up it raises stop, which the workers read between
// pieces of their work. No waiting is busy. Every job starts with the x87
// precision at 64 bits (a new thread starts with the system's default,
// which on Windows is 53), so that long double sums on a worker are the
// calling thread's. What the team leaves out: how a job shares its work,
// and how its results are put together in an order that does not depend
// on the team's size.
#ifndef MCSPECTRA_CORE_TEAM_H_
#define MCSPECTRA_CORE_TEAM_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class team {
 public:
  team() = default;
  team(const team&) = delete;
  team& operator=(const team&) = delete;
  ~team();

  // Starts n >= 2 threads; false (and none kept) when they cannot be had:
  // the work then stays on the calling thread.
  bool start(int n);
  int size() const { return static_cast<int>(threads_.size()); }

  // Runs job(i) on worker i for i from 0 to size() - 1 and returns when
  // each has ended; meanwhile tick() is called on the calling thread,
  // and stop raised for good once it returns true. A job that throws
  // (say bad_alloc) is rethrown here once every worker has ended.
  void run(const std::function<void(int)>& job,
           const std::function<bool()>& tick);

  // Raised when the time is up: jobs look at it between pieces of work.
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }
  // Raises it from a job, when the work must end for another reason (say
  // memory): the caller tells which.
  void halt() { stop_.store(true, std::memory_order_relaxed); }

 private:
  void loop(int index);

  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  uint64_t generation_ = 0;  // jobs handed out
  int running_ = 0;          // workers still on the current job
  bool quit_ = false;
  std::exception_ptr failure_;
  std::atomic<bool> stop_{false};
};

// A team of want threads started when first asked for, or null when there
// is none to be had (want below 2, or threads refused).
struct lazyteam {
  explicit lazyteam(int32_t w) : want(w) {}
  int32_t want;
  team t;
  bool tried = false, ok = false;
  team* get() {
    if (!tried) {
      tried = true;
      ok = want > 1 && t.start(want);
    }
    return ok ? &t : nullptr;
  }
};

#endif  // MCSPECTRA_CORE_TEAM_H_
