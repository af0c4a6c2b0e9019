// The range of seeds that give distinct streams: distinct at both of its
// ends and across the places where the seed's split moves on, and the
// same stream as a seed of the range just outside it (and for the negative
// and wrapped seeds the split folds back).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stats/rng/ranmar.h"
#include "testutil.h"

namespace {

using SeedRangeTest = ScriptedTest;

// The stream of a seed, named by its lag table: the output determines the
// table and the table the output (the correction sequence is the same for
// every seed), so two seeds give the same stream exactly when their
// tables are the same. The first numbers drawn are compared as well.
struct Stream {
  std::vector<double> table, drawn;
  bool operator==(const Stream& o) const {
    return table == o.table && drawn == o.drawn;
  }
};

Stream streamof(int32_t seed) {
  amrset_(seed);
  Stream s;
  s.table.assign(raset1_.u, raset1_.u + 97);
  for (int i = 0; i < 300; i++) {
    double y;
    amrand_(&y);
    s.drawn.push_back(y);
  }
  return s;
}

TEST_F(SeedRangeTest, TheRangeIsEveryPairOnce) {
  EXPECT_EQ(kSeedMin, 0);
  EXPECT_EQ(kSeedMax, 942377567);
  EXPECT_EQ(int64_t{kSeedMax} + 1, int64_t{31328} * 30081);
}

TEST_F(SeedRangeTest, SeedsInTheRangeGiveDistinctStreams) {
  // Both ends, the neighbours of each, and the seeds on either side of a
  // step of the first number of the split (every 30081) and of the last
  // step of the second.
  const int32_t seeds[] = {kSeedMin,
                           kSeedMin + 1,
                           kSeedMin + 2,
                           30080,
                           30081,
                           30082,
                           kSeedMax / 2,
                           kSeedMax - 30081,
                           kSeedMax - 30080,
                           kSeedMax - 2,
                           kSeedMax - 1,
                           kSeedMax};
  std::vector<Stream> streams;
  for (int32_t s : seeds) streams.push_back(streamof(s));
  for (size_t a = 0; a < streams.size(); a++) {
    for (size_t b = a + 1; b < streams.size(); b++) {
      EXPECT_FALSE(streams[a] == streams[b]) << seeds[a] << " " << seeds[b];
    }
  }
}

TEST_F(SeedRangeTest, SeedsOutsideRepeatAStreamOfTheRange) {
  struct {
    int32_t outside, inside;
  } cases[] = {
      {-1, 0},  // a negative seed clamps to (1, 1)
      {-30081, 0},
      {INT32_MIN, 0},
      {kSeedMax + 1, kSeedMax + 1 - 30081},  // the first number clamps
      {kSeedMax + 2, kSeedMax + 2 - 30081},
      // 71390 * 30081 + 1057: the first number, 71391, wraps past 16 bits
      // to 5855, the pair of seed 5854 * 30081 + 1057.
      {INT32_MAX, 176095231},
      {1971388417, 1},  // 65536 * 30081 + 1: the first number wraps to 1
      // A negative seed whose first number wraps round to 2, its second
      // clamped to 1: the stream of seed 30081.
      {-65535 * 30081, 30081},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(streamof(c.outside) == streamof(c.inside))
        << c.outside << " " << c.inside;
  }
}

}  // namespace
