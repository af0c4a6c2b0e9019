// The POSIX side's files: the data file, standard input as a data file,
// and the whole-file replace.
//
// Only a regular file is opened as a data file. Standard input is read as
// the reader asks and each byte copied to a spill file (a temporary file
// with no name), or to memory when none can be made, so that a rewind
// reads it again; it may hold kMaxStdinFile bytes at most. A replace
// writes a temporary file beside its target, brings it to disk and renames
// it over the target, and leaves nothing behind when it fails or is ended
// by a signal. Each failure says why in the system's words.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix_internal.h"

namespace posix {

namespace {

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

pfile* failed(const char* why, std::string* reason) {
  *reason = why;
  return nullptr;
}

// Standard input as a data file: bytes read before come again from the
// spill file (or memory); past them, from standard input itself, each
// copied as it comes. Waits when standard input is non-blocking and has
// nothing yet.
long stdinread(pfile* f, unsigned char* buf, size_t len, std::string* reason) {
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
        *reason = std::strerror(got < 0 ? errno : EIO);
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
    *reason = std::strerror(errno);
    return -1;
  }
  if (got == 0) {
    f->ended = true;
    return 0;
  }
  size_t n = static_cast<size_t>(got);
  if (f->taken + n > kMaxStdinFile) {
    *reason = "standard input holds more than 256 MiB";
    return -1;
  }
  if (f->spill < 0) {
    f->bytes.append(reinterpret_cast<const char*>(buf), n);
  } else if (!writeall(f->spill, reinterpret_cast<const char*>(buf), n)) {
    *reason = std::string("cannot keep standard input: ") +
              std::strerror(errno);
    return -1;
  }
  f->taken += n;
  f->pos += n;
  return static_cast<long>(n);
}

}  // namespace

// Only a regular file is a data file: a folder cannot be read, and a
// named pipe or a device could block the program or never end.
pfile* fileopen(const char* name, std::string* reason) {
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failed(std::strerror(errno), reason);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const char* why = std::strerror(errno);
    close(fd);
    return failed(why, reason);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return failed(S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                      : "Not a regular file",
                  reason);
  }
  pfile* f = new pfile;
  f->fd = fd;
  f->spill = -1;
  return f;
}

pfile* stdinopen() {
  pfile* f = new pfile;
  f->fd = -1;
  f->spill = spillfile();
  f->taken = f->pos = 0;
  f->ended = false;
  return f;
}

long fileread(pfile* f, unsigned char* buf, long len, std::string* reason) {
  if (f->fd < 0) return stdinread(f, buf, static_cast<size_t>(len), reason);
  for (;;) {
    ssize_t got = ::read(f->fd, buf, static_cast<size_t>(len));
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) {
      *reason = std::strerror(errno);
      return -1;
    }
  }
}

bool filerewind(pfile* f, std::string* reason) {
  if (f->fd < 0) {
    f->pos = 0;
    return true;
  }
  if (lseek(f->fd, 0, SEEK_SET) == 0) return true;
  *reason = std::strerror(errno);
  return false;
}

void fileclose(pfile* f) {
  if (f->fd >= 0) close(f->fd);
  if (f->spill >= 0) close(f->spill);
  delete f;
}

// The bytes go to NAME.tmp-XXXXXX (made by mkstemp, so no other file is
// taken), reach the disk, and are renamed to NAME: rename() replaces in
// one step. The new file gets the mode a new file gets (0666 less the
// umask), not mkstemp's 0600. The temporary file's name is recorded for
// the ending signals with them blocked, so that none can come between its
// making and its record.
bool filereplace(const char* given, const char* data, size_t len,
                 std::string* reason) {
  static const char kSuffix[] = ".tmp-XXXXXX";
  // The page takes the place of a regular file only: a link to a file is
  // followed to it (so the link stays a link), and anything else that is
  // there (a device, a folder, a pipe) is refused rather than replaced.
  char real[PATH_MAX];
  const char* name = given;
  struct stat st;
  if (lstat(given, &st) == 0) {
    if (S_ISLNK(st.st_mode) && realpath(given, real) != nullptr &&
        stat(real, &st) == 0) {
      name = real;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      *reason = "not a regular file";
      return false;
    }
  }
  size_t n = std::strlen(name);
  if (n == 0 || n + sizeof kSuffix > sizeof pending_temp) {
    *reason = std::strerror(n == 0 ? ENOENT : ENAMETOOLONG);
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
    *reason = std::strerror(err);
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
  if (!ok) *reason = std::strerror(err);
  return ok;
}

}  // namespace posix
