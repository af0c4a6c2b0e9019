// The data file "c5ne491g.d8t" in the current folder: whitespace-separated
// whole numbers, two per row (first spectrum, second spectrum).
//
// The file is read as bytes with DOS text rules on every system: a carriage
// return with a line feed after it ends a line, and a Ctrl-Z byte ends the
// data. A carriage return alone (the line end of old Mac files) ends a line
// too, so that it keeps the numbers on its two sides apart. The first reading,
// before any storage exists, checks the characters and counts the integers
// the way "%i" converts them (a leading 0 means octal); the second, after
// the iteration count is known, reads the numbers the way "%lf" does
// (always decimal) into the observed table. So "010" counts once and reads
// as 10, and "08" counts twice but reads once.
#ifndef MCSPECTRA_INPUT_DATAFILE_H_
#define MCSPECTRA_INPUT_DATAFILE_H_

#include <cstdint>

struct pfile;

// The data file as a text stream.
struct textin {
  pfile* f;
  unsigned char buf[4096];
  long len;       // bytes in buf
  long pos;       // next byte of buf
  int back;       // a character given back by the last conversion, or -1
  bool eof;       // a read met the end of the data (end of file or Ctrl-Z)
  bool err;       // the file could not be read
  int16_t fault;  // what lies behind the last reading's outcome (DF_...)
};

// What lies behind a reading's outcome, beyond the classic code it
// returns, for a wording that tells the whole truth (batch mode); the
// prompt keeps the classic message. Where the system failed,
// plat()->filereason() has its words.
enum : int16_t {
  DF_NONE = 0,
  DF_OPEN = 1,       // code 9: the file could not be opened
  DF_READ = 2,       // code 9 or 10: reading failed (an I/O error, say)
  DF_NONUMBERS = 3,  // code 0 with no rows: the file holds no number
};

extern const char kDataFileName[];  // "c5ne491g.d8t"

// Most rows a table may have: rows x 2 cells must fit the 16-bit element
// count of the matrix storage.
constexpr long kMaxRows = 16383;

// Stream operations: the next character (-1 at the end of the data), one
// character given back, and a return to the start.
int tgetc(textin* in);
void tungetc(textin* in, int c);
bool trewind(textin* in);

// "%i" on the stream, for counting: 1 when an integer was converted, 0 at
// the end of the data, -1 at a character that cannot start one. Letters
// never reach it (the character check refuses them), so a leading 0 is
// only ever octal.
int scanint(textin* in);

// "%lf" on the stream, in a file the first reading accepted: 1 and *v set
// when a number was converted, 0 at the end of the data.
int scandouble(textin* in, double* v);

// First reading: open the file name into in ("-" is standard input),
// check characters, count integers, set *rows. Returns 0, or 9 (cannot
// open or read), 11 (a wrong character), 12 (odd count), 8 (more rows than
// the storage can hold). A file that holds no number at all gives 0 rows,
// with in->fault DF_NONUMBERS; a 9 has DF_OPEN or DF_READ. On a failure
// the file may be left open (in->f).
int16_t readfirst(textin* in, const char* name, uint16_t* rows);

// The same for a file already open at its start (the reading takes it
// over: in->f).
int16_t readfirstfrom(textin* in, pfile* f, uint16_t* rows);

// Second reading: fill the rows x 2 table y, refuse all-zero rows, add the
// columns into n[0] and n[1], close. Returns 0, 10 (the data ran out) or 2
// (a row of zeros); on a failure the file is left open. A 10 that a read
// error caused (not the end of the data) has in->fault DF_READ.
int16_t readsecond(textin* in, uint16_t rows, double** y, double* n);

#endif  // MCSPECTRA_INPUT_DATAFILE_H_
