// Whatever the data file and the keyboard hold, the built program ends by
// itself, quickly, with a message of its own: each case runs end to end
// under a time limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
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
// The message of a file that reads as a spreadsheet's table, with the way
// to read it.
std::string spreadsheet(int categories) {
  return "\n\n " +
         std::string(
             "Wrong characters in input data file (check for A-Z, periods, "
             "commas, "
             "etc.).") +
         "\n It reads as a spreadsheet's table (" + std::to_string(categories) +
         " categories, 2 spectra): spreadsheets are read\n with -n, as in: "
         "mcspectra -n 10000 -f c5ne491g.d8t" +
         kKey;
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
    {"odd count", FILE_TEXT, "3 4 5\n", "60\n", STDIN_TEXT, 12, failure(kOdd),
     1, true},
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
     11, spreadsheet(5)},
    {"semicolon", FILE_TEXT, "1;2\n3;4\n", "100\n", STDIN_TEXT, 11,
     spreadsheet(2)},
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

size_t count(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos;
       at = s.find(part, at + 1))
    n++;
  return n;
}

const char kWholeNumber[] = "The number of iterations must be a whole number.";

// Surroundings that make writes and reads come back without their bytes:
// every byte must still arrive, and every failure must be told.
TEST(HostileStreamsTest, NonBlockingOutputReadLateLosesNothing) {
  Scratch s;
  s.data(kTable);
  Surroundings late;
  late.out_nonblock = true;
  late.read_after = 1;
  // 2622 progress lines and the result: more than a pipe holds.
  Outcome o =
      runprogram(s.dir(), {"Position"}, "65535\n", 60, STDIN_TEXT, late);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(count(o.out, "Iterations remaining: "), 65535u / 25 + 1);
  EXPECT_NE(
      o.out.find("The probability that the two spectra are the same is: "),
      std::string::npos);
  EXPECT_TRUE(endswith(o.out, kResult));
}

TEST(HostileStreamsTest, NonBlockingInputWaitsForTheCount) {
  Scratch s;
  s.data(kTable);
  Surroundings slow;
  slow.in_nonblock = true;
  slow.type_after = 1;
  Outcome o = runprogram(s.dir(), {"Position"}, "60\n", 30, STDIN_TEXT, slow);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.find(kNoCount), std::string::npos);
  EXPECT_NE(o.out.find("Your value is based on 60 iterations."),
            std::string::npos);
}

TEST(HostileStreamsTest, OutputThatFailsForGoodEndsWithStatus74) {
  Scratch s;
  s.data(kTable);
  Surroundings full;
  full.out_path = "/dev/full";
  for (auto args : {std::vector<std::string>{"Position"},
                    std::vector<std::string>{"-n", "100", "-s", "1"}}) {
    Outcome o = runprogram(s.dir(), args, "60\n", 30, STDIN_TEXT, full);
    EXPECT_EQ(o.status, 74) << args.size();
    EXPECT_EQ(o.err, "mcspectra: write error: No space left on device\n");
  }
  Surroundings gone;
  gone.out_reader_gone = true;
  gone.ignore_sigpipe = true;
  Outcome o = runprogram(s.dir(), {"-n", "100"}, "", 30, STDIN_TEXT, gone);
  EXPECT_EQ(o.status, 74);
  EXPECT_EQ(o.err, "mcspectra: write error: Broken pipe\n");
  gone.ignore_sigpipe = false;  // as for any tool: the signal ends it
  o = runprogram(s.dir(), {"-n", "100"}, "", 30, STDIN_TEXT, gone);
  EXPECT_EQ(o.signal, SIGPIPE);
  EXPECT_EQ(o.err, "");
}

// Typed lines of any length in bounded memory and time.
TEST(HostileStreamsTest, EndlessOrHugeTypedLines) {
  Scratch s;
  s.data(kTable);
  Outcome o = runprogram(s.dir(), {"Position"},
                         std::string(64 << 20, '7') + "\n60\n", 60);
  EXPECT_FALSE(o.timedout);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(count(o.out, kWholeNumber), 1u);  // too long to be a count
  EXPECT_NE(o.out.find("Your value is based on 60 iterations."),
            std::string::npos);
  if (kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizer";
  Surroundings zeros;
  zeros.in_path = "/dev/zero";  // one line that never ends
  zeros.address_limit = 64L << 20;
  o = runprogram(s.dir(), {"Position"}, "", 3, STDIN_TEXT, zeros);
  EXPECT_TRUE(o.timedout);  // still reading, as it should, when stopped
  EXPECT_EQ(o.signal, SIGKILL);
  EXPECT_EQ(o.err, "");  // no allocation failure
  EXPECT_TRUE(endswith(o.out, "Enter number of iterations: "));
}

TEST(HostileStreamsTest, RunsOnASmallStack) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer needs more stack";
  Scratch s;
  s.data(kTable);
  Surroundings small;
  small.stack_limit = 64L << 10;
  Outcome o = runprogram(s.dir(), {"Position"}, "60\n", 30, STDIN_TEXT, small);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(endswith(o.out, kResult));
  o = runprogram(s.dir(), {"-n", "60", "--format", "json", "-f", "-"}, kTable,
                 30, STDIN_TEXT, small);
  EXPECT_EQ(o.status, 0);
}

// A file of 2 GB of zero bytes (sparse: it takes no disk) is refused at its
// first byte, not after reading it all.
TEST(HostileStreamsTest, HugeFileOfZeroBytesIsRefusedAtOnce) {
  Scratch s;
  std::string path = s.dir() + "/c5ne491g.d8t";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 2L << 30), 0);
  close(fd);
  Outcome o = runprogram(s.dir(), {"Position"}, "60\n", 5);
  EXPECT_FALSE(o.timedout);
  EXPECT_EQ(o.status, 11);
  EXPECT_TRUE(endswith(o.out, failure(kBad)));
}

// A file saved with carriage returns alone as line ends (old Mac text)
// gives the table its lines show: the same result as its twin with line
// feeds, under the same seed.
TEST(HostileStreamsTest, CarriageReturnLineEndsReadAsLineEnds) {
  Scratch s;
  s.put("lf.txt", kTable);
  std::string cr = kTable;
  for (char& c : cr)
    if (c == '\n') c = '\r';
  s.put("cr.txt", cr);
  std::string mixed = "12 4\r\n3 6\r0 3\n8 10\r5 2";
  s.put("mixed.txt", mixed);
  std::vector<std::string> outs;
  for (const char* f : {"lf.txt", "cr.txt", "mixed.txt"}) {
    Outcome o = runprogram(s.dir(), {"-n", "3000", "-s", "31", "-f", f}, "");
    EXPECT_EQ(o.status, 0) << f << o.err;
    // All but the time the iterations took.
    outs.push_back(o.out.substr(0, o.out.find("mutants: ")));
  }
  EXPECT_EQ(outs[1], outs[0]);
  EXPECT_EQ(outs[2], outs[0]);
  EXPECT_NE(outs[0].find("with 53 "), std::string::npos);  // the whole table
}

// The program run bare, for the surroundings runprogram() does not make:
// standard input from in_path, standard output closed (or into a file of
// the scratch folder, returned as out), standard error collected.
struct Bare {
  int status = -1;
  int signal = 0;
  std::string out, err;
};

Bare runbare(const Scratch& s, const std::vector<std::string>& args,
             bool closeout, const char* in_path = "/dev/null") {
  std::string outpath = s.dir() + "/.stdout";
  int err[2];
  if (pipe(err) != 0) return Bare();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(s.dir().c_str()) != 0) _exit(127);
    int in = open(in_path, O_RDONLY);
    if (in < 0) _exit(127);
    dup2(in, 0);
    close(in);
    if (closeout) {
      close(1);
    } else {
      int out = open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) _exit(127);
      dup2(out, 1);
      close(out);
    }
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    std::vector<char*> argv;
    std::string bin = MCSPECTRA_BIN;
    argv.push_back(&bin[0]);
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  close(err[1]);
  Bare b;
  char buf[4096];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) b.err.append(buf, n);
  close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) b.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) b.signal = WTERMSIG(st);
  if (!closeout) {
    std::ifstream f(outpath, std::ios::binary);
    b.out.assign(std::istreambuf_iterator<char>(f),
                 std::istreambuf_iterator<char>());
  }
  return b;
}

// Standard output closed from the start loses whatever is written to it:
// a write error, as for a full disk, in batch mode and at the prompt.
TEST(HostileStreamsTest, ClosedOutputEndsWithStatus74) {
  Scratch s;
  s.data(kTable);
  const std::vector<std::string> runs[] = {
      {"-n", "100", "-s", "1"},
      {"-n", "100", "-s", "1", "--format", "json"},
      {"Position"},
  };
  for (const auto& args : runs) {
    Bare b = runbare(s, args, true);
    EXPECT_EQ(b.signal, 0) << args[0];
    EXPECT_EQ(b.status, 74) << args[0];
    EXPECT_EQ(b.err, "mcspectra: write error: Bad file descriptor\n")
        << args[0];
  }
  // The same run with standard output open succeeds.
  Bare b = runbare(s, {"-n", "100", "-s", "1"}, false);
  EXPECT_EQ(b.status, 0);
  EXPECT_NE(b.out.find("The probability"), std::string::npos);
}

// Standard input that cannot be read (here a folder: read() fails with
// EISDIR) is a failure with the system's reason, not a short table.
TEST(HostileStreamsTest, UnreadableStandardInputGivesTheReason) {
  Scratch s;
  Bare b = runbare(s, {"-n", "10", "-f", "-"}, false, s.dir().c_str());
  EXPECT_EQ(b.signal, 0);
  EXPECT_EQ(b.status, 9);
  EXPECT_NE(b.err.find("Is a directory"), std::string::npos) << b.err;
}

// Short of memory, the program ends with a message of its own and status
// 1, never by a signal; a table on standard input needs no more memory
// than the same file named with -f. (These rest on the catch of a failed
// allocation round the whole run.)
TEST(HostileStreamsTest, ShortOfMemoryEndsWithAMessage) {
  if (kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizer";
  Scratch s;
  std::string rows;
  for (int i = 0; i < 16383; i++) rows += "1 " + std::to_string(i % 2) + "\n";
  s.put("rows.txt", rows);
  s.put("blanks.txt", std::string(48000000, ' '));
  struct {
    const char* file;
    long limit;
  } cases[] = {{"rows.txt", 8L << 20}, {"blanks.txt", 64L << 20}};
  for (const auto& c : cases) {
    Outcome named, piped;
    for (bool fromstdin : {false, true}) {
      Surroundings tight;
      tight.address_limit = c.limit;
      if (fromstdin) tight.in_path = s.dir() + "/" + c.file;
      Outcome o = runprogram(
          s.dir(),
          {"-n", "10", "--format", "json", "-f", fromstdin ? "-" : c.file}, "",
          60, STDIN_TEXT, tight);
      EXPECT_EQ(o.signal, 0) << c.file << " " << fromstdin << o.err;
      EXPECT_FALSE(o.timedout) << c.file;
      EXPECT_NE(o.status, 0) << c.file;
      EXPECT_NE(o.status, 134) << c.file;
      (fromstdin ? piped : named) = o;
    }
    // The same ending, but for the name.
    auto unnamed = [&c](std::string text) {
      std::string name = c.file;
      for (size_t at; (at = text.find(name)) != std::string::npos;)
        text.replace(at, name.size(), "-");
      return text;
    };
    EXPECT_EQ(piped.status, named.status) << c.file << piped.err;
    EXPECT_EQ(piped.err, unnamed(named.err)) << c.file;
    EXPECT_EQ(piped.out, unnamed(named.out)) << c.file;
  }
  // A table of 16383 rows in 7.5 MiB: too little for its storage (the
  // program itself needs some 7 MiB to start).
  Surroundings tight;
  tight.address_limit = 15L << 19;  // 7.5 MiB
  Outcome o = runprogram(s.dir(), {"-n", "10", "-f", "rows.txt"}, "", 60,
                         STDIN_TEXT, tight);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE((o.out + o.err).find("Not enough memory"), std::string::npos)
      << o.out << o.err;
  // Endless zero bytes on standard input are refused at the first one.
  Surroundings zeros;
  zeros.address_limit = 256L << 20;
  zeros.in_path = "/dev/zero";
  o = runprogram(s.dir(), {"-n", "10", "--format", "json", "-f", "-"}, "", 20,
                 STDIN_TEXT, zeros);
  EXPECT_FALSE(o.timedout);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 11);
}

}  // namespace
