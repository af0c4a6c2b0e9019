// Recognising a classic data file among the bytes of a file, and seeing
// whether its lines hold one pair each.
//
// A classic data file holds only white space (blank, tab, line feed,
// vertical tab, form feed, carriage return), decimal digits and plus signs
// each followed at once by a digit; a Ctrl-Z byte ends the data and
// nothing after it is looked at. These are exactly the files whose bytes
// the classic reader (input/datafile.h) takes without "wrong characters":
// it may still refuse them for their count of numbers.
//
// The classic reader takes the numbers as pairs in order, whatever the
// lines; the shape is only looked at to warn that a file holding three
// spectra, or a position column, is read otherwise than its lines suggest.
// Numbers are counted as the reader counts them ("%i": a leading 0 starts
// an octal number, so "08" counts as two), lines end at LF, CR LF or CR,
// and lines without a number are not looked at.
#ifndef MCSPECTRA_INPUT_CLASSICSHAPE_H_
#define MCSPECTRA_INPUT_CLASSICSHAPE_H_

#include <cstddef>
#include <string>

// Whether each byte in turn may stand in a classic data file, as they
// come: a plus sign needs a digit right after it, and nothing after a
// Ctrl-Z is looked at.
struct classicscan {
  bool ok = true;      // no byte so far refuses the file
  bool plus = false;   // the last byte was a plus sign
  bool ended = false;  // a Ctrl-Z was met
  void feed(const unsigned char* p, size_t n);
  bool classic() const { return ok && (ended || !plus); }
};

// Whether the bytes are a classic data file: classicscan over them all.
bool isclassic(const std::string& bytes);

// The warning for a classic data file whose lines do not hold one pair
// each, without the program's or the file's name; empty when every line
// with numbers holds two, and for bytes that are not a classic data file.
// Every line holding the same count k other than two:
//   every line holds 3 numbers: read as pairs in order (with --columns
//   the file is read as a labelled table, one category a line)
// lines holding different counts (the first line and the first line whose
// count differs from it):
//   lines hold different counts of numbers (line 1 holds 2, line 4 holds
//   3): read as pairs in order (with --columns ...)
std::string classicwarning(const std::string& bytes);

// The warning for the file of that name, read through the platform (its
// first 16 MiB at most, where a file of more numbers than a run takes has
// long failed); empty when it cannot be read.
std::string classicwarningof(const char* name);

#endif  // MCSPECTRA_INPUT_CLASSICSHAPE_H_
