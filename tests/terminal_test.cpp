// The built program on a real terminal (a pseudo-terminal the test
// drives): the result screen is cleared first, one key without Enter ends
// the program, and the terminal's settings afterwards are those before it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "program.h"

namespace {

double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

class Terminal {
 public:
  // The program in dir on a new terminal (standard input, output and
  // error all on it), with the arguments after the program's name and TERM
  // set to term (unless null). With a shell command instead, /bin/sh runs
  // it there, $MC standing for the program.
  explicit Terminal(const std::string& dir,
                    std::vector<std::string> args = {"Position"},
                    const char* term = nullptr, const char* shell = nullptr) {
    struct winsize ws = {50, 100, 0, 0};
    std::vector<char*> argv;
    std::string bin = shell ? "/bin/sh" : MCSPECTRA_BIN;
    argv.push_back(&bin[0]);
    std::string dashc = "-c", command = shell ? shell : "";
    if (shell) {
      argv.push_back(&dashc[0]);
      argv.push_back(&command[0]);
    } else {
      for (auto& a : args) argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      if (term != nullptr) setenv("TERM", term, 1);
      setenv("MC", MCSPECTRA_BIN, 1);
      signal(SIGPIPE, SIG_DFL);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    tcgetattr(master_, &before);
  }

  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  // Takes what the program has shown so far; whether text is among it.
  bool shows(const std::string& text) {
    drain();
    return screen.find(text) != std::string::npos;
  }
  ~Terminal() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  // Reads what the program shows until text appears; false after 20 s.
  bool waitfor(const std::string& text) {
    double end = now() + 20;
    while (screen.find(text) == std::string::npos) {
      struct pollfd p = {master_, POLLIN, 0};
      if (now() > end) return false;
      if (poll(&p, 1, 100) > 0) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        screen.append(buf, static_cast<size_t>(n));
      }
    }
    return true;
  }

  void type(const std::string& keys) {
    ssize_t n = write(master_, keys.data(), keys.size());
    ASSERT_EQ(n, static_cast<ssize_t>(keys.size()));
  }

  // The terminal's settings now.
  struct termios settings() const {
    struct termios t;
    tcgetattr(master_, &t);
    return t;
  }

  // Waits until the settings satisfy want; false after 10 s.
  template <typename Pred>
  bool settle(Pred want) {
    double end = now() + 10;
    while (!want(settings())) {
      if (now() > end) return false;
      usleep(10000);
    }
    return true;
  }

  // The exit status, or -1 when the program is still running after
  // `seconds`.
  int exitstatus(double seconds = 10) {
    double end = now() + seconds;
    int st;
    while (waitpid(pid_, &st, WNOHANG) == 0) {
      if (now() > end) return -1;
      drain();
      usleep(10000);
    }
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
  }

  // Whether the program has not ended yet.
  bool running() { return waitpid(pid_, nullptr, WNOHANG) == 0; }

  struct termios before;
  std::string screen;

 private:
  // Takes what the program has shown so far onto screen.
  void drain() {
    char buf[4096];
    struct pollfd p = {master_, POLLIN, 0};
    ssize_t n;
    while (poll(&p, 1, 0) > 0 && (n = read(master_, buf, sizeof buf)) > 0) {
      screen.append(buf, static_cast<size_t>(n));
    }
  }
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
};

bool singlekey(const struct termios& t) {
  return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO);
}

void expectsame(const struct termios& a, const struct termios& b) {
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cc[VMIN], b.c_cc[VMIN]);
  EXPECT_EQ(a.c_cc[VTIME], b.c_cc[VTIME]);
  EXPECT_TRUE(b.c_lflag & ECHO);
  EXPECT_TRUE(b.c_lflag & ICANON);
}

TEST(TerminalTest, ResultScreenIsClearedAndOneKeyEndsIt) {
  Scratch s;
  s.data("12 4\n3 6\n0 3\n8 10\n5 2\n");
  Terminal t(s.dir());
  ASSERT_TRUE(t.waitfor("Enter number of iterations: ")) << t.screen;
  EXPECT_TRUE(t.settings().c_lflag & ICANON);  // the count is typed as a line
  t.type("60\r");
  ASSERT_TRUE(t.waitfor("  Hit any key to continue ...")) << t.screen;
  size_t clear = t.screen.find("\x1b[2J\x1b[H");
  ASSERT_NE(clear, std::string::npos) << t.screen;
  EXPECT_LT(t.screen.find("Iterations remaining: 10"), clear);
  EXPECT_EQ(t.screen.compare(clear + 7, 5, "-----"), 0);  // then the result
  ASSERT_TRUE(t.settle(singlekey));
  t.type("k");  // one key, no Enter
  EXPECT_EQ(t.exitstatus(), 0);
  expectsame(t.before, t.settings());
}

TEST(TerminalTest, SettingsComeBackAfterAnErrorMessage) {
  Scratch s;  // no data file
  Terminal t(s.dir());
  ASSERT_TRUE(t.waitfor("Hit any key to continue...")) << t.screen;
  EXPECT_NE(t.screen.find("\a"), std::string::npos);  // the alert rings here
  EXPECT_NE(t.screen.find("Input data file not found."), std::string::npos);
  ASSERT_TRUE(t.settle(singlekey));
  t.type(" ");
  EXPECT_EQ(t.exitstatus(), 9);  // the code of "Input data file not found."
  expectsame(t.before, t.settings());
}

TEST(TerminalTest, InterruptWhileWaitingRestoresTheTerminal) {
  Scratch s;
  Terminal t(s.dir());
  ASSERT_TRUE(t.waitfor("Hit any key to continue..."));
  ASSERT_TRUE(t.settle(singlekey));
  t.type("\x03");  // Ctrl-C
  EXPECT_EQ(t.exitstatus(), 128 + SIGINT);
  expectsame(t.before, t.settings());
}

// Ctrl-Z at the key wait: the handler hands back a sane terminal and stops
// the program; here its process group has no parent in the session (an
// orphaned group), so the stop itself is discarded and the program goes
// straight on, as after fg. Either way the wait must take single-key mode
// back and still end on one key.
TEST(TerminalTest, KeyWaitGoesOnAfterCtrlZ) {
  Scratch s;
  Terminal t(s.dir());
  ASSERT_TRUE(t.waitfor("Hit any key to continue..."));
  ASSERT_TRUE(t.settle(singlekey));
  t.type("\x1a");  // Ctrl-Z
  usleep(200000);
  ASSERT_TRUE(t.settle(singlekey));
  EXPECT_TRUE(t.running());  // still waiting for its key
  t.type("k");
  EXPECT_EQ(t.exitstatus(), 9);
  expectsame(t.before, t.settings());
}

// Every signal that ends the process and can be caught, sent at the key
// wait: the terminal's settings afterwards are those before, and the
// process ends by that signal.
class EndingSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignalTest, AtTheKeyWaitRestoresTheTerminal) {
  int sig = GetParam();
  Scratch s;  // no data file: the error message's key wait
  Terminal t(s.dir());
  ASSERT_TRUE(t.waitfor("Hit any key to continue..."));
  ASSERT_TRUE(t.settle(singlekey));
  kill(t.pid(), sig);
  EXPECT_EQ(t.exitstatus(), 128 + sig) << strsignal(sig);
  expectsame(t.before, t.settings());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Values(SIGHUP, SIGTERM, SIGQUIT, SIGUSR1,
                                           SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM,
                                           SIGPROF, SIGXCPU, SIGXFSZ, SIGABRT,
                                           SIGRTMIN));

// The key that ends the wait is taken, and so is what was typed ahead of
// it: neither reaches the shell that runs next (a count typed ahead would
// otherwise run as a command). The shell's prompt starts a line of its own.
TEST(TerminalTest, TheKeyAndWhatWasTypedAheadAreTaken) {
  Scratch s;
  s.data("12 4\n3 6\n0 3\n8 10\n5 2\n");
  Terminal t(s.dir(), {}, nullptr,
             "\"$MC\" Position; read -r x; echo \"LEFT[$x]\"");
  ASSERT_TRUE(t.waitfor("Enter number of iterations: "));
  t.type("6000\r70\r");  // the count, then a count typed ahead
  ASSERT_TRUE(t.waitfor("  Hit any key to continue ...")) << t.screen;
  ASSERT_TRUE(t.settle(singlekey));
  usleep(300000);
  EXPECT_EQ(t.screen.find("LEFT["), std::string::npos);  // still waiting
  t.type("k");
  ASSERT_TRUE(t.waitfor("Hit any key to continue ...\r\n"));
  t.type("\r");  // what the shell reads: only this line end
  ASSERT_TRUE(t.waitfor("LEFT[")) << t.screen;
  EXPECT_TRUE(t.waitfor("LEFT[]")) << t.screen;
  EXPECT_EQ(t.exitstatus(), 0);
}

// A key pressed the moment "Hit any key" shows ends the wait: what was
// typed before is dropped before the text appears, never after, so the key
// cannot be taken for typed-ahead input. A hundred times at each of the
// two waits, the result screen's and an error message's.
TEST(TerminalTest, AKeyPressedAsTheTextAppearsEndsTheWait) {
  Scratch data, none;
  data.data("12 4\n3 6\n0 3\n8 10\n5 2\n");
  int stuck = 0;
  for (int i = 0; i < 100; i++) {
    Terminal t(data.dir());
    ASSERT_TRUE(t.waitfor("Enter number of iterations: ")) << t.screen;
    t.type("60\r");
    ASSERT_TRUE(t.waitfor("  Hit any key to continue ...")) << t.screen;
    t.type("k");
    int status = t.exitstatus(10);
    if (status != 0) stuck++;
    EXPECT_EQ(status, 0) << "run " << i;
  }
  // The error message's wait comes after two tones of more than a second
  // in all: these runs go twenty at a time, each key typed as soon as a
  // poll of all twenty sees its text.
  for (int batch = 0; batch < 5; batch++) {
    std::vector<std::unique_ptr<Terminal>> ts;
    for (int i = 0; i < 20; i++) ts.emplace_back(new Terminal(none.dir()));
    std::vector<bool> typed(ts.size(), false);
    size_t left = ts.size();
    double end = now() + 30;
    while (left > 0 && now() < end) {
      std::vector<struct pollfd> p;
      for (size_t i = 0; i < ts.size(); i++)
        if (!typed[i]) p.push_back({ts[i]->master(), POLLIN, 0});
      poll(p.data(), p.size(), 100);
      for (size_t i = 0; i < ts.size(); i++) {
        if (typed[i] || !ts[i]->shows("Hit any key to continue...")) continue;
        ts[i]->type("k");
        typed[i] = true;
        left--;
      }
    }
    ASSERT_EQ(left, 0u);
    for (size_t i = 0; i < ts.size(); i++) {
      int status = ts[i]->exitstatus(10);
      if (status != 9) stuck++;
      EXPECT_EQ(status, 9) << "batch " << batch << " run " << i;
    }
  }
  EXPECT_EQ(stuck, 0);
}

// A terminal that cannot clear (TERM=dumb, or no TERM) gets no escape
// sequence for it.
TEST(TerminalTest, NoClearOnADumbTerminal) {
  for (const char* term : {"dumb", ""}) {
    Scratch s;
    s.data("12 4\n3 6\n0 3\n8 10\n5 2\n");
    Terminal t(s.dir(), {"Position"}, term);
    ASSERT_TRUE(t.waitfor("Enter number of iterations: "));
    t.type("60\r");
    ASSERT_TRUE(t.waitfor("  Hit any key to continue ...")) << t.screen;
    EXPECT_EQ(t.screen.find('\x1b'), std::string::npos) << term;
    ASSERT_TRUE(t.settle(singlekey));
    t.type("k");
    EXPECT_EQ(t.exitstatus(), 0);
  }
}

// Batch mode on a terminal: nothing is asked and no key is awaited, though
// a key could be pressed. (The progress line's updates and its erasing
// before the result are driven by a scripted clock in progress_test.cpp; a
// real clock would make them depend on the machine's speed.)
TEST(TerminalTest, BatchModeNeitherAsksNorWaits) {
  Scratch s;
  s.data("12 4\n3 6\n0 3\n8 10\n5 2\n");
  Terminal t(s.dir(), {"-n", "6000", "-s", "3", "Position"});
  EXPECT_EQ(t.exitstatus(120), 0);  // without a key typed
  ASSERT_TRUE(t.waitfor(" seconds")) << t.screen;
  EXPECT_NE(t.screen.find("based on 6000 iterations"), std::string::npos);
  EXPECT_EQ(t.screen.find("Hit any key"), std::string::npos);
  EXPECT_EQ(t.screen.find("Enter number"), std::string::npos);
  EXPECT_EQ(t.screen.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(t.screen.find('\a'), std::string::npos);
  expectsame(t.before, t.settings());
}

// A batch run far longer than any test (4294967295 iterations on one
// worker), on a terminal 100 columns wide: its progress line is certain to
// show, and is what the signal that ends the run finds on the screen.
class BatchRun {
 public:
  explicit BatchRun(const char* term = nullptr)
      : t_(data(), {"-n", "4294967295", "-j", "1", "-s", "3", "Position"},
           term) {}
  Terminal& t() { return t_; }
  // Waits for the progress line, then for an update after it (so that
  // the first is whole on the screen); true when both came.
  bool waitforline() {
    if (!t_.waitfor("of 4294967295 iterations done")) return false;
    size_t first = t_.screen.size();
    double end = now() + 20;
    while (t_.screen.find("\rmcspectra: ", first) == std::string::npos) {
      if (now() > end) return false;
      t_.shows("");
      usleep(10000);
    }
    return true;
  }
  // What the screen holds after the last update began.
  std::string afterlast() {
    size_t at = t_.screen.rfind("\rmcspectra: ");
    return at == std::string::npos ? "" : t_.screen.substr(at + 1);
  }

 private:
  const std::string& data() {
    s_.data("12 4\n3 6\n0 3\n8 10\n5 2\n");
    return s_.dir();
  }
  Scratch s_;
  Terminal t_;
};

// The end of what the terminal shows when the line was erased: on a
// terminal with escape sequences the clear to the end of the line, on a
// dumb one blanks over the whole line; either way the cursor is left at
// the start of the line, and nothing of the line can remain after it.
void expecterased(const std::string& after, bool dumb) {
  size_t text = after.find(" iterations done");
  ASSERT_NE(text, std::string::npos) << after;
  size_t erase = after.rfind('\r');
  ASSERT_NE(erase, std::string::npos) << after;
  if (!dumb) {
    EXPECT_EQ(after.substr(erase), "\r\x1b[K") << after;
    return;
  }
  EXPECT_EQ(after.find('\x1b'), std::string::npos) << after;
  // The blanks cover the line: from a carriage return to the last one.
  size_t start = after.rfind('\r', erase - 1);
  ASSERT_NE(start, std::string::npos) << after;
  std::string blanks = after.substr(start + 1, erase - start - 1);
  EXPECT_EQ(blanks, std::string(blanks.size(), ' ')) << after;
  EXPECT_GE(blanks.size(), after.find(" left") + 5) << after;
}

// Ctrl-C in a batch run: the progress line is erased, so that the shell's
// prompt starts on a clean line, not over half a line; the run ends by the
// signal, its terminal as before. (The terminal sends the signal and then
// echoes ^C, so the echo usually comes before the erasing and goes with
// the line; which comes first is the system's affair.)
TEST(TerminalTest, CtrlCInABatchRunErasesItsProgressLine) {
  for (bool dumb : {false, true}) {
    BatchRun run(dumb ? "dumb" : "xterm");
    ASSERT_TRUE(run.waitforline()) << run.t().screen;
    run.t().type("\x03");
    EXPECT_EQ(run.t().exitstatus(), 128 + SIGINT);
    run.t().shows("");
    std::string after = run.afterlast();
    size_t echo = after.find("^C");
    ASSERT_NE(echo, std::string::npos) << after;
    after.erase(echo, 2);
    expecterased(after, dumb);
    expectsame(run.t().before, run.t().settings());
  }
}

// Every other ending signal does the same in a batch run.
TEST_P(EndingSignalTest, InABatchRunErasesTheProgressLine) {
  int sig = GetParam();
  BatchRun run;
  ASSERT_TRUE(run.waitforline()) << run.t().screen;
  kill(run.t().pid(), sig);
  EXPECT_EQ(run.t().exitstatus(), 128 + sig) << strsignal(sig);
  run.t().shows("");
  expecterased(run.afterlast(), false);
}

}  // namespace
