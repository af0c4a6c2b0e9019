#include "core/matrix.h"

#include "testutil.h"

using IDM2Test = ScriptedTest;

TEST_F(IDM2Test, DoubleMatrixIsZeroFilledRowsOverOneBlock) {
  double** a = idim2double(3, 2);
  EXPECT_EQ(a[1] - a[0], 2);
  EXPECT_EQ(a[2] - a[0], 4);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 2; j++) EXPECT_EQ(a[i][j], 0.0);
  a[2][1] = 7;
  EXPECT_EQ(a[0][5], 7.0);  // row after row in one block
  EXPECT_EQ(sp.live.size(), 2u);
  ifree2double(a);
  EXPECT_EQ(sp.releases, 2);
  EXPECT_TRUE(sp.live.empty());
}

TEST_F(IDM2Test, IntMatrixReleasesExactlyTwoBlocks) {
  int16_t** a = idim2int(4, 2);
  EXPECT_EQ(a[3] - a[0], 6);
  a[3][1] = -5;
  EXPECT_EQ(a[0][7], -5);
  ifree2int(a);
  EXPECT_EQ(sp.releases, 2);
  EXPECT_TRUE(sp.live.empty());
}

// Each way a matrix cannot be built ends the process with status 1 and the
// message of its kind and block.
TEST_F(IDM2Test, FailuresEndTheProcessWithTheirMessage) {
  EXPECT_EXIT(idim2int(0, 2), ::testing::ExitedWithCode(1),
              "^Not enough memory \\(low heap space for int pdata\\), "
              "exiting \\.\\.\\.\\.\n$");
  EXPECT_EXIT(idim2double(5, 0), ::testing::ExitedWithCode(1),
              "low heap space for double pdata");
  sp.fail_allocs = {2};
  EXPECT_EXIT(idim2int(3, 2), ::testing::ExitedWithCode(1),
              "^Not enough memory \\(low heap space for int prow\\)");
  EXPECT_EXIT(idim2double(3, 2), ::testing::ExitedWithCode(1),
              "low heap space for double prow");
  sp.fail_allocs = {1};
  EXPECT_EXIT(idim2double(3, 2), ::testing::ExitedWithCode(1),
              "low heap space for double pdata");
}

// A table whose element count would not fit the 16-bit count is refused,
// never built smaller than it is indexed.
TEST_F(IDM2Test, ElementCountBeyondSixteenBitsIsRefused) {
  EXPECT_EXIT(idim2int(16384, 2), ::testing::ExitedWithCode(1), "int pdata");
  int16_t** a = idim2int(16383, 2);  // the largest that fits
  EXPECT_EQ(a[16382] - a[0], 32764);
  a[16382][1] = 3;
  EXPECT_EQ(a[0][32765], 3);  // the last element of one block
  EXPECT_EQ(sp.live.size(), 2u);
  ifree2int(a);
  EXPECT_TRUE(sp.live.empty());
}
