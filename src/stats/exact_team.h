// Worker threads for the exact p value's counts (internal to
// stats/exact*): the grids' rows (stats/exactgrid.h) and the depth-first
// walk's groups of sums (stats/exact_walk.h) are shared out among them.
//
// A team's threads are started once and sleep between jobs; run() hands
// every worker the same job, each with its index, and waits for all of
// them. The calling thread does no count itself: it reads the clock while
// they work (through tick, about every 20 ms), so that the caller's clock
// and progress are only ever called from it and need not be safe for
// threads; when tick says the time is up it raises stop, which the
// workers read between pieces of their work. No waiting is busy. What the
// team leaves out: how a job shares its work, and how its results are
// put together in an order that does not depend on the team's size.
#ifndef MCSPECTRA_STATS_EXACT_TEAM_H_
#define MCSPECTRA_STATS_EXACT_TEAM_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace exactimpl {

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
  void run(const std::function<void(int)>& job, const std::function<bool()>& tick);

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

}  // namespace exactimpl

#endif  // MCSPECTRA_STATS_EXACT_TEAM_H_
