// Long tables (input/longtable.h): the wide table each gives, and a table
// of bad ones, each fault with its message and its place.
#include "input/longtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LongTableTest, TheWideTableOfThePairs) {
  const struct {
    const char* bytes;
    const char* names;    // --long S,C,N, or null
    const char* columns;  // --columns, or null
    std::vector<std::string> labels, spectra, leftout;
    std::vector<int64_t> counts;  // rows x spectra
  } cases[] = {
      // In the order of first lines; missing pairs are 0; numeric labels
      // stay labels.
      {"Sample,Category,Count\na,1,5\nb,2,3\na,2,4\nb,1,0\nb,3,2\n",
       nullptr,
       nullptr,
       {"1", "2", "3"},
       {"a", "b"},
       {},
       {5, 0, 4, 3, 0, 2}},
      // Named columns in another order, tabs, quotes, an extra column, CR.
      {"n\tx\tctx\tid\r7\tq\t\"C>A\"\ts1\r2\tq\tC>G\ts2\r1\tq\tC>A\ts2\r",
       "id,ctx,n",
       nullptr,
       {"C>A", "C>G"},
       {"s1", "s2"},
       {},
       {7, 1, 0, 2}},
      // Column numbers, and --columns choosing two samples of three: a
      // category none of them holds is left out.
      {"s,c,k\na,x,1\nb,x,2\nc,y,9\na,z,3\nb,z,1\n",
       "1,2,3",
       "b,a",
       {"x", "z"},
       {"b", "a"},
       {"y"},
       {2, 1, 1, 3}},
  };
  for (const auto& c : cases) {
    labelled lt;
    status err;
    ASSERT_TRUE(parselong(c.bytes, c.names, c.columns, &lt, &err))
        << c.bytes << ": " << err.message;
    EXPECT_EQ(lt.labels, c.labels) << c.bytes;
    EXPECT_EQ(lt.spectra, c.spectra) << c.bytes;
    EXPECT_EQ(lt.leftout, c.leftout) << c.bytes;
    EXPECT_EQ(lt.counts, c.counts) << c.bytes;
    EXPECT_EQ(lt.rows, static_cast<int32_t>(c.labels.size()));
    EXPECT_EQ(lt.cols, static_cast<int32_t>(c.spectra.size()));
  }
}

TEST(LongTableTest, EachFaultHasItsPlace) {
  const struct {
    const char* bytes;
    const char* names;
    int code;
    const char* message;
    long line, column;
  } cases[] = {
      {"", nullptr, kStatusData, "the long table is empty", 0, 0},
      {"sample,category,n\na,x,1\n", nullptr, kStatusData,
       "names no count column", 1, 1},
      {"sample,category,count\na,x,1\nb,y\n", nullptr, kStatusData,
       "the line holds 2 fields", 3, 3},
      {"sample,category,count\na,x,1\na,y,1.5\n", nullptr, kStatusData,
       "the count \"1.5\" is no whole number", 3, 3},
      {"sample,category,count\na,x,-1\n", nullptr, kStatusData,
       "is no whole number", 2, 3},
      {"sample,category,count\na,x,2147483648\n", nullptr, kStatusData,
       "beyond 2147483647", 2, 3},
      {"sample,category,count\n,x,1\n", nullptr, kStatusData, "an empty sample",
       2, 1},
      {"count,sample,category\n1,a,\n", nullptr, kStatusData,
       "an empty category", 2, 3},
      {"sample,category,count\na,x,1\nb,x,2\n# note\na,x,3\n", nullptr,
       kStatusData,
       "the sample \"a\" and the category \"x\" are given twice (lines 2 "
       "and 5)",
       5, 1},
      {"sample,category,count\na,x,2147483647\na,y,1\nb,x,1\n", nullptr,
       kStatusData, "holds more than 2147483647 mutants", 3, 3},
      {"sample,category,count\na,x,1\nb,x,0\nb,y,0\na,y,1\n", nullptr,
       kStatusData, "the sample \"b\" holds no mutants", 3, 1},
      {"sample,category,count\na,x,1\na,y,2\n", nullptr, kStatusData,
       "fewer than two samples", 0, 0},
      {"s,c,n\na,x,1\n", "s,c", kStatusUsage, "--long names three columns", 0,
       0},
      {"s,c,n\na,x,1\n", "s,c,k", kStatusUsage, "--long: no column named \"k\"",
       0, 0},
  };
  for (const auto& c : cases) {
    labelled lt;
    status err;
    ASSERT_FALSE(parselong(c.bytes, c.names, nullptr, &lt, &err)) << c.bytes;
    EXPECT_EQ(err.code, c.code) << c.bytes;
    EXPECT_NE(err.message.find(c.message), std::string::npos)
        << c.bytes << ": " << err.message;
    EXPECT_EQ(err.line, c.line) << c.bytes << ": " << err.message;
    EXPECT_EQ(err.column, c.column) << c.bytes << ": " << err.message;
  }
}

}  // namespace
