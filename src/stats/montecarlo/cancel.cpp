/*
 * One process-wide flag carries the stop request, so it reaches every run at once.
 */
#include "stats/montecarlo/cancel.h"

#include <atomic>

namespace {
std::atomic<bool> asked(false);
}  // namespace

// Relaxed order is enough: the flag publishes no other data.
void askcancel() { asked.store(true, std::memory_order_relaxed); }

void clearcancel() { asked.store(false, std::memory_order_relaxed); }

bool cancelasked() { return asked.load(std::memory_order_relaxed); }
