// The budgets of the per-category exact tests (run/categoryphase.h): at most
// kCatRowSteps steps and kCatRowBytes bytes a test, kCatAllSteps steps all
// together, and kCatPoolBytes for the tests being made at once. The text
// output names them under the table when a test was left undone.
#ifndef MCSPECTRA_STATS_CATEGORIES_BUDGET_H_
#define MCSPECTRA_STATS_CATEGORIES_BUDGET_H_

#include <cstdint>

constexpr int64_t kCatRowSteps = int64_t{1} << 30;
constexpr int64_t kCatAllSteps = int64_t{1} << 33;
constexpr int64_t kCatRowBytes = int64_t{256} << 20;
constexpr int64_t kCatPoolBytes = int64_t{512} << 20;

#endif  // MCSPECTRA_STATS_CATEGORIES_BUDGET_H_
