// The POSIX side of the platform: a terminal or pipes for the console, the
// terminal bell for the speaker, the local time of day for the tick clock.
//
// Every byte written reaches its descriptor or the run ends with a message:
// writes are retried after a signal, waited out when the descriptor is
// non-blocking and full, and continued after a partial write. The terminal
// is put in single-key mode only for the key wait, and every signal that
// ends the process restores it first.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#if defined(__has_include)
#if __has_include(<sys/random.h>)
#include <sys/random.h>
#if defined(GRND_NONBLOCK)
#define MCSPECTRA_HAVE_GETRANDOM 1
#endif
#endif
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"

// A data file: an open descriptor, or (fd -1) standard input, read as the
// reader asks for it. Each byte taken from standard input is copied to a
// spill file (a temporary file with no name) so that a rewind can read it
// again; only when no such file can be made are the bytes kept in memory.
struct pfile {
  int fd;
  int spill;          // the spill file, or -1: the bytes are in `bytes`
  std::string bytes;  // standard input so far, without a spill file
  uint64_t taken;     // bytes taken from standard input so far
  uint64_t pos;       // the next byte to read: below taken it is read again
  bool ended;         // standard input has ended
};

namespace {

// The signals whose default is to end the process, and which can be
// caught: at each of them the terminal is restored before the process ends
// by the same signal. SIGKILL cannot be caught; SIGSTOP cannot either, and
// SIGTSTP (Ctrl-Z) only stops.
const int kEnding[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The signals above that this process handles (not those it was started
// with ignored), the real-time ones included, and SIGTSTP.
sigset_t handled;

// Terminal settings saved while a key wait has the terminal in
// single-key mode; restored on every way out, signals included.
struct termios saved_tty;
volatile sig_atomic_t tty_raw = 0;

// The temporary file of a filereplace() under way: an ending signal
// removes it, so that an interrupted write leaves nothing beside its
// target.
char pending_temp[4096];
volatile sig_atomic_t pending_set = 0;

// The mode change and its record happen with the handled signals blocked,
// so that no handler can run between the two and miss a changed terminal.
void tty_restore() {
  sigset_t old;
  sigprocmask(SIG_BLOCK, &handled, &old);
  if (tty_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
    tty_raw = 0;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Single-key input: no line editing, no echo. TCSANOW keeps what is
// already typed; the wait itself decides what to do with it.
bool tty_single_key() {
  sigset_t old;
  sigprocmask(SIG_BLOCK, &handled, &old);
  bool ok = false;
  if (tcgetattr(STDIN_FILENO, &saved_tty) == 0) {
    struct termios raw = saved_tty;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
      tty_raw = 1;
      ok = true;
    }
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

void on_ending_signal(int sig) {
  if (tty_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
    tty_raw = 0;
  }
  if (pending_set) unlink(pending_temp);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered, by default, once the handler returns
}

void catchsignal(int sig, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

// Ctrl-Z while waiting: hand the shell a sane terminal, and take single-key
// mode back when the program is continued.
void on_stop_signal(int sig) {
  int was_raw = tty_raw;
  if (tty_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
    tty_raw = 0;
  }
  signal(sig, SIG_DFL);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  sigprocmask(SIG_UNBLOCK, &self, nullptr);
  raise(sig);  // stops here until continued
  catchsignal(sig, on_stop_signal);
  if (was_raw) tty_single_key();
}

bool ignored(int sig) {
  struct sigaction now;
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void install_handlers() {
  sigemptyset(&handled);
  for (int sig : kEnding) {
    if (ignored(sig)) continue;  // as the parent wanted (SIGPIPE, SIGHUP)
    catchsignal(sig, on_ending_signal);
    sigaddset(&handled, sig);
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) {
    if (ignored(sig)) continue;
    catchsignal(sig, on_ending_signal);
    sigaddset(&handled, sig);
  }
#endif
  if (!ignored(SIGTSTP)) {
    catchsignal(SIGTSTP, on_stop_signal);
    sigaddset(&handled, SIGTSTP);
  }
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

// Waits until fd is ready for what events asks.
void waitfor(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// All of len bytes to fd; false with errno set when the descriptor fails
// for good.
bool writeall(int fd, const char* text, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, text, len);
    if (n > 0) {
      text += n;
      len -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitfor(fd, POLLOUT);
    } else {
      if (n == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

// A temporary file with no name in $TMPDIR (or /tmp), open for reading
// and writing: made nameless at once (O_TMPFILE), or named by mkstemp and
// unlinked straight away. -1 when none can be made.
int spillfile() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
#if defined(O_TMPFILE)
  int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string path = std::string(dir) + "/mcspectra-stdin.XXXXXX";
  int made = mkstemp(&path[0]);
  if (made < 0) return -1;
  unlink(path.c_str());
  fcntl(made, F_SETFD, FD_CLOEXEC);
  return made;
}

// Standard output was closed when the process started.
bool stdout_closed = false;

bool dumbterminal() {
  const char* term = std::getenv("TERM");
  return term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0;
}

// A bijective scramble of 64 bits in which every input bit moves about
// half the output bits (the finalizer of SplitMix64).
uint64_t mixbits(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Eight bytes of the system's random source into *bits; false when none
// could be had.
bool systemrandom(uint64_t* bits) {
#if defined(MCSPECTRA_HAVE_GETRANDOM)
  for (;;) {
    ssize_t got = getrandom(bits, sizeof *bits, GRND_NONBLOCK);
    if (got == static_cast<ssize_t>(sizeof *bits)) return true;
    if (got < 0 && errno == EINTR) continue;
    break;  // no such call here, or the pool is not ready yet
  }
#endif
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got;
  do got = ::read(fd, bits, sizeof *bits);
  while (got < 0 && errno == EINTR);
  close(fd);
  return got == static_cast<ssize_t>(sizeof *bits);
}

class PosixPlatform : public Platform {
 public:
  PosixPlatform() {
    outtty_ = isatty(STDOUT_FILENO) != 0;
    outclosed_ = stdout_closed;
  }

  // Standard output is kept in a buffer and written out whenever the
  // program is about to wait or end, when the buffer is full, and after
  // every text on a terminal.
  // When the buffer cannot grow (memory has run out), what it holds and
  // the text go out at once: the message that says so must get through.
  void write(const char* text, size_t len) override {
    try {
      out_.append(text, len);
    } catch (const std::bad_alloc&) {
      flush();
      emit(text, len);
      return;
    }
    if (outtty_ || out_.size() >= 8192) flush();
  }

  void errwrite(const char* text, size_t len) override {
    flush();  // what came before stays before
    writeall(STDERR_FILENO, text, len);  // nowhere to report a failure
  }

  bool errterminal() override { return isatty(STDERR_FILENO) != 0; }

  int errcolumns() override {
    struct winsize ws;
    if (!isatty(STDERR_FILENO) || ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) != 0)
      return 0;
    return ws.ws_col;
  }

  bool errdumb() override { return dumbterminal(); }

  bool readline(std::string* line) override {
    flush();
    discarded_ = false;
    return typed_.readline(line, [this] { fill(); });
  }

  void waitkey() override {
    flush();
    if (!isatty(STDIN_FILENO)) {
      if (!typed_.pending.empty() || typed_.at_end) return;
      waitfor(STDIN_FILENO, POLLIN);
      return;
    }
    // A terminal: what was typed before the wait is not the key. It is
    // dropped before the text that asks for the key, by discardtyped();
    // dropped here, once the text is up, a key pressed at once could be
    // lost with it, so here only when the caller did not.
    bool drop = !discarded_;
    discarded_ = false;
    if (drop) typed_.discard();
    bool raw = tty_single_key();
    if (drop) tcflush(STDIN_FILENO, TCIFLUSH);
    waitfor(STDIN_FILENO, POLLIN);
    char key[64];  // one key can send several bytes
    while (::read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
    }
    tcflush(STDIN_FILENO, TCIFLUSH);
    if (raw) tty_restore();
    write("\n", 1);
    flush();
  }

  void discardtyped() override {
    flush();
    if (!isatty(STDIN_FILENO)) return;
    typed_.discard();
    tcflush(STDIN_FILENO, TCIFLUSH);
    discarded_ = true;
  }

  void clearscreen() override {
    if (outtty_ && !dumbterminal()) {
      static const char kClear[] = "\x1b[2J\x1b[H";
      write(kClear, sizeof kClear - 1);
    }
    flush();
  }

  // No speaker here: the terminal bell stands for the tone, rung on the
  // terminal the user sits at, and the tone's time is waited out.
  void tone(int hz, int ms) override {
    (void)hz;
    if (outtty_) {
      write("\a", 1);
    } else if (isatty(STDERR_FILENO)) {
      errwrite("\a", 1);
    }
    flush();
    sleep_ms(ms);
  }

  void delay(int ms) override {
    flush();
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

  int32_t monoticks() override {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t us = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return daytick(us % (86400LL * 1000000));
  }

  double monoseconds() override {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
  }

  // Eight bytes from the kernel's random source where it gives them (no
  // wait, no file: getrandom), else from /dev/urandom, mixed with the
  // time of day in nanoseconds, the monotonic clock and the process id;
  // with no random source at all the clock and the process id still tell
  // two processes apart.
  uint32_t entropy() override {
    uint64_t bits = 0;
    if (!systemrandom(&bits)) bits = 0;
    struct timespec real, mono;
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    uint64_t h = mixbits(bits);
    h = mixbits(h ^ (static_cast<uint64_t>(real.tv_sec) * 1000000000u +
                     static_cast<uint64_t>(real.tv_nsec)));
    h = mixbits(h ^ (static_cast<uint64_t>(mono.tv_sec) * 1000000000u +
                     static_cast<uint64_t>(mono.tv_nsec)));
    h = mixbits(h ^ static_cast<uint64_t>(getpid()));
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

  int cpus() override {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      int n = CPU_COUNT(&set);
      if (n > 0) return n;
    }
#endif
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
  }

  void* zalloc(size_t count, size_t size) override {
    return zeroblock(count, size);
  }

  void release(void* block) override { std::free(block); }

  // Only a regular file is a data file: a folder cannot be read, and a
  // named pipe or a device could block the program or never end.
  pfile* fileopen(const char* name) override {
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failed(std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) {
      const char* why = std::strerror(errno);
      close(fd);
      return failed(why);
    }
    if (!S_ISREG(st.st_mode)) {
      close(fd);
      return failed(S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                        : "Not a regular file");
    }
    pfile* f = new pfile;
    f->fd = fd;
    f->spill = -1;
    return f;
  }

  pfile* stdinopen() override {
    pfile* f = new pfile;
    f->fd = -1;
    f->spill = spillfile();
    f->taken = f->pos = 0;
    f->ended = false;
    return f;
  }

  long fileread(pfile* f, unsigned char* buf, long len) override {
    if (f->fd < 0) return stdinread(f, buf, static_cast<size_t>(len));
    for (;;) {
      ssize_t got = ::read(f->fd, buf, static_cast<size_t>(len));
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) {
        reason_ = std::strerror(errno);
        return -1;
      }
    }
  }

  bool filerewind(pfile* f) override {
    if (f->fd < 0) {
      f->pos = 0;
      return true;
    }
    if (lseek(f->fd, 0, SEEK_SET) == 0) return true;
    reason_ = std::strerror(errno);
    return false;
  }

  void fileclose(pfile* f) override {
    if (f->fd >= 0) close(f->fd);
    if (f->spill >= 0) close(f->spill);
    delete f;
  }

  std::string filereason() override { return reason_; }

  // The bytes go to NAME.tmp-XXXXXX (made by mkstemp, so no other file is
  // taken), reach the disk, and are renamed to NAME: rename() replaces in
  // one step. The new file gets the mode a new file gets (0666 less the
  // umask), not mkstemp's 0600.
  bool filereplace(const char* name, const char* data, size_t len) override {
    static const char kSuffix[] = ".tmp-XXXXXX";
    size_t n = std::strlen(name);
    if (n == 0 || n + sizeof kSuffix > sizeof pending_temp) {
      reason_ = std::strerror(n == 0 ? ENOENT : ENAMETOOLONG);
      return false;
    }
    char temp[sizeof pending_temp];
    std::memcpy(temp, name, n);
    std::memcpy(temp + n, kSuffix, sizeof kSuffix);
    sigset_t old;
    sigprocmask(SIG_BLOCK, &handled, &old);
    int fd = mkstemp(temp);
    int err = errno;
    if (fd >= 0) {
      std::memcpy(pending_temp, temp, n + sizeof kSuffix);
      pending_set = 1;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) {
      reason_ = std::strerror(err);
      return false;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && writeall(fd, data, len) &&
              fsync(fd) == 0;
    err = errno;
    if (close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (ok && rename(temp, name) != 0) {
      ok = false;
      err = errno;
    }
    if (!ok) unlink(temp);
    sigprocmask(SIG_BLOCK, &handled, &old);
    pending_set = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (!ok) reason_ = std::strerror(err);
    return ok;
  }

  [[noreturn]] void quit(int status) override {
    flush();
    tty_restore();
    std::exit(status);
  }

 private:
  // Writes out the buffer. A descriptor that fails for good (a full disk,
  // a broken pipe whose signal is ignored, an I/O error, a standard output
  // closed from the start) ends the run: the
  // text cannot reach the user, and a script must not take the run for a
  // success.
  void flush() {
    if (out_.empty()) return;
    std::string text;
    text.swap(out_);
    emit(text.data(), text.size());
  }

  // Writes text to standard output, or ends the run with the write error.
  void emit(const char* text, size_t len) {
    if (outclosed_) errno = EBADF;
    if (outclosed_ || !writeall(STDOUT_FILENO, text, len)) {
      const char* why = std::strerror(errno);
      static const char kWhat[] = "mcspectra: write error: ";
      writeall(STDERR_FILENO, kWhat, sizeof kWhat - 1);
      writeall(STDERR_FILENO, why, std::strlen(why));
      writeall(STDERR_FILENO, "\n", 1);
      tty_restore();
      std::_Exit(74);
    }
  }

  pfile* failed(const char* why) {
    reason_ = why;
    return nullptr;
  }

  // Standard input as a data file: bytes read before come again from the
  // spill file (or memory); past them, from standard input itself, each
  // copied as it comes. Waits when standard input is non-blocking and has
  // nothing yet.
  long stdinread(pfile* f, unsigned char* buf, size_t len) {
    if (f->pos < f->taken) {
      uint64_t left = f->taken - f->pos;
      size_t n = left < len ? static_cast<size_t>(left) : len;
      if (f->spill < 0) {
        f->bytes.copy(reinterpret_cast<char*>(buf), n,
                      static_cast<size_t>(f->pos));
      } else {
        ssize_t got;
        do got = pread(f->spill, buf, n, static_cast<off_t>(f->pos));
        while (got < 0 && errno == EINTR);
        if (got <= 0) {
          reason_ = std::strerror(got < 0 ? errno : EIO);
          return -1;
        }
        n = static_cast<size_t>(got);
      }
      f->pos += n;
      return static_cast<long>(n);
    }
    if (f->ended) return 0;
    ssize_t got;
    for (;;) {
      got = ::read(STDIN_FILENO, buf, len);
      if (got >= 0) break;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitfor(STDIN_FILENO, POLLIN);
        continue;
      }
      reason_ = std::strerror(errno);
      return -1;
    }
    if (got == 0) {
      f->ended = true;
      return 0;
    }
    size_t n = static_cast<size_t>(got);
    if (f->taken + n > kMaxStdinFile) {
      reason_ = "standard input holds more than 256 MiB";
      return -1;
    }
    if (f->spill < 0) {
      f->bytes.append(reinterpret_cast<const char*>(buf), n);
    } else if (!writeall(f->spill, reinterpret_cast<const char*>(buf), n)) {
      reason_ = std::string("cannot keep standard input: ") +
                std::strerror(errno);
      return -1;
    }
    f->taken += n;
    f->pos += n;
    return static_cast<long>(n);
  }

  // Reads what standard input has into typed_, waiting when it is
  // non-blocking and has nothing yet. A closed or failing standard input
  // counts as its end.
  void fill() {
    char buf[4096];
    for (;;) {
      ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
      if (got > 0) {
        typed_.pending.append(buf, static_cast<size_t>(got));
        return;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        waitfor(STDIN_FILENO, POLLIN);
        continue;
      }
      typed_.at_end = true;
      return;
    }
  }

  std::string out_;  // standard output not yet written
  bool outtty_;      // standard output is a terminal
  bool outclosed_;   // standard output was closed: every write fails
  std::string reason_;
  typedinput typed_;
  bool discarded_ = false;  // discardtyped() ran since the last taking
};

// A standard stream that was closed is given /dev/null, so that no file
// the program opens later takes its place (the data file read as typed
// input, say). A closed standard output is remembered: what is written to
// it is lost, a write error like that of a full disk.
void open_standard_streams() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      if (fd == STDOUT_FILENO) stdout_closed = true;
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
