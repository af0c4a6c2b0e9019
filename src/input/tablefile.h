// The file of a batch run, told apart before it is read as a table: a
// classic data file (input/datafile.h) or a labelled table
// (input/labelled.h). The file is opened once; its bytes are looked at as
// they come, so that a classic file is never held in memory whole (it is
// read again from its start by the classic reader), and a labelled table
// is kept as the bytes its reader parses.
#ifndef MCSPECTRA_INPUT_TABLEFILE_H_
#define MCSPECTRA_INPUT_TABLEFILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

struct pfile;

struct tablefile {
  pfile* f;         // open; for a classic file at its start again
  bool classic;     // every byte one a classic data file may hold
  bool bytesheld;   // bytes holds the whole file
  bool toolarge;    // a labelled table beyond kMaxTableBytes
  bool readfailed;  // opened, but a read failed (the platform says why)
  bool nul;         // a NUL byte ended a labelled table's reading
  size_t nulat;     // its offset, when bytes holds what came before it
  bool notable;     // refused as it came: no labelled table (tablescan)
  std::string why;  // then why, with its line (0: none)
  long whyline;
  std::string bytes;  // the file (for a classic one only when small)
};

// The most bytes of a classic file kept to look at the shape of its lines.
constexpr size_t kShapeBytes = 16u << 20;

// Opens name ("-": standard input) and reads it through. With labelled
// set the file is a labelled table whatever it holds. Returns 0, 11 at
// once at a NUL byte (no text of either kind holds one), or 9 when the
// file cannot be opened or read (the platform keeps the reason), is a
// labelled table too large to hold (toolarge), or, as soon as its bytes
// show it, cannot be a labelled table at all (notable, with why); the
// file is then closed. So an endless stream that is no table (`yes |
// mcspectra -f -`) is refused within its first MiB.
int16_t opentable(const char* name, bool labelled, tablefile* tf);

// Closes the file when it is still open.
void closetable(tablefile* tf);

// The longest line a labelled table may have, and the most of a file read
// before a field separator must have come: 1 MiB, room for a hundred
// thousand counts on a line, far more than any table of spectra holds.
constexpr size_t kMaxTableLine = 1u << 20;

// Whether the bytes so far can still be the start of a labelled table, as
// they come. Two things show that they cannot: a line longer than
// kMaxTableLine, and kMaxTableLine bytes without a tab, comma, semicolon
// or space (every line that holds a category holds its label and a count
// apart by one of them). Lines end at LF, CR LF or CR, and count from 1.
struct tablescan {
  bool ok = true;          // nothing so far refuses the file
  bool separated = false;  // a tab, comma, semicolon or space was met
  bool cr = false;         // the last byte was a CR
  uint64_t seen = 0;       // bytes fed
  uint64_t linelen = 0;    // bytes of the line under way
  long line = 1;           // the line under way, the one too long, or 0
  const char* why = "";    // when refused, why
  void feed(const unsigned char* p, size_t n);
};

#endif  // MCSPECTRA_INPUT_TABLEFILE_H_
