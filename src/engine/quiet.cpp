/*
 * Swaps in, for the life of a scope object, a platform that drops output, reports no input and
 * forwards the clocks, memory, processors and files to the hosted one. Code that reaches its
 * platform through the global setting needs no change to run quietly. A request to end the process
 * becomes a thrown quitasked, which whoever opened the scope has to catch.
 */
#include "engine/quiet.h"

#include <string>

namespace {

class QuietPlatform : public Platform {
 public:
  explicit QuietPlatform(Platform* under) : p(under) {}

  void write(const char*, size_t) override {}
  bool readline(std::string* line) override {
    line->clear();
    return false;
  }
  void waitkey() override {}
  void discardtyped() override {}
  void clearscreen() override {}
  void errwrite(const char*, size_t) override {}
  bool errterminal() override { return false; }
  int errcolumns() override { return 0; }
  bool errdumb() override { return true; }
  void errinplace(size_t, bool) override {}
  void tone(int, int) override {}
  void delay(int) override {}

  int32_t ticks() override { return p->ticks(); }
  int32_t monoticks() override { return p->monoticks(); }
  double monoseconds() override { return p->monoseconds(); }
  uint32_t entropy() override { return p->entropy(); }
  int cpus() override { return p->cpus(); }
  void* zalloc(size_t count, size_t size) override {
    return p->zalloc(count, size);
  }
  void release(void* block) override { p->release(block); }
  pfile* fileopen(const char* name) override { return p->fileopen(name); }
  long fileread(pfile* f, unsigned char* buf, long len) override {
    return p->fileread(f, buf, len);
  }
  // The host's standard input is its own.
  pfile* stdinopen() override { return nullptr; }
  bool filerewind(pfile* f) override { return p->filerewind(f); }
  void fileclose(pfile* f) override { p->fileclose(f); }
  std::string filereason() override { return p->filereason(); }
  bool filereplace(const char* name, const char* data, size_t len) override {
    return p->filereplace(name, data, len);
  }
  bool samefile(const char* a, const char* b) override {
    return p->samefile(a, b);
  }
  // Nothing in the engine's path ends the process (matrices throw, the
  // generator is always seeded); should something try, the host's
  // process is not this library's to end: the run stops here instead.
  [[noreturn]] void quit(int status) override { throw quitasked{status}; }

 private:
  // Borrowed: this class does not delete it, and it must outlive the object.
  Platform* p;
};

}  // namespace

quietscope::quietscope()
    : before_(nullptr), quiet_(new QuietPlatform(hosted_platform())) {
  before_ = setplat(quiet_);
}

// The earlier platform goes back before the quiet one is deleted, so the global setting is not
// left on a freed object. Nested scopes must end in the reverse order of their start.
quietscope::~quietscope() {
  setplat(before_);
  delete quiet_;
}
