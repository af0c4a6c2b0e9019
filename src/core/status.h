// What went wrong, and where: the one record of a failure that the layers
// below the program's entry hand up (a table that cannot be read, a usage
// error, a page that cannot be written), with the exit status it ends
// the program with. The classic failures of the prompt keep their own
// codes 1 to 12 (core/errcodes.h), which are exit statuses too.
#ifndef MCSPECTRA_CORE_STATUS_H_
#define MCSPECTRA_CORE_STATUS_H_

#include <string>
#include <utility>

// Exit statuses of batch mode's own failures (besides the classic codes).
enum : int {
  kStatusNoMemory = 1,    // an allocation failed
  kStatusCannotRead = 9,  // a file cannot be opened or read, or is too big
  kStatusUsage = 64,      // the command line does not fit (a usage error)
  kStatusData = 65,       // a file's content is at fault
  kStatusWrite = 74,      // an output cannot be written
};

struct status {
  int code = 0;                // 0: nothing went wrong; else the exit status
  std::string message;         // without the program's or the file's name
  long line = 0, column = 0;   // 1-based place in the file, 0 when none
  const char* file = nullptr;  // the file it concerns, when not the table's
  bool failed() const { return code != 0; }
};

// Sets *s to the failure and returns false, for `return failwith(...)`.
inline bool failwith(status* s, int code, std::string message, long line = 0,
                     long column = 0) {
  s->code = code;
  s->message = std::move(message);
  s->line = line;
  s->column = column;
  return false;
}

#endif  // MCSPECTRA_CORE_STATUS_H_
