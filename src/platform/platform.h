// The program's only window on the operating system: the console, the key
// test, the speaker, the tick clock, zero-filled memory, the data file and the
// end of the process. Everything above this layer is plain, portable C++.
//
// There is one platform per process, reached through plat(). The program
// starts with the native one (default_platform()); tests install a scripted
// stand-in with setplat() to type input, capture the screen, fix the clock
// and record tones.
#ifndef MCSPECTRA_PLATFORM_PLATFORM_H_
#define MCSPECTRA_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>

// An open data file, owned by the platform that opened it.
struct pfile;

class Platform {
 public:
  virtual ~Platform() = default;

  // Console. write() puts text on the screen as it stands.
  virtual void write(const char* text, size_t len) = 0;
  // Reads one typed line without its line break. Returns false at end of
  // input (nothing more can ever be typed). A line longer than
  // kMaxTypedLine is read to its end but comes back cut to kMaxTypedLine +
  // 1 bytes, so that it never needs more memory than that.
  virtual bool readline(std::string* line) = 0;
  // Waits for a key. On a terminal the key is taken, with anything typed
  // ahead of it, and a line break ends the output so that what the shell
  // shows next starts on a line of its own; from a pipe or file it returns
  // once input is pending (left unread), or at once when none can come.
  virtual void waitkey() = 0;
  // Drops what has been typed and not yet taken, on a terminal (what the
  // terminal holds as well as what was read ahead); from a pipe or a file
  // it drops nothing. Called before the text that asks for a key is
  // shown, so that a key pressed once the text is up always ends the
  // wait. A waitkey() with no discardtyped() since the last line or key
  // taken drops typed-ahead input itself, as it starts.
  virtual void discardtyped() = 0;
  // Clears the whole screen and homes the cursor.
  virtual void clearscreen() = 0;

  // Diagnostics: text on standard error as it stands, and whether standard
  // error is a terminal (where a line can be updated in place).
  virtual void errwrite(const char* text, size_t len) = 0;
  virtual bool errterminal() = 0;
  // The width in columns of the terminal on standard error, asked anew at
  // each call (so a resized window counts at once); 0 when standard error
  // is no terminal or its width is unknown.
  virtual int errcolumns() = 0;
  // Whether the terminal takes no escape sequences (TERM unset, empty or
  // "dumb"; on Windows a console without virtual-terminal processing).
  virtual bool errdumb() = 0;
  // The line on standard error that is being updated in place (a progress
  // line) now takes `columns` columns, 0 when none is shown. A signal that
  // ends or stops the process erases it first (by blanks when dumb), so
  // that what the shell shows next does not start over half a line.
  virtual void errinplace(size_t columns, bool dumb) = 0;

  // Speaker: sounds hz for ms milliseconds, then falls silent.
  virtual void tone(int hz, int ms) = 0;
  // Waits ms milliseconds.
  virtual void delay(int ms) = 0;

  // Tick count since local midnight at the PC timer rate: 0 to 1573039 over
  // a day (1573040 ticks in 86400 s, about 18.2 a second). It seeds.
  virtual int32_t ticks() = 0;
  // Ticks of a monotonic clock at the same rate, counted round a day in the
  // same way, for timing: changes of the time of day do not move it.
  virtual int32_t monoticks() = 0;
  // Seconds of a monotonic clock from an unspecified start, for timing
  // that may run longer than a day: it neither wraps nor follows changes
  // of the time of day.
  virtual double monoseconds() = 0;
  // 32 bits that differ between processes started at the same moment:
  // the system's random source mixed with the clock and the process id.
  // For a seed that need not be kept secret.
  virtual uint32_t entropy() = 0;
  // The processors this process may run on (its affinity), at least 1.
  virtual int cpus() = 0;

  // Zero-filled block of count * size bytes; null when it cannot be had,
  // and also for a request of zero bytes.
  virtual void* zalloc(size_t count, size_t size) = 0;
  virtual void release(void* block) = 0;

  // The data file as raw bytes: no text conversion happens here.
  // fileopen() returns null when the file cannot be opened for reading;
  // after a failed fileopen(), stdinopen() or fileread(), filereason()
  // says why in the system's words ("Permission denied").
  virtual pfile* fileopen(const char* name) = 0;
  // Reads up to len bytes into buf; returns the count, 0 at the end of the
  // file, -1 when the file cannot be read (a folder, a device error).
  virtual long fileread(pfile* f, unsigned char* buf, long len) = 0;
  // Standard input as a data file, read as fileread() asks (so that a
  // reader can refuse it at its first wrong byte) and kept aside as it is
  // read, on disk where a temporary file can be made, so that
  // filerewind() can read it again from the start. fileread() fails once
  // more than kMaxStdinFile bytes would have been taken (filereason():
  // "standard input holds more than 256 MiB"), as it does when standard
  // input cannot be read. Null only when no stream can be set up.
  virtual pfile* stdinopen() = 0;
  // Back to the first byte; false if that is impossible.
  virtual bool filerewind(pfile* f) = 0;
  virtual void fileclose(pfile* f) = 0;
  virtual std::string filereason() = 0;

  // Writes a whole file (a report): the len bytes go to a new file beside
  // `name` (a short name of its own in name's folder, so that any name
  // the system allows can be replaced), which then takes name's place in
  // one step, so that name holds its old content or all of the new, never
  // a part. A name that is a link is followed, so that the link stays a
  // link, but only as far as the system's rules for links in shared
  // folders allow: a link in a world-writable sticky folder (such as
  // /tmp) that belongs neither to the folder's owner nor to this process
  // is refused. Returns false when it cannot be done, leaving name as it
  // was and nothing beside it, and filereason() says why.
  virtual bool filereplace(const char* name, const char* data, size_t len) = 0;
  // Whether the two names reach one existing file, links followed and
  // however spelt (a folder's "..", a hard link): the same device and
  // file number (on Windows the same volume and file index). False when
  // either cannot be reached.
  virtual bool samefile(const char* a, const char* b) = 0;

  // Ends the process with the given exit status.
  [[noreturn]] virtual void quit(int status) = 0;
};

// The longest typed line taken as it is: far longer than any count.
constexpr size_t kMaxTypedLine = 4096;

// Typed input not yet taken, for the native sides: bytes are added as the
// system delivers them, and whole lines are taken. Each byte is looked at
// once, and no more than a line's worth is ever kept.
struct typedinput {
  std::string pending;
  size_t scanned = 0;     // pending[0, scanned) holds no line break
  bool overlong = false;  // the rest of a too long line is being dropped
  std::string longline;   // that line's first kMaxTypedLine + 1 bytes
  bool at_end = false;    // nothing more can come
  // The next line without its line break (nor a carriage return before
  // it), or at the end of input what is left. Returns 1 with a line, 0 when
  // more input is needed first, -1 when there is none and never will be.
  int takeline(std::string* line);
  // Drops what has been typed and not taken.
  void discard();
  // The next line into *line, calling fill() for more input until there is
  // one; false when there is none and never will be.
  template <class Fill>
  bool readline(std::string* line, Fill fill) {
    line->clear();
    for (;;) {
      int got = takeline(line);
      if (got != 0) return got > 0;
      fill();
    }
  }
};

// The most a data file on standard input may hold: a bound on the disk
// (or memory) it may take, far above any table the program takes.
constexpr size_t kMaxStdinFile = 256u << 20;

// Ticks in one day: the count rolls over to 0 here.
constexpr int32_t kTicksPerDay = 1573040;

// The tick count at a time of day given in microseconds since midnight;
// a time past the day's end (a leap second) gives the day's last tick.
int32_t daytick(int64_t us);

// A bijective scramble of 64 bits in which every input bit moves about
// half the output bits (the finalizer of SplitMix64), for the native
// sides' entropy().
uint64_t mixbits(uint64_t x);

// A zero-filled block from the C heap for the native sides' zalloc(): null
// when it cannot be had, and for a request of zero bytes.
void* zeroblock(size_t count, size_t size);

// The platform of this system (POSIX or Windows), created on first use.
Platform* default_platform();

// The same system's platform for a library inside another program's
// process (the engine in the R and Python packages, src/engine), created
// on first use: its clocks, memory, processors, entropy and files, but
// nothing the program takes for its own process: no signal handlers, no
// change to the standard streams or to the heap. (On Windows it is
// default_platform(), whose console handler only erases a progress line.)
Platform* hosted_platform();

// The platform in use, and the call that replaces it (tests, the engine),
// which returns the one it replaces (null when none was in use yet: the
// next plat() then makes the default one).
Platform* plat();
Platform* setplat(Platform* p);

// Whether long double arithmetic keeps its 64 significant bits here, as
// the statistics require (the x87 precision control can cut it to 53).
bool extended_precision();

// Sets the x87 precision control to 64 bits, in case a runtime lowered it.
// Done before main() in every program that has this layer, and again when
// the native platform is made.
void ensure_extended_precision();

// A shared library loaded when a run first needs it (htslib, for variant
// calls), so that runs without it start as small as before: its handle,
// or null with *why set (the loader's reason). The symbol named in it, or
// null. POSIX builds only: the Windows build reads no variant calls.
void* loadlibrary(const char* name, std::string* why);
void* librarysymbol(void* library, const char* name);

// Ends the process through the platform in use.
[[noreturn]] void endprocess(int status);

// Formatted output to the screen, printf conventions.
void con_printf(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The same on standard error.
void err_printf(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#endif  // MCSPECTRA_PLATFORM_PLATFORM_H_
