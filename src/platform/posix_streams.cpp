// The POSIX side's standard streams: complete writes, the buffer of
// standard output, and typed input.
//
// Every byte written reaches its descriptor or the run ends with a message:
// writes are retried after a signal, waited out when the descriptor is
// non-blocking and full, and continued after a partial write. Standard
// output that fails for good ends the run with status 74. Reads of typed
// input wait when standard input is non-blocking and has nothing yet; a
// closed or failing standard input counts as its end. A standard stream
// closed at the start is given /dev/null.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/posix_internal.h"

namespace posix {

namespace {

// Writes text to standard output, or ends the run with the write error.
void conemit(console* c, const char* text, size_t len) {
  if (c->outclosed) errno = EBADF;
  if (c->outclosed || !writeall(STDOUT_FILENO, text, len)) {
    const char* why = std::strerror(errno);
    static const char kWhat[] = "mcspectra: write error: ";
    writeall(STDERR_FILENO, kWhat, sizeof kWhat - 1);
    writeall(STDERR_FILENO, why, std::strlen(why));
    writeall(STDERR_FILENO, "\n", 1);
    tty_restore();
    std::_Exit(74);
  }
}

// Reads what standard input has into the typed input, waiting when it is
// non-blocking and has nothing yet. A closed or failing standard input
// counts as its end.
void fill(console* c) {
  char buf[4096];
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
    if (got > 0) {
      c->typed.pending.append(buf, static_cast<size_t>(got));
      return;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitfor(STDIN_FILENO, POLLIN);
      continue;
    }
    c->typed.at_end = true;
    return;
  }
}

}  // namespace

void waitfor(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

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

// A standard stream that was closed is given /dev/null, so that no file
// the program opens later takes its place (the data file read as typed
// input, say). A closed standard output is remembered: what is written to
// it is lost, a write error like that of a full disk.
bool open_standard_streams() {
  bool stdout_closed = false;
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      if (fd == STDOUT_FILENO) stdout_closed = true;
      int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (got >= 0 && got != fd) close(got);
    }
  }
  return stdout_closed;
}

// Standard output is kept in a buffer and written out whenever the
// program is about to wait or end, when the buffer is full, and after
// every text on a terminal.
// When the buffer cannot grow (memory has run out), what it holds and
// the text go out at once: the message that says so must get through.
void conwrite(console* c, const char* text, size_t len) {
  try {
    c->out.append(text, len);
  } catch (const std::bad_alloc&) {
    conflush(c);
    conemit(c, text, len);
    return;
  }
  if (c->outtty || c->out.size() >= 8192) conflush(c);
}

// Writes out the buffer. A descriptor that fails for good (a full disk,
// a broken pipe whose signal is ignored, an I/O error, a standard output
// closed from the start) ends the run: the text cannot reach the user,
// and a script must not take the run for a success.
void conflush(console* c) {
  if (c->out.empty()) return;
  std::string text;
  text.swap(c->out);
  conemit(c, text.data(), text.size());
}

void errwrite(console* c, const char* text, size_t len) {
  conflush(c);                         // what came before stays before
  writeall(STDERR_FILENO, text, len);  // nowhere to report a failure
}

bool conreadline(console* c, std::string* line) {
  conflush(c);
  c->discarded = false;
  return c->typed.readline(line, [c] { fill(c); });
}

}  // namespace posix
