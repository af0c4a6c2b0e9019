// The text of a labelled table below its meaning: the lines that hold
// data or a comment, the separator, the fields of a line (RFC 4180
// quotes), as input/labelled.h describes them. Internal to input/.
#ifndef MCSPECTRA_INPUT_TABLETEXT_H_
#define MCSPECTRA_INPUT_TABLETEXT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "input/labelled.h"

// One line of the file that holds data or a comment: bytes [begin, end).
struct span {
  size_t begin, end;
  long number;   // from 1, every line of the file counted
  bool comment;  // its first byte that is no blank is '#'
};

// One field of a line, unquoted and without the blanks around it.
struct field {
  std::string text;
};

inline bool isblank(char c) { return c == ' ' || c == '\t'; }

// The lines that hold data or a comment, after a byte order mark: lines of
// nothing but blanks, commas and semicolons (blank lines, a spreadsheet's
// empty rows) are left out.
void datalines(const std::string& bytes, std::vector<span>* out);

// The separator the line uses outside quotes: a tab when there is one,
// else the more frequent of comma and semicolon, else 0 (runs of blanks).
char separator(const char* p, const char* e);

// Splits the line [p, e) into fields at sep (0: runs of blanks); a quote
// that does not end on the line, or text after a closing quote, is an
// error at the line and field.
bool splitline(const char* p, const char* e, char sep, long line,
               std::vector<field>* out, status* err);

#endif  // MCSPECTRA_INPUT_TABLETEXT_H_
