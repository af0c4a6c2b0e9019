// Whatever the data file and the keyboard hold, the built program ends by
// itself, quickly, with a message of its own: each case runs end to end
// under a time limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "program.h"

namespace {

enum Setup { FILE_TEXT, FILE_NONE, FILE_FOLDER, FILE_DANGLING, FILE_FIFO };

struct Hostile {
  const char* name;
  Setup setup;
  std::string data;
  std::string typed;
  StdinKind in;
  int status;
  std::string ending;  // the last text on the screen
  size_t times = 1;    // the data file holds data this many times over
  bool whole = false;  // ending is all the screen shows
};

const std::string kKey = "\nHit any key to continue...";
std::string failure(const char* message) {
  return "\n\n " + std::string(message) + kKey;
}
const std::string kResult = "  Hit any key to continue ...";
const std::string kNoCount =
    "No number of iterations was entered, exiting ....\n";
const char kBad[] =
    "Wrong characters in input data file (check for A-Z, periods, commas, "
    "etc.).";
const char kTooMany[] = "Too many samples in spectra.";
const char kNotFound[] = "Input data file not found.";
const char kOdd[] = "Odd number of integers in input file.  Not good.";
const std::string kAfterPrompt =
    "Enter number of iterations: \nReading 3 rows of data.\n"
    "\n\n A row has all zeros, not allowed." +
    kKey;

std::string randombytes(size_t n, uint32_t seed) {
  std::string s;
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1664525u + 1013904223u;
    s.push_back(static_cast<char>(seed >> 24));
  }
  return s;
}

std::string repeat(const std::string& unit, size_t times) {
  std::string s;
  s.reserve(unit.size() * times);
  for (size_t i = 0; i < times; i++) s += unit;
  return s;
}

bool endswith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const std::string kTable = "12 4\n3 6\n0 3\n8 10\n5 2\n";

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

const Hostile kCases[] = {
    {"odd count", FILE_TEXT, "3 4 5\n", "60\n", STDIN_TEXT, 12, failure(kOdd), 1,
     true},
    {"a letter", FILE_TEXT, "1 2\n12 7a\n", "60\n", STDIN_TEXT, 11,
     failure(kBad), 1, true},
    {"all-zero row", FILE_TEXT, "1 2\n0 0\n5 6\n", "60\n", STDIN_TEXT, 2,
     kAfterPrompt},
    {"no numbers", FILE_TEXT, "\n \n", "60\n", STDIN_TEXT, 1,
     "Not enough memory (low heap space for int pdata), exiting ....\n", 1,
     true},
    {"random bytes", FILE_TEXT, randombytes(4096, 7), "100\n", STDIN_TEXT, 11,
     failure(kBad)},
    {"NUL bytes", FILE_TEXT, std::string("1 2\n\0\0\0 3 4\n", 12), "100\n",
     STDIN_TEXT, 11, failure(kBad)},
    {"byte order mark", FILE_TEXT, "\xEF\xBB\xBF" + kTable, "100\n", STDIN_TEXT,
     11, failure(kBad)},
    {"semicolon", FILE_TEXT, "1;2\n3;4\n", "100\n", STDIN_TEXT, 11,
     failure(kBad)},
    {"hash", FILE_TEXT, "# counts\n1 2\n", "100\n", STDIN_TEXT, 11,
     failure(kBad)},
    {"lone sign", FILE_TEXT, "1 2\n- 3\n", "100\n", STDIN_TEXT, 11,
     failure(kBad)},
    {"doubled sign", FILE_TEXT, "1 2\n--3 4\n", "100\n", STDIN_TEXT, 11,
     failure(kBad)},
    {"twenty digits", FILE_TEXT, "12345678901234567890 5\n3 4\n", "100\n",
     STDIN_TEXT, 8, failure(kTooMany)},
    {"twenty digits, negative", FILE_TEXT, "-12345678901234567890 5\n3 4\n",
     "100\n", STDIN_TEXT, 11, failure(kBad)},
    {"total beyond 16 bits", FILE_TEXT, "40000 1\n1 1\n", "100\n", STDIN_TEXT,
     8, failure(kTooMany)},
    {"totals that wrap to 1, 2 and 3", FILE_TEXT, "65537 0\n1 65537\n", "100\n",
     STDIN_TEXT, 8, failure(kTooMany)},
    {"70000 rows", FILE_TEXT, "1 2\n", "100\n", STDIN_TEXT, 8,
     failure(kTooMany), 70000},
    {"40 MB", FILE_TEXT, "1 2\n", "100\n", STDIN_TEXT, 8, failure(kTooMany),
     10000000},
    {"negative counts", FILE_TEXT, "1 -1\n-1 1\n", "100\n", STDIN_TEXT, 11,
     failure(kBad), 1, true},
    {"end of input at the prompt", FILE_TEXT, kTable, "", STDIN_TEXT, 1,
     kNoCount},
    {"words at the prompt", FILE_TEXT, kTable, "many please\n", STDIN_TEXT, 1,
     kNoCount},
    {"count with no line break", FILE_TEXT, kTable, "60", STDIN_TEXT, 0,
     kResult},
    {"thirty digits at the prompt", FILE_TEXT, kTable,
     "123456789012345678901234567890\n", STDIN_TEXT, 0, kResult},
    {"lone minus at the prompt", FILE_TEXT, kTable, "-\n", STDIN_TEXT, 1,
     kNoCount},
    {"standard input closed", FILE_TEXT, kTable, "", STDIN_CLOSED, 1, kNoCount},
    {"standard input closed, bad file", FILE_TEXT, "1 2 3\n", "", STDIN_CLOSED,
     12, failure(kOdd)},
    {"no data file", FILE_NONE, "", "100\n", STDIN_TEXT, 9, failure(kNotFound),
     1, true},
    {"data file is a folder", FILE_FOLDER, "", "100\n", STDIN_TEXT, 9,
     failure(kNotFound)},
    {"data file is a dangling link", FILE_DANGLING, "", "100\n", STDIN_TEXT, 9,
     failure(kNotFound)},
    {"data file is a named pipe", FILE_FIFO, "", "100\n", STDIN_TEXT, 9,
     failure(kNotFound)},
};

class HostileTest : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileTest, EndsCleanlyWithAMessageOfItsOwn) {
  const Hostile& c = GetParam();
  {
    Scratch s;
    std::string path = s.dir() + "/c5ne491g.d8t";
    switch (c.setup) {
      case FILE_TEXT:
        s.data(repeat(c.data, c.times));
        break;
      case FILE_NONE:
        break;
      case FILE_FOLDER:
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        break;
      case FILE_DANGLING:
        ASSERT_EQ(symlink("nowhere.d8t", path.c_str()), 0);
        break;
      case FILE_FIFO:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    }
    Outcome o = runprogram(s.dir(), {"Position"}, c.typed, 30, c.in);
    EXPECT_FALSE(o.timedout) << c.name;
    EXPECT_EQ(o.signal, 0) << c.name;
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_TRUE(endswith(o.out, c.ending))
        << c.name << ": ..."
        << o.out.substr(o.out.size() > 300 ? o.out.size() - 300 : 0);
    if (c.whole) {
      EXPECT_EQ(o.out, c.ending) << c.name;
    }
    // These two find something only in `make test-sanitize`, whose program
    // reports its faults on standard error; a release build has no such
    // report to give.
    EXPECT_EQ(o.err.find("Sanitizer"), std::string::npos) << c.name << o.err;
    EXPECT_EQ(o.err.find("runtime error"), std::string::npos)
        << c.name << o.err;
  }
}

std::string casename(const ::testing::TestParamInfo<Hostile>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; p++) {
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') ||
        (*p >= '0' && *p <= '9'))
      name += *p;
    else if (*p == ' ')
      name += '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileTest, ::testing::ValuesIn(kCases),
                         casename);

}  // namespace
