// The POSIX side's waits, clocks, entropy and processors.
//
// The tick clock reads the local time of day (CLOCK_REALTIME); the
// monotonic readings come from CLOCK_MONOTONIC and follow no change of the
// time of day. A wait is slept out whole, signals or not. The entropy
// mixes the system's random source with both clocks and the process id,
// so that two processes started at the same moment differ even with no
// random source. The processors are those of the process's affinity
// where the system tells it, else those online; at least 1.
#include <fcntl.h>
#include <sched.h>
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

#include "platform/posix_internal.h"

namespace posix {

namespace {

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

}  // namespace

void sleep_ms(int ms) {
  if (ms <= 0) return;
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int32_t ticks() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  time_t secs = now.tv_sec;
  localtime_r(&secs, &local);
  int64_t secs_of_day = static_cast<int64_t>(local.tm_hour) * 3600 +
                        local.tm_min * 60 + local.tm_sec;
  return daytick(secs_of_day * 1000000 + now.tv_nsec / 1000);
}

int32_t monoticks() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t us = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  return daytick(us % (86400LL * 1000000));
}

double monoseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// Eight bytes from the kernel's random source where it gives them (no
// wait, no file: getrandom), else from /dev/urandom, mixed with the
// time of day in nanoseconds, the monotonic clock and the process id;
// with no random source at all the clock and the process id still tell
// two processes apart.
uint32_t entropy() {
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

int cpus() {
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

}  // namespace posix
