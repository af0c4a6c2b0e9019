// Helpers shared by the tests: a scripted platform installed for the span
// of one test, the process-wide state reset, and a table with its storage
// built from rows of counts without going through the data file.
#ifndef MCSPECTRA_TESTS_TESTUTIL_H_
#define MCSPECTRA_TESTS_TESTUTIL_H_

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "platform/scripted.h"
#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/montecarlo.h"
#include "stats/tables/table.h"

class ScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mcreset();
    setplat(&sp);
  }
  void TearDown() override { setplat(nullptr); }
  ScriptedPlatform sp;
};

// A table holding the observed rows (y values) with its column sums, as
// the second reading leaves it, with a statistic and a generator scratch
// to go with it. Storage comes from the platform in use and goes back to
// it with the object.
struct TestTable {
  Table t{};
  Chisq x{};
  rcwork w{};
  explicit TestTable(const std::vector<std::vector<double>>& rows) {
    t.cols = 2;
    t.rows = static_cast<uint16_t>(rows.size());
    int16_t nr = static_cast<int16_t>(rows.size());
    t.itab = idim2int(nr, 2);
    t.y = idim2double(nr, 2);
    t.e = idim2double(nr, 2);
    t.iwork = vec<int16_t>(2);
    t.icol = vec<int16_t>(2);
    t.irow = vec<int16_t>(rows.size());
    t.rc_nrowt = vec<int16_t>(rows.size());
    t.rc_ncolt = vec<int16_t>(2);
    t.rc_nsubt = vec<int16_t>(2);
    t.n = vec<double>(2);
    t.rowsum = vec<double>(rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
      t.y[i][0] = rows[i][0];
      t.y[i][1] = rows[i][1];
      t.n[0] += rows[i][0];
      t.n[1] += rows[i][1];
    }
  }
  ~TestTable() {
    ifree2int(t.itab);
    ifree2double(t.y);
    ifree2double(t.e);
    void* v[] = {t.iwork,    t.icol,     t.irow, t.rc_nrowt,
                 t.rc_ncolt, t.rc_nsubt, t.n,    t.rowsum};
    for (void* p : v) plat()->release(p);
  }
  template <typename T>
  static T* vec(size_t count) {
    return static_cast<T*>(plat()->zalloc(count, sizeof(T)));
  }
  TestTable(const TestTable&) = delete;
  TestTable& operator=(const TestTable&) = delete;
  // The random table in itab, row by row.
  std::vector<std::vector<int>> table() const {
    std::vector<std::vector<int>> r(t.rows, std::vector<int>(2));
    for (size_t i = 0; i < t.rows; i++)
      for (int j = 0; j < 2; j++) r[i][j] = t.itab[i][j];
    return r;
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
