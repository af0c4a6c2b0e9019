// The platform while the engine runs for a package: the hosted one
// (platform/platform.h: no signal handlers, the host's streams and heap as
// they are) for the clocks, the memory, the processors and the files, but
// with nothing written to the console or to standard error, no terminal
// to show a progress line on, nothing typed and no end of the process (a
// package's host, R or Python, keeps it).
#ifndef MCSPECTRA_ENGINE_QUIET_H_
#define MCSPECTRA_ENGINE_QUIET_H_

#include "platform/platform.h"

// What the quiet platform's quit() throws: the status the process would
// have ended with.
struct quitasked {
  int status;
};

// Puts the quiet platform in place for its life, and the one before it
// back at its end.
class quietscope {
 public:
  quietscope();
  ~quietscope();
  quietscope(const quietscope&) = delete;
  quietscope& operator=(const quietscope&) = delete;

 private:
  Platform* before_;
  Platform* quiet_;
};

#endif  // MCSPECTRA_ENGINE_QUIET_H_
