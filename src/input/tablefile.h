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
  pfile* f;           // open; for a classic file at its start again
  bool classic;       // every byte one a classic data file may hold
  bool bytesheld;     // bytes holds the whole file
  bool toolarge;      // a labelled table beyond kMaxTableBytes
  bool readfailed;    // opened, but a read failed (the platform says why)
  bool nul;           // a NUL byte ended a labelled table's reading
  size_t nulat;       // its offset, when bytes holds what came before it
  std::string bytes;  // the file (for a classic one only when small)
};

// The most bytes of a classic file kept to look at the shape of its lines.
constexpr size_t kShapeBytes = 16u << 20;

// Opens name ("-": standard input) and reads it through. With labelled
// set the file is a labelled table whatever it holds. Returns 0, 11 at
// once at a NUL byte (no text of either kind holds one), or 9 when the
// file cannot be opened or read (the platform keeps the reason) or is a
// labelled table too large to hold (toolarge); the file is then closed.
int16_t opentable(const char* name, bool labelled, tablefile* tf);

// Closes the file when it is still open.
void closetable(tablefile* tf);

#endif  // MCSPECTRA_INPUT_TABLEFILE_H_
