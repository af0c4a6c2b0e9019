// The parts of the POSIX side, shared among its files and seen by no other
// part of the program (which knows only platform.h):
//
//   posix_terminal.cpp  single-key mode for the key wait, the signals that
//                       end or stop the process (each restores the terminal
//                       and erases a progress line first), the terminal's
//                       width, a dumb terminal
//   posix_streams.cpp   complete writes, waits on non-blocking streams, the
//                       buffer of standard output and its write errors
//                       (exit 74), typed input
//   posix_files.cpp     the data file, standard input as a data file with
//                       its spill file, and the whole-file replace
//   posix_clocks.cpp    the waits, the clocks, entropy, the processors
//   posix.cpp           the Platform itself, tying these together
//
// Every routine here is as the POSIX side has always behaved; they are
// apart only so that each concern can be read on its own.
#ifndef MCSPECTRA_PLATFORM_POSIX_INTERNAL_H_
#define MCSPECTRA_PLATFORM_POSIX_INTERNAL_H_

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// A data file: an open descriptor, or (fd -1) standard input, read as the
// reader asks for it. Each byte taken from standard input is copied to a
// spill file (a temporary file with no name) so that a rewind can read it
// again; only when no such file can be made are the bytes kept in memory.
struct pfile {
  int fd;
  int spill;          // the spill file, or -1: the bytes are in `bytes`
  std::string bytes;  // standard input so far, without a spill file
  uint64_t taken;     // bytes taken from standard input so far
  uint64_t pos;       // the next byte to read: below taken it is read again
  bool ended;         // standard input has ended
};

namespace posix {

// The console's state: standard output not yet written, and typed input
// read ahead and not yet taken.
struct console {
  std::string out;         // standard output not yet written
  bool outtty = false;     // standard output is a terminal
  bool outclosed = false;  // standard output was closed: every write fails
  typedinput typed;
  bool discarded = false;  // keydiscard() ran since the last taking
};

// ---- The terminal and the signals (posix_terminal.cpp)

// The ending signals this process handles, the real-time ones included,
// and SIGTSTP: blocked wherever a change must be seen whole by a handler.
extern sigset_t handled;

// The temporary file of a filereplace() under way, by its name in the
// folder open as pending_dir: an ending signal removes it, so that an
// interrupted write leaves nothing beside its target. Set and cleared
// with the handled signals blocked.
extern char pending_temp[32];
extern int pending_dir;
extern volatile sig_atomic_t pending_set;

// Catches every catchable ending signal (and SIGTSTP) not ignored from the
// start, and restores the terminal at exit. Called once.
void install_handlers();
// Single-key input on standard input (no line editing, no echo); false
// when the terminal's mode could not be had or set.
bool tty_single_key();
// Back to the mode saved by tty_single_key(), if it is in force.
void tty_restore();
// Platform::errinplace(): what an ending or stopping signal erases.
void errinplace(size_t columns, bool dumb);
// TERM unset, empty or "dumb": no escape sequences.
bool dumbterminal();
// The width of the terminal on standard error, 0 when none or unknown.
int errcolumns();
// Platform::waitkey(), discardtyped() and clearscreen() over the console.
void keywait(console* c);
void keydiscard(console* c);
void clearscreen(console* c);

// ---- Standard streams (posix_streams.cpp)

// Waits until fd is ready for what events asks.
void waitfor(int fd, short events);
// All of len bytes to fd; false with errno set when the descriptor fails
// for good.
bool writeall(int fd, const char* text, size_t len);
// Gives each closed standard stream /dev/null; true when standard output
// was one of them.
bool open_standard_streams();
// Platform::write(), errwrite() and readline() over the console. Every
// routine that waits or ends calls conflush() first; a write that fails
// for good ends the run with status 74.
void conwrite(console* c, const char* text, size_t len);
void conflush(console* c);
void errwrite(console* c, const char* text, size_t len);
bool conreadline(console* c, std::string* line);

// ---- Files (posix_files.cpp): each, on failure, says why in *reason.

pfile* fileopen(const char* name, std::string* reason);
pfile* stdinopen();
long fileread(pfile* f, unsigned char* buf, long len, std::string* reason);
bool filerewind(pfile* f, std::string* reason);
void fileclose(pfile* f);
bool filereplace(const char* name, const char* data, size_t len,
                 std::string* reason);
bool samefile(const char* a, const char* b);

// ---- Waits, clocks, entropy, processors (posix_clocks.cpp)

void sleep_ms(int ms);
int32_t ticks();
int32_t monoticks();
double monoseconds();
uint32_t entropy();
int cpus();

}  // namespace posix

#endif  // MCSPECTRA_PLATFORM_POSIX_INTERNAL_H_
