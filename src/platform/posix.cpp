// The POSIX side of the platform: a terminal or pipes for the console, the
// terminal bell for the speaker, the local time of day for the tick clock.
//
// This file is the Platform itself and its making; each of its calls is
// one of the POSIX side's parts (posix_internal.h lists them): the
// terminal and its signals, the standard streams, the files, the clocks.
// Every byte written reaches its descriptor or the run ends with a
// message (status 74); the terminal is in single-key mode only for the key
// wait, and every signal that ends the process restores it first.
#include <dlfcn.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/posix_internal.h"

namespace {

class PosixPlatform : public Platform {
 public:
  explicit PosixPlatform(bool stdout_closed) {
    con_.outtty = isatty(STDOUT_FILENO) != 0;
    con_.outclosed = stdout_closed;
  }

  void write(const char* text, size_t len) override {
    posix::conwrite(&con_, text, len);
  }
  void errwrite(const char* text, size_t len) override {
    posix::errwrite(&con_, text, len);
  }
  bool errterminal() override { return isatty(STDERR_FILENO) != 0; }
  int errcolumns() override { return posix::errcolumns(); }
  bool errdumb() override { return posix::dumbterminal(); }
  void errinplace(size_t columns, bool dumb) override {
    posix::errinplace(columns, dumb);
  }

  bool readline(std::string* line) override {
    return posix::conreadline(&con_, line);
  }
  void waitkey() override { posix::keywait(&con_); }
  void discardtyped() override { posix::keydiscard(&con_); }
  void clearscreen() override { posix::clearscreen(&con_); }

  // No speaker here: the terminal bell stands for the tone, rung on the
  // terminal the user sits at, and the tone's time is waited out.
  void tone(int hz, int ms) override {
    (void)hz;
    if (con_.outtty) {
      posix::conwrite(&con_, "\a", 1);
    } else if (isatty(STDERR_FILENO)) {
      posix::errwrite(&con_, "\a", 1);
    }
    posix::conflush(&con_);
    posix::sleep_ms(ms);
  }

  void delay(int ms) override {
    posix::conflush(&con_);
    posix::sleep_ms(ms);
  }

  int32_t ticks() override { return posix::ticks(); }
  int32_t monoticks() override { return posix::monoticks(); }
  double monoseconds() override { return posix::monoseconds(); }
  uint32_t entropy() override { return posix::entropy(); }
  int cpus() override { return posix::cpus(); }

  void* zalloc(size_t count, size_t size) override {
    return zeroblock(count, size);
  }
  void release(void* block) override { std::free(block); }

  pfile* fileopen(const char* name) override {
    return posix::fileopen(name, &reason_);
  }
  pfile* stdinopen() override { return posix::stdinopen(); }
  long fileread(pfile* f, unsigned char* buf, long len) override {
    return posix::fileread(f, buf, len, &reason_);
  }
  bool filerewind(pfile* f) override { return posix::filerewind(f, &reason_); }
  void fileclose(pfile* f) override { posix::fileclose(f); }
  std::string filereason() override { return reason_; }
  bool filereplace(const char* name, const char* data, size_t len) override {
    return posix::filereplace(name, data, len, &reason_);
  }
  bool samefile(const char* a, const char* b) override {
    return posix::samefile(a, b);
  }

  [[noreturn]] void quit(int status) override {
    posix::conflush(&con_);
    posix::tty_restore();
    std::exit(status);
  }

 private:
  posix::console con_;
  std::string reason_;  // why the last file call failed
};

}  // namespace

// Every thread allocates from one heap: the exact p value's workers
// allocate as they count, and memory that a thread's own heap (the C
// library's arenas, one a thread) holds after their work would not serve
// the next allocations of the calling thread, so the process would hold
// more than the work's memory limit allows. (The workers allocate seldom:
// one heap costs them nothing to speak of.)
static void share_one_heap() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 1);
#endif
}

// The streams are made safe before anything can be written, and the
// handlers are in place before the terminal can change.
Platform* default_platform() {
  static PosixPlatform* p = nullptr;
  if (p == nullptr) {
    ensure_extended_precision();
    share_one_heap();
    bool stdout_closed = posix::open_standard_streams();
    posix::install_handlers();
    p = new PosixPlatform(stdout_closed);
  }
  return p;
}

Platform* hosted_platform() {
  static PosixPlatform* p = nullptr;
  if (p == nullptr) p = new PosixPlatform(false);
  return p;
}

void* loadlibrary(const char* name, std::string* why) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    *why = reason != nullptr ? reason : "not found";
  }
  return library;
}

void* librarysymbol(void* library, const char* name) {
  return dlsym(library, name);
}
