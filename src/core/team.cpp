// The exact p value's worker threads (stats/exact/team.h).
#include "core/team.h"

#include <chrono>
#include <exception>

#include "platform/platform.h"

team::~team() {
  {
    std::lock_guard<std::mutex> l(mu_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool team::start(int n) {
  try {
    threads_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) threads_.emplace_back(&team::loop, this, i);
  } catch (...) {
    // Those started are let go; the work stays on the calling thread.
    {
      std::lock_guard<std::mutex> l(mu_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    quit_ = false;
    return false;
  }
  return true;
}

void team::loop(int index) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> l(mu_);
  for (;;) {
    wake_.wait(l, [&] { return quit_ || generation_ != seen; });
    if (quit_) return;
    seen = generation_;
    const std::function<void(int)>* job = job_;
    l.unlock();
    // The x87 precision to 64 bits before every job: a new thread starts
    // with the system's default, which on Windows is 53 bits, and the
    // counts' extended sums and their rounding bounds need 64.
    ensure_extended_precision();
    std::exception_ptr failed;
    try {
      (*job)(index);
    } catch (...) {
      failed = std::current_exception();
      stop_.store(true, std::memory_order_relaxed);  // the others end soon
    }
    l.lock();
    if (failed && !failure_) failure_ = failed;
    if (--running_ == 0) done_.notify_all();
  }
}

void team::run(const std::function<void(int)>& job,
               const std::function<bool()>& tick) {
  std::unique_lock<std::mutex> l(mu_);
  job_ = &job;
  running_ = size();
  generation_++;
  wake_.notify_all();
  while (running_ > 0) {
    if (done_.wait_for(l, std::chrono::milliseconds(20),
                       [&] { return running_ == 0; })) {
      break;
    }
    l.unlock();
    if (!stopped() && tick()) stop_.store(true, std::memory_order_relaxed);
    l.lock();
  }
  job_ = nullptr;
  if (failure_) {
    std::exception_ptr f = failure_;
    failure_ = nullptr;
    std::rethrow_exception(f);
  }
}
