// The POSIX side's files: the data file, standard input as a data file,
// and the whole-file replace.
//
// Only a regular file is opened as a data file. Standard input is read as
// the reader asks and each byte copied to a spill file (a temporary file
// with no name), or to memory when none can be made, so that a rewind
// reads it again; it may hold kMaxStdinFile bytes at most. A replace
// finds its target as the system's rules for links allow, writes a
// temporary file in the target's folder, brings it to disk and renames it
// over the target, and leaves nothing behind when it fails or is ended by
// a signal. Each failure says why in the system's words.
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
    *reason =
        std::string("cannot keep standard input: ") + std::strerror(errno);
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
    return failed(
        S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file",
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

namespace {

// The folder part of a path and its last name: "a/b/c" is "a/b" and "c",
// "/c" is "/" and "c", "c" is "." and "c"; a path ending in "/" has no
// last name (base empty).
void splitpath(const std::string& path, std::string* dir, std::string* base) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *base = path;
    return;
  }
  *dir = slash == 0 ? "/" : path.substr(0, slash);
  *base = path.substr(slash + 1);
}

// Whether the system's rules for links in shared folders
// (fs.protected_symlinks) let this process follow a link owned by `owner`
// in the folder `folder`: not in a world-writable sticky folder unless
// the link is the folder owner's or this process's own. Applied whatever
// the system's setting, since the program follows the last link itself.
bool mayfollow(const struct stat& folder, uid_t owner) {
  bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || owner == folder.st_uid || owner == geteuid();
}

// The most links followed from the name given, as the system allows.
constexpr int kMaxLinks = 40;

// The name the page takes the place of: the folder that holds it, open
// in *dirfd, and its last name in *base. The folders on the way are
// reached by the system, as any open reaches them; a last name that is a
// link is followed here, link by link from the folder that holds it, so
// that a link stays a link, and only where mayfollow() allows. Each of
// the names is looked at once and the page goes to the folder so opened,
// so that no name changed in between can send it elsewhere. False with
// *reason set when there is no such name to write.
bool finalname(const char* given, int* dirfd, std::string* base,
               std::string* reason) {
  std::string path = given, folder;
  int at = AT_FDCWD;
  for (int links = 0;; links++) {
    splitpath(path, &folder, base);
    int fd = openat(at, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = errno;
    if (at != AT_FDCWD) close(at);
    if (fd < 0) {
      *reason = std::strerror(err);
      return false;
    }
    at = fd;
    if (base->empty() || *base == "." || *base == "..") {
      close(fd);
      *reason = std::strerror(EISDIR);
      return false;
    }
    struct stat st;
    if (fstatat(fd, base->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) break;  // a new file
      *reason = std::strerror(errno);
      close(fd);
      return false;
    }
    if (S_ISREG(st.st_mode)) break;
    // A device, a folder, a pipe is refused rather than replaced.
    const char* why = nullptr;
    struct stat holder;
    if (!S_ISLNK(st.st_mode)) {
      why = "not a regular file";
    } else if (fstat(fd, &holder) != 0) {
      why = std::strerror(errno);
    } else if (!mayfollow(holder, st.st_uid)) {
      why =
          "it is another user's link in a world-writable sticky folder, "
          "which the system's rules for links do not follow (name the "
          "file itself)";
    } else if (links == kMaxLinks) {
      why = std::strerror(ELOOP);
    }
    if (why != nullptr) {
      *reason = why;
      close(fd);
      return false;
    }
    char target[PATH_MAX];
    ssize_t n = readlinkat(fd, base->c_str(), target, sizeof target);
    if (n < 0 || static_cast<size_t>(n) >= sizeof target) {
      *reason = std::strerror(n < 0 ? errno : ENAMETOOLONG);
      close(fd);
      return false;
    }
    path.assign(target, static_cast<size_t>(n));
    if (path.empty()) {
      *reason = std::strerror(ENOENT);
      close(fd);
      return false;
    }
  }
  *dirfd = at;
  return true;
}

// A temporary file in the folder dirfd, made new (never one that is
// there), named ".mcs" and eight random letters or digits: short, so
// that any name the folder allows can be replaced. The name goes to
// pending_temp, recorded with the ending signals blocked so that none can
// come between its making and its record. -1 with errno set when none
// can be made.
int maketemp(int dirfd) {
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static uint64_t made = 0;
  for (int tries = 0; tries < 100; tries++) {
    uint64_t bits = mixbits(entropy() ^ (++made << 32));
    char name[sizeof pending_temp] = ".mcs";
    for (int i = 0; i < 8; i++) {
      name[4 + i] = kDigits[bits % 36];
      bits /= 36;
    }
    name[12] = '\0';
    sigset_t old;
    sigprocmask(SIG_BLOCK, &handled, &old);
    int fd = openat(dirfd, name,
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    int err = errno;
    if (fd >= 0) {
      std::memcpy(pending_temp, name, sizeof name);
      pending_dir = dirfd;
      pending_set = 1;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd >= 0 || err != EEXIST) {
      errno = err;
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

// The bytes go to a temporary file in the final name's folder (the new
// file gets the mode a new file gets, 0666 less the umask), reach the
// disk, and are renamed to the final name: renameat() replaces in one
// step, and the name itself, never what a link there points to.
bool filereplace(const char* given, const char* data, size_t len,
                 std::string* reason) {
  int dirfd = -1;
  std::string base;
  if (!finalname(given, &dirfd, &base, reason)) return false;
  int fd = maketemp(dirfd);
  if (fd < 0) {
    *reason = std::strerror(errno);
    close(dirfd);
    return false;
  }
  bool ok = writeall(fd, data, len) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && renameat(dirfd, pending_temp, dirfd, base.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) unlinkat(dirfd, pending_temp, 0);
  sigset_t old;
  sigprocmask(SIG_BLOCK, &handled, &old);
  pending_set = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  // The new name on disk too; a file system that cannot sync a folder
  // still has the page.
  if (ok) fsync(dirfd);
  close(dirfd);
  if (!ok) *reason = std::strerror(err);
  return ok;
}

bool samefile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace posix
