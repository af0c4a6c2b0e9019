// Runs the built program as a user would: in a scratch folder holding a
// data file, with text piped to its standard input, and collects its screen
// text and exit status.
#ifndef MCSPECTRA_TESTS_PROGRAM_H_
#define MCSPECTRA_TESTS_PROGRAM_H_

#include <string>
#include <vector>

struct Outcome {
  int status = -1;  // exit status, or -1 when a signal ended it
  int signal = 0;   // the signal, if one did
  bool timedout = false;
  std::string out;  // standard output
  std::string err;  // standard error
};

// A fresh folder under the system's temporary folder, removed with its
// files when the object goes.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& dir() const { return dir_; }
  void put(const std::string& name, const std::string& bytes) const;
  void data(const std::string& bytes) const { put("c5ne491g.d8t", bytes); }

 private:
  std::string dir_;
};

enum StdinKind { STDIN_TEXT, STDIN_CLOSED };

// How the program's surroundings are set up, beyond the defaults (pipes
// for all three standard streams, read and written at once).
struct Surroundings {
  bool out_nonblock = false;     // standard output's pipe is non-blocking
  double read_after = 0;         // its reading starts this many seconds late
  bool in_nonblock = false;      // standard input's pipe is non-blocking
  double type_after = 0;         // the typing starts this many seconds late
  std::string out_path;          // standard output is this file instead
  std::string in_path;           // standard input is this file instead
  bool out_reader_gone = false;  // nothing reads standard output's pipe
  bool ignore_sigpipe = false;   // the program starts with SIGPIPE ignored
  long address_limit = 0;        // RLIMIT_AS in bytes, when not 0
  long stack_limit = 0;          // RLIMIT_STACK in bytes, when not 0
};

// The program MCSPECTRA_BIN in dir with the arguments, the typed text on a
// pipe (or standard input closed), killed after timeout seconds.
Outcome runprogram(const std::string& dir, const std::vector<std::string>& args,
                   const std::string& typed, double timeout = 60,
                   StdinKind kind = STDIN_TEXT,
                   const Surroundings& around = Surroundings());

// Whether this build runs under AddressSanitizer, whose shadow memory no
// small address-space limit leaves room for.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#endif  // MCSPECTRA_TESTS_PROGRAM_H_
