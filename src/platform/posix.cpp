// The POSIX side of the platform: a terminal or pipes for the console, the
// terminal bell for the speaker, the local time of day for the tick clock.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

// A data file: an open descriptor, or (standard input) the bytes read
// from it.
struct pfile {
  int fd;
  std::string bytes;
  size_t pos;
};

namespace {

// Terminal settings saved while a key wait has the terminal in
// single-key mode; restored on every way out, signals included.
struct termios saved_tty;
volatile sig_atomic_t tty_raw = 0;

void tty_restore() {
  if (tty_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
    tty_raw = 0;
  }
}

// Single-key input: no line editing, no echo. TCSANOW keeps what is
// already typed, so the key that ends the wait stays unread.
bool tty_single_key() {
  if (tcgetattr(STDIN_FILENO, &saved_tty) != 0) return false;
  struct termios raw = saved_tty;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  tty_raw = 1;
  return true;
}

void on_fatal_signal(int sig) {
  tty_restore();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Ctrl-Z while waiting: hand the shell a sane terminal, and take single-key
// mode back when the program is continued.
void on_stop_signal(int sig) {
  int was_raw = tty_raw;
  tty_restore();
  signal(sig, SIG_DFL);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  sigprocmask(SIG_UNBLOCK, &self, nullptr);
  raise(sig);  // stops here until continued
  signal(sig, on_stop_signal);
  if (was_raw) tty_single_key();
}

void install_handlers() {
  static bool done = false;
  if (done) return;
  done = true;
  const int fatal[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  for (int sig : fatal) {
    struct sigaction sa = {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
  struct sigaction st = {};
  st.sa_handler = on_stop_signal;
  sigemptyset(&st.sa_mask);
  sigaction(SIGTSTP, &st, nullptr);
  std::atexit(tty_restore);
}

void sleep_ms(int ms) {
  if (ms <= 0) return;
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

class PosixPlatform : public Platform {
 public:
  void write(const char* text, size_t len) override {
    std::fwrite(text, 1, len, stdout);
  }

  bool readline(std::string* line) override {
    std::fflush(stdout);
    return typed_.readline(line, [this] { fill(); });
  }

  void waitkey() override {
    std::fflush(stdout);
    if (!typed_.pending.empty() || typed_.at_end) return;
    bool tty = isatty(STDIN_FILENO) && tty_single_key();
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    if (tty) tty_restore();
  }

  void errwrite(const char* text, size_t len) override {
    std::fflush(stdout);  // what came before stays before
    std::fwrite(text, 1, len, stderr);
  }

  bool errterminal() override { return isatty(STDERR_FILENO) != 0; }

  void clearscreen() override {
    if (isatty(STDOUT_FILENO)) {
      static const char kClear[] = "\x1b[2J\x1b[H";
      std::fwrite(kClear, 1, sizeof kClear - 1, stdout);
    }
    std::fflush(stdout);
  }

  // No speaker here: the terminal bell stands for the tone, rung on the
  // terminal the user sits at, and the tone's time is waited out.
  void tone(int hz, int ms) override {
    (void)hz;
    std::fflush(stdout);
    if (isatty(STDOUT_FILENO)) {
      std::fputc('\a', stdout);
      std::fflush(stdout);
    } else if (isatty(STDERR_FILENO)) {
      std::fputc('\a', stderr);
      std::fflush(stderr);
    }
    sleep_ms(ms);
  }

  void delay(int ms) override {
    std::fflush(stdout);
    sleep_ms(ms);
  }

  int32_t ticks() override {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    time_t secs = now.tv_sec;
    localtime_r(&secs, &local);
    int64_t secs_of_day = static_cast<int64_t>(local.tm_hour) * 3600 +
                          local.tm_min * 60 + local.tm_sec;
    return daytick(secs_of_day * 1000000 + now.tv_nsec / 1000);
  }

  void* zalloc(size_t count, size_t size) override {
    return zeroblock(count, size);
  }

  void release(void* block) override { std::free(block); }

  // Only a regular file is a data file: a folder cannot be read, and a
  // named pipe or a device could block the program or never end.
  pfile* fileopen(const char* name) override {
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return nullptr;
    }
    pfile* f = new pfile;
    f->fd = fd;
    return f;
  }

  pfile* stdinopen() override {
    pfile* f = new pfile;
    f->fd = -1;
    f->pos = 0;
    char buf[65536];
    for (;;) {
      ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
      if (got == 0) return f;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || f->bytes.size() + static_cast<size_t>(got) > kMaxStdinFile) {
        delete f;
        return nullptr;
      }
      f->bytes.append(buf, static_cast<size_t>(got));
    }
  }

  long fileread(pfile* f, unsigned char* buf, long len) override {
    if (f->fd < 0) {
      size_t n = f->bytes.size() - f->pos;
      if (n > static_cast<size_t>(len)) n = static_cast<size_t>(len);
      f->bytes.copy(reinterpret_cast<char*>(buf), n, f->pos);
      f->pos += n;
      return static_cast<long>(n);
    }
    for (;;) {
      ssize_t got = ::read(f->fd, buf, static_cast<size_t>(len));
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return -1;
    }
  }

  bool filerewind(pfile* f) override {
    if (f->fd < 0) {
      f->pos = 0;
      return true;
    }
    return lseek(f->fd, 0, SEEK_SET) == 0;
  }

  void fileclose(pfile* f) override {
    if (f->fd >= 0) close(f->fd);
    delete f;
  }

  [[noreturn]] void quit(int status) override {
    std::fflush(stdout);
    tty_restore();
    std::exit(status);
  }

 private:
  // Reads what standard input has into typed_. A closed or failing
  // standard input counts as its end.
  void fill() {
    char buf[4096];
    for (;;) {
      ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
      if (got > 0) {
        typed_.pending.append(buf, static_cast<size_t>(got));
        return;
      }
      if (got < 0 && errno == EINTR) continue;
      typed_.at_end = true;
      return;
    }
  }

  typedinput typed_;
};

// A standard stream that was closed is given /dev/null, so that no file
// the program opens later takes its place (the data file read as typed
// input, say).
void open_standard_streams() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (got >= 0 && got != fd) close(got);
    }
  }
}

}  // namespace

Platform* default_platform() {
  static PosixPlatform* p = nullptr;
  if (p == nullptr) {
    ensure_extended_precision();
    open_standard_streams();
    install_handlers();
    p = new PosixPlatform;
  }
  return p;
}
