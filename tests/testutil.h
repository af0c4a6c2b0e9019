// Helpers shared by the tests: a scripted platform installed for the span
// of one test, the run's process-wide state reset, and a run storage built
// from a table without going through the data file.
#ifndef MCSPECTRA_TESTS_TESTUTIL_H_
#define MCSPECTRA_TESTS_TESTUTIL_H_

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/IDM2.h"
#include "platform/scripted.h"
#include "run/run.h"
#include "stats/ranmar.h"
#include "stats/rcont.h"

// The state that lives for a whole process, as a fresh process has it.
inline void freshprocess() {
  raset1_ = raset1{};
  a_1 = a1{};
  rc_counter = 0;
}

class ScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freshprocess();
    setplat(&sp);
  }
  void TearDown() override { setplat(nullptr); }
  ScriptedPlatform sp;
};

// A run storage holding the observed table rows (y values) with its column
// sums, as the second reading leaves it. Storage comes from the platform in
// use; release() gives it back.
struct TableRun {
  Run r{};
  explicit TableRun(const std::vector<std::vector<double>>& rows) {
    r.cols = 2;
    r.rows = static_cast<uint16_t>(rows.size());
    int16_t nr = static_cast<int16_t>(rows.size());
    r.itab = idim2int(nr, 2);
    r.y = idim2double(nr, 2);
    r.e = idim2double(nr, 2);
    r.iwork = vec<int16_t>(2);
    r.icol = vec<int16_t>(2);
    r.irow = vec<int16_t>(rows.size());
    r.rc_nrowt = vec<int16_t>(rows.size());
    r.rc_ncolt = vec<int16_t>(2);
    r.rc_nsubt = vec<int16_t>(2);
    r.n = vec<double>(2);
    r.rowsum = vec<double>(rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
      r.y[i][0] = rows[i][0];
      r.y[i][1] = rows[i][1];
      r.n[0] += rows[i][0];
      r.n[1] += rows[i][1];
    }
  }
  // The result screen releases the storage itself; released says so.
  ~TableRun() {
    if (released) return;
    ifree2int(r.itab);
    ifree2double(r.y);
    ifree2double(r.e);
    void* v[] = {r.iwork,    r.icol,     r.irow, r.rc_nrowt,
                 r.rc_ncolt, r.rc_nsubt, r.n,    r.rowsum};
    for (void* p : v) plat()->release(p);
  }
  template <typename T>
  static T* vec(size_t count) {
    return static_cast<T*>(plat()->zalloc(count, sizeof(T)));
  }
  bool released = false;
  TableRun(const TableRun&) = delete;
  TableRun& operator=(const TableRun&) = delete;
  std::vector<std::vector<int>> table() const {
    std::vector<std::vector<int>> t(r.rows, std::vector<int>(2));
    for (size_t i = 0; i < r.rows; i++)
      for (int j = 0; j < 2; j++) t[i][j] = r.itab[i][j];
    return t;
  }
};

// Bits of a double, to compare values to the last place.
inline uint64_t bitsof(double v) {
  uint64_t b;
  static_assert(sizeof b == sizeof v, "double is 64 bits");
  std::memcpy(&b, &v, sizeof b);
  return b;
}

#endif  // MCSPECTRA_TESTS_TESTUTIL_H_
