// The exact p value's worker threads (internal to stats/exact*): the
// program's team (core/team.h), among which the grids' rows
// (stats/exact/grid.h), the dense block's updates and tails
// (stats/exact/block.cpp), the network's stages (stats/exact/network.h) and
// the depth-first walk's groups of sums (stats/exact/walk.h) are shared
// out; and the cells those counts fill, faulted in by the workers.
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

#include "core/team.h"

namespace exactimpl {

using ::lazyteam;
using ::team;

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

}  // namespace exactimpl

#endif  // MCSPECTRA_STATS_EXACT_TEAM_H_
