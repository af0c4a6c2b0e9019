/*
 * Answers platform calls from strings, lists and maps that a test fills in, and records what the
 * program does in others it can inspect. Opening a file or standard input gives a pfile that reads
 * straight from those bytes and carries the read fault set for its name, if any. Blocks and open
 * files are tracked until given back, so the destructor can free what is left.
 */
#include "platform/scripted.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// bytes and fault point into the platform's own members, so a pfile must not outlive it; map
// entries stay put when others are added.
struct pfile {
  const std::string* bytes;
  size_t pos;
  bool broken;
  const ScriptedPlatform::ReadFault* fault;  // or null
  int rewinds;
};

void ScriptedPlatform::write(const char* text, size_t len) {
  screen.append(text, len);
}

bool ScriptedPlatform::readline(std::string* line) {
  if (inpos >= input.size()) return false;
  size_t nl = input.find('\n', inpos);
  size_t end = nl == std::string::npos ? input.size() : nl;
  size_t len = end - inpos;
  // One byte past the limit is kept, so the length still shows the line was too long; inpos skips
  // the rest.
  if (len > kMaxTypedLine) len = kMaxTypedLine + 1;  // as the native sides
  line->assign(input, inpos, len);
  inpos = nl == std::string::npos ? input.size() : nl + 1;
  return true;
}

void ScriptedPlatform::waitkey() { ++keywaits; }

void ScriptedPlatform::discardtyped() { discard_at.push_back(screen.size()); }

void ScriptedPlatform::clearscreen() {
  ++clears;
  clear_at.push_back(screen.size());
}

void ScriptedPlatform::errwrite(const char* text, size_t len) {
  errors.append(text, len);
}

bool ScriptedPlatform::errterminal() { return errtty; }

pfile* ScriptedPlatform::stdinopen() {
  if (stdinbroken) return nullptr;
  ++openfiles;
  auto fault = readfaults.find("-");
  pfile* f = new pfile{&stdindata, 0, false,
                       fault == readfaults.end() ? nullptr : &fault->second, 0};
  open_.insert(f);
  return f;
}

void ScriptedPlatform::tone(int hz, int ms) { sounds.push_back({hz, ms}); }

void ScriptedPlatform::delay(int ms) { sounds.push_back({0, ms}); }

int32_t ScriptedPlatform::ticks() {
  if (clock.empty()) return 0;
  if (clockpos < clock.size()) return clock[clockpos++];
  return clock.back();
}

void* ScriptedPlatform::zalloc(size_t count, size_t size) {
  // Counted before the tests, so failed and zero-size calls use up a number too.
  ++allocs;
  if (fail_allocs.count(allocs) || count == 0 || size == 0) return nullptr;
  void* p = std::calloc(count, size);
  if (p != nullptr) live.insert(p);
  return p;
}

void ScriptedPlatform::release(void* block) {
  if (block == nullptr) return;
  ++releases;
  live.erase(block);
  std::free(block);
}

int32_t ScriptedPlatform::monoticks() {
  // The fallback takes its reading from clock, so it and ticks() advance the same list.
  if (monoclock.empty()) return ticks();
  if (monopos < monoclock.size()) return monoclock[monopos++];
  return monoclock.back();
}

double ScriptedPlatform::monoseconds() {
  if (monosecs.empty()) return monoticks() * (86400.0 / kTicksPerDay);
  if (monosecpos < monosecs.size()) return monosecs[monosecpos++];
  return monosecs.back();
}

pfile* ScriptedPlatform::fileopen(const char* name) {
  // Looked up first, so a fault wins over a file of that name; a name in neither map fails and
  // leaves reason as it was.
  auto failure = openfaults.find(name);
  if (failure != openfaults.end()) {
    reason = failure->second;
    return nullptr;
  }
  auto it = files.find(name);
  if (it == files.end()) return nullptr;
  ++openfiles;
  auto fault = readfaults.find(name);
  pfile* f = new pfile{&it->second, 0, unreadable.count(name) > 0,
                       fault == readfaults.end() ? nullptr : &fault->second, 0};
  open_.insert(f);
  return f;
}

long ScriptedPlatform::fileread(pfile* f, unsigned char* buf, long len) {
  if (f->broken) return -1;
  bool faulty = f->fault != nullptr && f->rewinds >= f->fault->reading;
  if (faulty && f->pos >= f->fault->at) {
    reason = f->fault->why;
    return -1;
  }
  size_t left = f->bytes->size() - f->pos;
  // Stops short at the fault: with at 10 in 20 bytes, reads of 8 give 8, then 2, then -1. The
  // difference cannot wrap, as a pos at or past the fault has already returned.
  if (faulty && f->fault->at - f->pos < left) left = f->fault->at - f->pos;
  size_t n = left < static_cast<size_t>(len) ? left : static_cast<size_t>(len);
  std::memcpy(buf, f->bytes->data() + f->pos, n);
  f->pos += n;
  return static_cast<long>(n);
}

bool ScriptedPlatform::filerewind(pfile* f) {
  f->pos = 0;
  ++f->rewinds;
  return true;
}

void ScriptedPlatform::fileclose(pfile* f) {
  --openfiles;
  open_.erase(f);
  delete f;
}

bool ScriptedPlatform::filereplace(const char* name, const char* data,
                                   size_t len) {
  if (unwritable.count(name)) {
    reason = "Permission denied";
    return false;
  }
  files[name].assign(data, len);
  ++replaces;
  return true;
}

// Each name is looked up in sameas once, not along a chain, and a name absent from files is not
// the same even as itself.
bool ScriptedPlatform::samefile(const char* a, const char* b) {
  auto file = [this](const char* name) {
    auto it = sameas.find(name);
    return it == sameas.end() ? std::string(name) : it->second;
  };
  std::string fa = file(a), fb = file(b);
  return fa == fb && files.count(fa) > 0;
}

ScriptedPlatform::~ScriptedPlatform() {
  for (pfile* f : open_) delete f;
  for (void* p : live) std::free(p);
}

void ScriptedPlatform::quit(int status) {
  std::fwrite(screen.data(), 1, screen.size(), stderr);
  std::fflush(stderr);
  // Runs no destructors or atexit handlers.
  std::_Exit(status);
}
