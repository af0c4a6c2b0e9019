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

// The program MCSPECTRA_BIN in dir with the arguments, the typed text on a
// pipe (or standard input closed), killed after timeout seconds.
Outcome runprogram(const std::string& dir, const std::vector<std::string>& args,
                   const std::string& typed, double timeout = 60,
                   StdinKind kind = STDIN_TEXT);

#endif  // MCSPECTRA_TESTS_PROGRAM_H_
