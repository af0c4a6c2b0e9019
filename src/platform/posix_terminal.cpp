// The POSIX side's terminal: single-key mode for the key wait, and the
// signals that must restore it.
//
// The terminal is put in single-key mode only for the key wait, and every
// signal that ends the process restores it first (and removes the
// temporary file of a whole-file replace under way, and erases a progress
// line shown on standard error); Ctrl-Z hands the shell a sane terminal
// and takes single-key mode back on continuing.
// What was typed ahead of a key wait is never taken for the key. The
// width and the dumbness of the terminal are asked anew at each call.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix_internal.h"

namespace posix {

sigset_t handled;
char pending_temp[32];
int pending_dir = -1;
volatile sig_atomic_t pending_set = 0;

namespace {

// The signals whose default is to end the process, and which can be
// caught: at each of them the terminal is restored before the process ends
// by the same signal. SIGKILL cannot be caught; SIGSTOP cannot either, and
// SIGTSTP (Ctrl-Z) only stops.
const int kEnding[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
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

// Terminal settings saved while a key wait has the terminal in
// single-key mode; restored on every way out, signals included.
struct termios saved_tty;
volatile sig_atomic_t tty_raw = 0;

// The progress line on standard error, as errinplace() last told: its
// width (0: none) and whether it is erased by blanks.
volatile sig_atomic_t inplace_cols = 0;
volatile sig_atomic_t inplace_dumb = 0;

// Erases the progress line, with nothing but write() (a signal handler's
// only way to the screen): a carriage return and the end-of-line clear,
// or on a dumb terminal blanks over it.
void erase_inplace() {
  long cols = inplace_cols;
  if (cols <= 0) return;
  if (!inplace_dumb) {
    static const char kErase[] = "\r\x1b[K";
    (void)!::write(STDERR_FILENO, kErase, sizeof kErase - 1);
    return;
  }
  static const char kBlanks[] = "                                ";
  (void)!::write(STDERR_FILENO, "\r", 1);
  for (long left = cols; left > 0;) {
    long n = left < 32 ? left : 32;
    if (::write(STDERR_FILENO, kBlanks, static_cast<size_t>(n)) != n) break;
    left -= n;
  }
  (void)!::write(STDERR_FILENO, "\r", 1);
}

void on_ending_signal(int sig) {
  erase_inplace();
  if (tty_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
    tty_raw = 0;
  }
  if (pending_set) unlinkat(pending_dir, pending_temp, 0);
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
  erase_inplace();  // the next update shows it again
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

}  // namespace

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

// The signals this process handles are those above and the real-time
// ones, not those it was started with ignored, and SIGTSTP.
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

void errinplace(size_t columns, bool dumb) {
  const size_t kMost = 1 << 20;  // wider than any terminal
  inplace_dumb = dumb ? 1 : 0;
  inplace_cols = static_cast<sig_atomic_t>(columns < kMost ? columns : kMost);
}

bool dumbterminal() {
  const char* term = std::getenv("TERM");
  return term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0;
}

int errcolumns() {
  struct winsize ws;
  if (!isatty(STDERR_FILENO) || ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) != 0)
    return 0;
  return ws.ws_col;
}

void keywait(console* c) {
  conflush(c);
  if (!isatty(STDIN_FILENO)) {
    if (!c->typed.pending.empty() || c->typed.at_end) return;
    waitfor(STDIN_FILENO, POLLIN);
    return;
  }
  // A terminal: what was typed before the wait is not the key. It is
  // dropped before the text that asks for the key, by keydiscard();
  // dropped here, once the text is up, a key pressed at once could be
  // lost with it, so here only when the caller did not.
  bool drop = !c->discarded;
  c->discarded = false;
  if (drop) c->typed.discard();
  bool raw = tty_single_key();
  if (drop) tcflush(STDIN_FILENO, TCIFLUSH);
  waitfor(STDIN_FILENO, POLLIN);
  char key[64];  // one key can send several bytes
  while (::read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
  if (raw) tty_restore();
  conwrite(c, "\n", 1);
  conflush(c);
}

void keydiscard(console* c) {
  conflush(c);
  if (!isatty(STDIN_FILENO)) return;
  c->typed.discard();
  tcflush(STDIN_FILENO, TCIFLUSH);
  c->discarded = true;
}

void clearscreen(console* c) {
  if (c->outtty && !dumbterminal()) {
    static const char kClear[] = "\x1b[2J\x1b[H";
    conwrite(c, kClear, sizeof kClear - 1);
  }
  conflush(c);
}

}  // namespace posix
