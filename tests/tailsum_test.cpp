// The exact p value's innermost sum: the plain rendering against the
// sum's definition, and the AVX-512 rendering against the plain one, bit
// for bit (it skips where the processor has no AVX-512).
#include "stats/exact/tailsum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

uint64_t bitsof(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// One sum's arguments: tails 1 at the least key and falling to a 0 in the
// last cell, X's that reach below and above the tails, every length from
// 0 to 40 and a few longer, every shift the walk can use.
struct sumcase {
  std::vector<double> p, at;
  std::vector<int64_t> X;
  int64_t Z, span;
  int32_t sh;
};

std::vector<sumcase> cases() {
  std::mt19937_64 g(20261230);
  std::vector<sumcase> all;
  for (int32_t sh = 0; sh <= 10; sh++) {
    for (size_t n :
         {0, 1, 2, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 40, 256, 1000}) {
      sumcase c;
      c.sh = sh;
      const int64_t keys = 1 + static_cast<int64_t>(g() % 300);
      c.at.resize(static_cast<size_t>(keys) + 1);
      double v = 1;
      for (double& t : c.at) {
        t = v;
        v *= std::uniform_real_distribution<double>(0.5, 1)(g);
      }
      c.at.back() = 0;
      c.span = (keys + 1) * (int64_t{1} << sh) - 1;
      c.Z = static_cast<int64_t>(g() % 1000) - 500;
      for (size_t j = 0; j < n; j++) {
        c.p.push_back(std::uniform_real_distribution<double>(0, 1)(g));
        // From well below Z to well above Z + span.
        c.X.push_back(
            c.Z - c.span / 2 +
            static_cast<int64_t>(g() % static_cast<uint64_t>(2 * c.span + 2)));
      }
      all.push_back(c);
    }
  }
  return all;
}

TEST(TailsumTest, PlainRenderingSumsTheTailsOfTheLeastKeys) {
  for (const sumcase& c : cases()) {
    // The definition: the key less the count's least is floor((X - Z) /
    // 2^sh), clamped to the tails there are; summed in extended precision.
    long double want = 0;
    for (size_t j = 0; j < c.X.size(); j++) {
      int64_t d = c.X[j] - c.Z,
              k = d >= 0 ? d >> c.sh
                         : -((-d + (int64_t{1} << c.sh) - 1) >> c.sh);
      k = std::min<int64_t>(std::max<int64_t>(k, 0),
                            static_cast<int64_t>(c.at.size()) - 1);
      want += static_cast<long double>(c.p[j]) * c.at[static_cast<size_t>(k)];
    }
    const double got = tailsum_plain(c.p.data(), c.X.data(), c.X.size(), c.Z,
                                     c.sh, c.at.data(), c.span);
    EXPECT_NEAR(got, static_cast<double>(want),
                1e-15 * static_cast<double>(want) + 1e-300)
        << "n " << c.X.size() << " sh " << c.sh;
  }
}

TEST(TailsumTest, AVX512RenderingGivesThePlainBits) {
  if (!kTailsumAVX512Built) GTEST_SKIP() << "built without AVX-512";
  if (!has_tailsum_avx512()) GTEST_SKIP() << "no AVX-512 on this processor";
  for (const sumcase& c : cases()) {
    const double plain = tailsum_plain(c.p.data(), c.X.data(), c.X.size(), c.Z,
                                       c.sh, c.at.data(), c.span);
    const double fast = tailsum_avx512(c.p.data(), c.X.data(), c.X.size(), c.Z,
                                       c.sh, c.at.data(), c.span);
    EXPECT_EQ(bitsof(fast), bitsof(plain))
        << "n " << c.X.size() << " sh " << c.sh;
  }
}

}  // namespace
