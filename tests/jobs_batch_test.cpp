// -j through the built program: the same JSON object, every figure of it
// (but the time), for every count of workers, on tables of both samplers,
// counts of iterations below, at and far above the workers, and seeds at
// both ends of their range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jsonread.h"
#include "program.h"

namespace {

// The object without its times, which differ from run to run.
std::string untimed(const std::string& out) {
  std::string s = out;
  for (const char* key : {"\"seconds\": "}) {
    size_t at;
    size_t from = 0;
    while ((at = s.find(key, from)) != std::string::npos) {
      size_t end = s.find_first_of(",}", at);
      s.erase(at, end - at);
      from = at;
    }
  }
  return s;
}

TEST(JobsBatchTest, EveryCountOfWorkersGivesTheSameObject) {
  const struct {
    const char* name;
    std::string bytes;
  } tables[] = {
      {"c.d8t", "12 4\n3 6\n0 3\n8 10\n5 2\n"},
      {"w.csv", "c,a,b,d\nx,12,4,5\ny,3,6,1\nz,0,3,9\nv,8,10,2\n"},
      {"p.csv", "c,a,b\nx,700,500\ny,500,730\nz,40,41\n"},
  };
  for (const auto& t : tables) {
    for (const char* n : {"0", "1", "5", "1000", "65535"}) {
      for (const char* seed : {"0", "942377567"}) {
        std::string want;
        for (const char* j : {"1", "2", "3", "7", "16"}) {
          Scratch s;
          s.put(t.name, t.bytes);
          Outcome o = runprogram(s.dir(),
                                 {"-n", n, "-s", seed, "-j", j, "-f", t.name,
                                  "--format", "json", "--categories"},
                                 "");
          ASSERT_EQ(o.status, 0) << t.name << " -j " << j << o.err;
          std::string got = untimed(o.out);
          if (want.empty()) {
            want = got;
          } else {
            EXPECT_EQ(got, want)
                << t.name << " -n " << n << " -s " << seed << " -j " << j;
          }
        }
      }
    }
  }
}

TEST(JobsBatchTest, ALongRunOnManyWorkers) {
  Scratch s;
  s.data("12 4\n3 6\n0 3\n8 10\n5 2\n");
  std::string want;
  for (const char* j : {"1", "3", "16"}) {
    Outcome o = runprogram(s.dir(),
                           {"-n", "1000000", "-s", "4242", "-j", j, "--format",
                            "json", "--categories"},
                           "");
    ASSERT_EQ(o.status, 0) << o.err;
    if (want.empty()) want = untimed(o.out);
    EXPECT_EQ(untimed(o.out), want) << "-j " << j;
  }
}

TEST(JobsBatchTest, TheExactValueIsTheSameOnEveryCountOfWorkers) {
  // Four hotspots (30 to 67 mutants) among 60 rows of 1 to 3: counted
  // exactly in well under a second on one core, so the time allowed never
  // ends the work and every count of workers must give the same bounds.
  Scratch s;
  s.data(
      "1 0\n1 1\n1 2\n1 0\n1 1\n2 1\n0 1\n1 1\n1 2\n0 1\n0 2\n1 2\n1 0\n1 1\n1 "
      "2\n0 1\n1 1\n1 2\n0 1\n2 0\n2 1\n0 1\n1 1\n2 1\n0 1\n0 2\n0 3\n0 1\n1 "
      "1\n0 3\n0 1\n1 1\n2 1\n0 1\n1 1\n2 1\n1 0\n0 2\n2 1\n0 1\n1 1\n0 3\n1 "
      "0\n1 1\n3 0\n0 1\n2 0\n1 2\n0 1\n2 0\n0 3\n0 1\n0 2\n1 2\n1 0\n1 1\n1 "
      "2\n1 0\n1 1\n1 2\n21 9\n24 17\n30 23\n44 23\n");
  std::string want;
  for (const char* j : {"1", "2", "3", "7", "16"}) {
    Outcome o = runprogram(s.dir(),
                           {"-n", "0", "-s", "1", "--exact", "--exact-seconds",
                            "600", "-j", j, "--format", "json"},
                           "");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string got = untimed(o.out);
    EXPECT_NE(got.find("\"exact\": {\"p_value\": 0."), std::string::npos)
        << got;
    if (want.empty()) want = got;
    EXPECT_EQ(got, want) << "-j " << j;
  }
}

TEST(JobsBatchTest, TheExactValueOnManyWorkersKeepsToItsMemory) {
#if defined(__SANITIZE_THREAD__)
  const bool tsan = true;
#else
  const bool tsan = false;
#endif
  if (kSanitized || tsan)
    GTEST_SKIP() << "no room for a sanitizer's shadow memory";
  // Ten rows of 60 to 140 mutants (p about 0.615): the network's later
  // stages decide most of their 10^8 visits at once, and workers that
  // kept a weight for each of them held twice the 1 GB the work may take
  // (one worker holds some 200 MB). In 1.5 GB of address space (the
  // work's 1 GB and room for the program and its threads) 15 workers must
  // count it as one does.
  Scratch s;
  s.data(
      "34 26\n34 36\n37 43\n41 49\n51 49\n51 59\n58 62\n74 56\n77 63\n47 53\n");
  Surroundings tight;
  tight.address_limit = 1536L << 20;
  std::string want;
  for (const char* j : {"1", "15"}) {
    Outcome o = runprogram(s.dir(),
                           {"-n", "0", "-s", "1", "--exact", "--exact-seconds",
                            "600", "-j", j, "--format", "json"},
                           "", 120, STDIN_TEXT, tight);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string got = untimed(o.out);
    EXPECT_NE(got.find("\"exact\": {\"p_value\": 0.615"), std::string::npos)
        << "-j " << j << got;
    if (want.empty()) want = got;
    EXPECT_EQ(got, want) << "-j " << j;
  }
}

TEST(JobsBatchTest, BadCountsAreUsageErrors) {
  Scratch s;
  s.data("1 2\n3 4\n");
  for (const char* j : {"0", "-1", "x", "1025", ""}) {
    Outcome o = runprogram(s.dir(), {"-n", "5", "-j", j}, "");
    EXPECT_EQ(o.status, 64) << j;
  }
}

}  // namespace
