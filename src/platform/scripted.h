// A platform made of plain data, for tests: typed input comes from a string,
// the screen is captured, the clock reads from a list, tones and pauses are
// recorded instead of sounded, files live in memory, and any allocation can
// be made to fail. Ending the process copies the captured screen to standard
// error first, so a death test can match what was shown.
#ifndef MCSPECTRA_PLATFORM_SCRIPTED_H_
#define MCSPECTRA_PLATFORM_SCRIPTED_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

class ScriptedPlatform : public Platform {
 public:
  // One sound event: a tone of hz for ms, or (hz == 0) a pause of ms.
  struct Sound {
    int hz;
    int ms;
    bool operator==(const Sound& o) const { return hz == o.hz && ms == o.ms; }
  };

  std::string input;             // everything the user will type
  size_t inpos = 0;              // how much of it has been taken
  std::string screen;            // everything written, clears included as marks
  std::string errors;            // everything written to standard error
  bool errtty = false;           // whether standard error is a terminal
  std::string stdindata;         // standard input, read as a data file
  bool stdinbroken = false;      // reading standard input fails
  int clears = 0;                // calls of clearscreen()
  std::vector<size_t> clear_at;  // screen length at each clear
  int keywaits = 0;              // calls of waitkey()
  std::vector<size_t> discard_at;  // screen length at each discardtyped()
  int errcols = 0;                 // what errcolumns() says
  bool errdumbterm = false;        // what errdumb() says
  std::vector<double> monosecs;    // monoseconds() readings; the last repeats
  size_t monosecpos = 0;
  uint32_t entropybits = 0;  // what entropy() says
  int cpucount = 1;          // what cpus() says
  std::vector<Sound> sounds;
  std::vector<int32_t> clock;  // readings in order; the last one repeats
  size_t clockpos = 0;
  std::vector<int32_t> monoclock;  // the monotonic clock's, if set apart
  size_t monopos = 0;
  std::map<std::string, std::string> files;  // name -> bytes
  std::set<std::string> unreadable;          // opens, but reading fails
  // A system's failures with its reason: fileopen() of the name fails
  // (say "Too many open files"), or reading fails once `at` bytes of it
  // were read (say "Input/output error"), from the given reading on (0:
  // the first; 2: after two rewinds); "-" names standard input. Either
  // sets what filereason() says.
  struct ReadFault {
    size_t at;
    std::string why;
    int reading = 0;
  };
  std::map<std::string, std::string> openfaults;
  std::map<std::string, ReadFault> readfaults;
  std::set<long> fail_allocs;  // ordinal numbers (from 1) of zalloc to fail
  long allocs = 0;             // zalloc calls so far
  std::set<void*> live;        // blocks handed out and not yet released
  long releases = 0;

  void write(const char* text, size_t len) override;
  bool readline(std::string* line) override;
  void waitkey() override;
  void discardtyped() override;
  void clearscreen() override;
  void errwrite(const char* text, size_t len) override;
  bool errterminal() override;
  int errcolumns() override { return errcols; }
  bool errdumb() override { return errdumbterm; }
  // Each errinplace() call: the width told, and how much of standard
  // error and of the screen had been written by then.
  struct InPlace {
    size_t columns;
    size_t errat, screenat;
  };
  std::vector<InPlace> inplace;
  void errinplace(size_t columns, bool) override {
    inplace.push_back({columns, errors.size(), screen.size()});
  }
  pfile* stdinopen() override;
  void tone(int hz, int ms) override;
  void delay(int ms) override;
  int32_t ticks() override;
  int32_t monoticks() override;  // monoclock, or the list of ticks()
  // monosecs, or when it is empty monoticks() in seconds.
  double monoseconds() override;
  uint32_t entropy() override { return entropybits; }
  int cpus() override { return cpucount; }
  void* zalloc(size_t count, size_t size) override;
  void release(void* block) override;
  pfile* fileopen(const char* name) override;
  long fileread(pfile* f, unsigned char* buf, long len) override;
  bool filerewind(pfile* f) override;
  void fileclose(pfile* f) override;
  std::string filereason() override { return reason; }
  std::string reason;  // what filereason() says
  // filereplace() puts the bytes in files[name] at once, or, for a name
  // in unwritable, fails with "Permission denied" and changes nothing.
  bool filereplace(const char* name, const char* data, size_t len) override;
  std::set<std::string> unwritable;
  int replaces = 0;  // filereplace() calls that wrote
  // samefile(): two names of files are one file when they are the same
  // name or sameas gives them the same one (say "./t.csv" -> "t.csv").
  bool samefile(const char* a, const char* b) override;
  std::map<std::string, std::string> sameas;
  [[noreturn]] void quit(int status) override;

  int openfiles = 0;  // files opened and not closed

  ScriptedPlatform() = default;
  ScriptedPlatform(const ScriptedPlatform&) = delete;
  ScriptedPlatform& operator=(const ScriptedPlatform&) = delete;
  // A failed run leaves its storage and data file to the end of the
  // process; here they go with the platform.
  ~ScriptedPlatform() override;

 private:
  std::set<pfile*> open_;
};

#endif  // MCSPECTRA_PLATFORM_SCRIPTED_H_
