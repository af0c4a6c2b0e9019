#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/scripted.h"

#if !defined(_WIN32)
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

// A tick is 86400 s / 1573040, about 54925.18 microseconds.
TEST(PlatformTest, TimeOfDayToTicks) {
  const int64_t kSecond = 1000000;
  struct {
    int64_t us;
    int32_t tick;
  } cases[] = {
      {0, 0},                          // midnight
      {54925, 0},                      // just before the first tick
      {54926, 1},                      // the first tick
      {kSecond, 18},                   // 18.2 a second
      {43200 * kSecond, 786520},       // noon: half the day's ticks
      {86400 * kSecond - 1, 1573039},  // the last tick of the day
      {86400 * kSecond, 1573039},      // a leap second keeps it
      {86400 * kSecond + kSecond / 2, 1573039},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(daytick(c.us), c.tick) << c.us << " us";
  }
  EXPECT_EQ(daytick(86400 * kSecond - 1) + 1, kTicksPerDay);
}

TEST(PlatformTest, ZeroFilledBlocks) {
  EXPECT_EQ(zeroblock(0, 8), nullptr);
  EXPECT_EQ(zeroblock(8, 0), nullptr);
  auto* p = static_cast<unsigned char*>(zeroblock(100, 3));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 300; i++) ASSERT_EQ(p[i], 0) << i;
  std::free(p);
}

}  // namespace

namespace scripted {

// The scripted stand-in's new readings: the monotonic seconds from their
// list (or, with none given, from the tick list), the entropy as set, and
// where on the screen each discard of typed input happened.
TEST(ScriptedPlatformTest, SecondsEntropyAndDiscards) {
  ScriptedPlatform sp;
  sp.monosecs = {1.5, 200000.25};
  EXPECT_EQ(sp.monoseconds(), 1.5);
  EXPECT_EQ(sp.monoseconds(), 200000.25);
  EXPECT_EQ(sp.monoseconds(), 200000.25);  // the last one repeats
  ScriptedPlatform ticking;
  ticking.monoclock = {0, kTicksPerDay / 2};
  EXPECT_EQ(ticking.monoseconds(), 0.0);
  EXPECT_EQ(ticking.monoseconds(), 43200.0);
  sp.entropybits = 0xDEADBEEFu;
  EXPECT_EQ(sp.entropy(), 0xDEADBEEFu);
  EXPECT_EQ(sp.errcolumns(), 0);
  EXPECT_FALSE(sp.errdumb());
  sp.errcols = 80;
  sp.errdumbterm = true;
  EXPECT_EQ(sp.errcolumns(), 80);
  EXPECT_TRUE(sp.errdumb());
  sp.write("abc", 3);
  sp.discardtyped();
  sp.write("Hit any key", 11);
  EXPECT_EQ(sp.discard_at, (std::vector<size_t>{3}));
}

}  // namespace scripted

#if !defined(_WIN32)
namespace native {

// Runs fn in a child process, where the native platform can take over the
// standard streams without touching the test's, and returns what fn
// returned (through a pipe).
template <class Fn>
std::string inchild(Fn fn) {
  int p[2];
  if (pipe(p) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    std::string out = fn();
    ssize_t n = ::write(p[1], out.data(), out.size());
    _exit(n == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  close(p[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = ::read(p[0], buf, sizeof buf)) > 0) got.append(buf, n);
  close(p[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return got;
}

double monotonic() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Processes started together, as eight runs of a script's loop are, each
// get bits of their own.
TEST(NativePlatformTest, EntropyDiffersBetweenProcessesStartedTogether) {
  const int kRuns = 8;
  int p[kRuns][2];
  pid_t pid[kRuns];
  for (int i = 0; i < kRuns; i++) {
    ASSERT_EQ(pipe(p[i]), 0);
    pid[i] = fork();
    if (pid[i] == 0) {
      uint32_t bits = default_platform()->entropy();
      ssize_t n = ::write(p[i][1], &bits, sizeof bits);
      _exit(n == sizeof bits ? 0 : 1);
    }
    close(p[i][1]);
  }
  std::set<uint32_t> seen;
  for (int i = 0; i < kRuns; i++) {
    uint32_t bits = 0;
    EXPECT_EQ(::read(p[i][0], &bits, sizeof bits),
              static_cast<ssize_t>(sizeof bits));
    close(p[i][0]);
    waitpid(pid[i], nullptr, 0);
    seen.insert(bits);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kRuns));
}

// The monotonic clock in seconds is the system's: read between two
// readings of CLOCK_MONOTONIC, it lies between them, with no day's wrap.
TEST(NativePlatformTest, MonotonicSecondsAreTheSystemsClock) {
  std::string got = inchild([] {
    Platform* pl = default_platform();
    char text[128];
    double before = monotonic();
    double mid = pl->monoseconds();
    double after = monotonic();
    std::snprintf(text, sizeof text, "%d",
                  before <= mid + 1e-6 && mid <= after + 1e-6 ? 1 : 0);
    return std::string(text);
  });
  EXPECT_EQ(got, "1");
}

// The width of the terminal on standard error, asked anew after the
// window changes, and 0 when standard error is a pipe.
TEST(NativePlatformTest, ErrorColumnsFollowTheWindow) {
  std::string got = inchild([] {
    int master, slave;
    struct winsize ws = {24, 37, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
      return std::string("openpty failed");
    int keep = dup(STDERR_FILENO);
    dup2(slave, STDERR_FILENO);
    Platform* pl = default_platform();
    int first = pl->errcolumns();
    ws.ws_col = 61;
    ioctl(slave, TIOCSWINSZ, &ws);
    int second = pl->errcolumns();
    int pipes[2];
    if (pipe(pipes) != 0) return std::string("pipe failed");
    dup2(pipes[1], STDERR_FILENO);
    int third = pl->errcolumns();
    dup2(keep, STDERR_FILENO);
    return std::to_string(first) + " " + std::to_string(second) + " " +
           std::to_string(third);
  });
  EXPECT_EQ(got, "37 61 0");
}

TEST(NativePlatformTest, DumbTerminalFromTerm) {
  std::string got = inchild([] {
    Platform* pl = default_platform();
    std::string out;
    const char* terms[] = {"dumb", "", nullptr, "xterm-256color", "vt100"};
    for (const char* term : terms) {
      if (term)
        setenv("TERM", term, 1);
      else
        unsetenv("TERM");
      out += pl->errdumb() ? '1' : '0';
    }
    return out;
  });
  EXPECT_EQ(got, "11100");
}

// On a terminal discardtyped() drops what was typed and not yet read; from
// a pipe it drops nothing.
TEST(NativePlatformTest, DiscardTypedDropsOnlyATerminalsInput) {
  std::string got = inchild([] {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      return std::string("openpty failed");
    dup2(slave, STDIN_FILENO);
    Platform* pl = default_platform();
    std::string out;
    if (::write(master, "typed ahead\n", 12) != 12) return std::string("w");
    usleep(100000);  // through the line discipline
    pl->discardtyped();
    if (::write(master, "after\n", 6) != 6) return std::string("w");
    std::string line;
    pl->readline(&line);
    return line;
  });
  EXPECT_EQ(got, "after");
  got = inchild([] {
    int p[2];
    if (pipe(p) != 0) return std::string("pipe failed");
    if (::write(p[1], "piped\n", 6) != 6) return std::string("w");
    close(p[1]);
    dup2(p[0], STDIN_FILENO);
    Platform* pl = default_platform();
    pl->discardtyped();
    std::string line;
    pl->readline(&line);
    return line;
  });
  EXPECT_EQ(got, "piped");
}

}  // namespace native
#endif  // !_WIN32
