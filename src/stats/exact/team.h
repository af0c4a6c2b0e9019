// Worker threads for the exact p value's counts (internal to
// stats/exact*): the grids' rows (stats/exact/grid.h), the dense block's
// updates and tails (stats/exact/block.cpp), the network's stages
// (stats/exact/network.h) and the depth-first walk's groups of sums
// (stats/exact/walk.h) are shared out among them.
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

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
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

// Cells of double not set when made, so that a large table's memory is
// first written (and so faulted in) by the workers, not by one thread:
// in parts at once by zero(), or count by count as they make the cells.
// On some machines faulting in fresh memory runs at under 1 GB/s on one
// thread.
struct cells {
  std::unique_ptr<double[]> v;
  size_t n = 0;
  cells() = default;
  explicit cells(size_t count) : v(new double[count]), n(count) {}
  double& operator[](size_t i) { return v[i]; }
  const double& operator[](size_t i) const { return v[i]; }
  double* data() { return v.get(); }
  const double* data() const { return v.get(); }
  size_t size() const { return n; }
  void swap(cells& o) {
    v.swap(o.v);
    std::swap(n, o.n);
  }
};

// Sets c to 0, shared among tm's workers in parts when tm is not null.
inline void zero(cells* c, team* tm) {
  if (tm == nullptr) {
    std::fill(c->data(), c->data() + c->size(), 0.0);
    return;
  }
  const size_t parts = static_cast<size_t>(tm->size());
  tm->run(
      [&](int i) {
        const size_t from = c->size() * static_cast<size_t>(i) / parts;
        const size_t to = c->size() * (static_cast<size_t>(i) + 1) / parts;
        std::fill(c->data() + from, c->data() + to, 0.0);
      },
      [] { return false; });
}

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

}  // namespace exactimpl

#endif  // MCSPECTRA_STATS_EXACT_TEAM_H_
