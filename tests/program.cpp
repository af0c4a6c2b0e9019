/*
 * Runs the program under test as a child process on three pipes and gathers its output, errors and
 * way of ending. One poll loop both feeds the typed text and drains the two outputs, so neither
 * side can stall the other on a full pipe. The loop ends when both outputs reach their end or the
 * deadline passes, and the child is reaped after it.
 */
#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

Scratch::Scratch() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/mcspectra.XXXXXX";
  // mkdtemp() writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = buf.data();
}

Scratch::~Scratch() {
  std::string cmd = "rm -rf '" + dir_ + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

void Scratch::put(const std::string& name, const std::string& bytes) const {
  std::ofstream f(dir_ + "/" + name, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {
double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}
}  // namespace

Outcome runprogram(const std::string& dir, const std::vector<std::string>& args,
                   const std::string& typed, double timeout, StdinKind kind,
                   const Surroundings& around) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  // The flag belongs to the open pipe end, so it survives dup2() and execv() into the program.
  if (around.out_nonblock) fcntl(out[1], F_SETFL, O_NONBLOCK);
  if (around.in_nonblock) fcntl(in[0], F_SETFL, O_NONBLOCK);
  pid_t pid = fork();
  if (pid == 0) {
    // Any setup step that exits here gives status 127, the same as a failed execv().
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!around.in_path.empty()) {
      int fd = open(around.in_path.c_str(), O_RDONLY);
      if (fd < 0) _exit(127);
      dup2(fd, 0);
      close(fd);
    } else if (kind == STDIN_CLOSED) {
      close(0);
    } else {
      dup2(in[0], 0);
    }
    if (!around.out_path.empty()) {
      int fd = open(around.out_path.c_str(), O_WRONLY);
      if (fd < 0) _exit(127);
      dup2(fd, 1);
      close(fd);
    } else {
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    // Set either way, because an ignored SIGPIPE is inherited through fork() and execv(), and the
    // parent ignores it after its first run.
    signal(SIGPIPE, around.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    if (around.address_limit > 0) {
      struct rlimit rl = {static_cast<rlim_t>(around.address_limit),
                          static_cast<rlim_t>(around.address_limit)};
      setrlimit(RLIMIT_AS, &rl);
    }
    if (around.stack_limit > 0) {
      struct rlimit rl = {static_cast<rlim_t>(around.stack_limit),
                          static_cast<rlim_t>(around.stack_limit)};
      setrlimit(RLIMIT_STACK, &rl);
    }
    // A leftover copy of in[1] in the child would keep its standard input from ever reaching end
    // of file.
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    close(err[0]), close(err[1]);
    std::vector<char*> argv;
    std::string bin = MCSPECTRA_BIN;
    argv.push_back(const_cast<char*>(bin.c_str()));
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Writing to a program that no longer reads then fails with EPIPE instead of killing the test
  // process.
  signal(SIGPIPE, SIG_IGN);
  double start = now();
  bool outopen = true, erropen = true;
  if (around.out_reader_gone || !around.out_path.empty()) {
    close(out[0]);
    outopen = false;
  }
  // Feed the typed text and collect both outputs without blocking on
  // either side.
  size_t fed = 0;
  int infd = in[1];
  // With nothing to type, closing the write end at once gives the program an immediate end of
  // input.
  if (kind == STDIN_CLOSED || typed.empty()) {
    close(infd);
    infd = -1;
  } else {
    fcntl(infd, F_SETFL, O_NONBLOCK);
  }
  Outcome o;
  double deadline = start + timeout;
  while (outopen || erropen) {
    struct pollfd p[3];
    int np = 0;
    double t = now();
    if (outopen && t >= start + around.read_after)
      p[np++] = {out[0], POLLIN, 0};
    if (erropen) p[np++] = {err[0], POLLIN, 0};
    if (infd >= 0 && t >= start + around.type_after)
      p[np++] = {infd, POLLOUT, 0};
    // Milliseconds, truncated: with 0.0004 s to go this is 0, which already counts as a timeout.
    int left = static_cast<int>((deadline - t) * 1000);
    if (left > 50 && (around.read_after > 0 || around.type_after > 0))
      left = 50;  // look again when a delay is over
    if (left <= 0) {
      o.timedout = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(p, np, left) < 0 && errno != EINTR) break;
    for (int k = 0; k < np; k++) {
      // A pipe whose writer has gone may report POLLHUP alone; the read below then returns 0 and
      // ends that stream.
      if (!(p[k].revents & (POLLIN | POLLOUT | POLLHUP | POLLERR))) continue;
      if (p[k].fd == infd) {
        ssize_t w = write(infd, typed.data() + fed, typed.size() - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        // After a real error the rest counts as fed, so the pipe is closed and no longer polled.
        if (w < 0 && errno != EAGAIN) fed = typed.size();
        if (fed == typed.size()) {
          close(infd);
          infd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = read(p[k].fd, buf, sizeof buf);
      std::string& dest = p[k].fd == out[0] ? o.out : o.err;
      if (r > 0) {
        dest.append(buf, static_cast<size_t>(r));
      } else {
        if (p[k].fd == out[0])
          outopen = false;
        else
          erropen = false;
      }
    }
  }
  if (infd >= 0) close(infd);
  // End of output only clears outopen, so out[0] still needs closing here unless it was closed
  // before the loop.
  if (outopen || !(around.out_reader_gone || !around.out_path.empty()))
    close(out[0]);
  close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // One of the two applies: a run killed at the deadline keeps status -1 and reports SIGKILL.
  if (WIFEXITED(st)) o.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) o.signal = WTERMSIG(st);
  return o;
}
