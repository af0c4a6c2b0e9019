#include "input/datafile.h"

#include <cmath>
#include <cstdlib>

#include "core/errcodes.h"
#include "platform/platform.h"

const char kDataFileName[] = "c5ne491g.d8t";

namespace {

// White space as the C library's conversions skip it.
bool isws(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isdig(int c) { return c >= '0' && c <= '9'; }
bool isoct(int c) { return c >= '0' && c <= '7'; }

// Characters the data file may not hold anywhere. A minus sign has no
// place in a count of mutants (a negative count would give a p value for
// a table that means nothing), and a NUL byte means the file is not text.
bool forbidden(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
         c == ',' || c == '-' || c == '\0';
}

// The first reading's ending when the file could not be read through.
int16_t unreadable(textin* in) {
  in->fault = DF_READ;
  return E_NOFILE;
}

int skipws(textin* in) {
  int c;
  do c = tgetc(in);
  while (isws(c));
  return c;
}

}  // namespace

int tgetc(textin* in) {
  if (in->back >= 0) {
    int c = in->back;
    in->back = -1;
    return c;
  }
  for (;;) {
    if (in->eof) return -1;
    if (in->pos >= in->len) {
      long got = plat()->fileread(in->f, in->buf, sizeof in->buf);
      if (got <= 0) {
        if (got < 0) in->err = true;
        in->eof = true;
        return -1;
      }
      in->len = got;
      in->pos = 0;
    }
    int c = in->buf[in->pos++];
    // A carriage return is white space: the line feed after it (DOS) is
    // white space too, and alone (old Mac files) it still keeps the
    // numbers on its two sides apart.
    if (c == '\r') return '\n';
    if (c == 0x1A) {  // Ctrl-Z: the data end here
      in->eof = true;
      return -1;
    }
    return c;
  }
}

void tungetc(textin* in, int c) {
  if (c >= 0) in->back = c;
}

bool trewind(textin* in) {
  in->len = 0;
  in->pos = 0;
  in->back = -1;
  in->eof = false;
  in->err = false;
  return plat()->filerewind(in->f);
}

int scanint(textin* in) {
  int c = skipws(in);
  if (c < 0) return 0;
  if (c == '+') c = tgetc(in);  // a minus never gets here
  if (!isdig(c)) return -1;     // a sign with no digit after it, too
  if (c == '0') {
    do c = tgetc(in);
    while (isoct(c));
  } else {
    while (isdig(c)) c = tgetc(in);
  }
  tungetc(in, c);
  return 1;
}

// Only white space, decimal digits and plus signs with a digit after them
// get here in a file that passed the first reading (the character check
// refuses letters, periods, commas and minus signs, the count every other
// character), so unsigned decimal integers are all of "%lf" that can occur:
// no fractions, exponents, inf or nan, and a number starts wherever the
// white space ends.
int scandouble(textin* in, double* v) {
  int c = skipws(in);
  if (c < 0) return 0;
  if (c == '+') c = tgetc(in);
  // Past 400 significant digits the value is beyond any double.
  char digits[402];
  int nd = 0;
  bool huge = false;
  while (c == '0') c = tgetc(in);
  while (isdig(c)) {
    if (nd < 400)
      digits[nd++] = static_cast<char>(c);
    else
      huge = true;
    c = tgetc(in);
  }
  tungetc(in, c);
  if (nd == 0) digits[nd++] = '0';
  digits[nd] = '\0';
  *v = huge ? HUGE_VAL : std::strtod(digits, nullptr);
  return 1;
}

int16_t readfirst(textin* in, const char* name, uint16_t* rows) {
  bool fromstdin = name[0] == '-' && name[1] == '\0';
  pfile* f = fromstdin ? plat()->stdinopen() : plat()->fileopen(name);
  if (f == nullptr) {
    in->f = nullptr;
    in->fault = DF_OPEN;
    return E_NOFILE;
  }
  return readfirstfrom(in, f, rows);
}

int16_t readfirstfrom(textin* in, pfile* f, uint16_t* rows) {
  in->f = f;
  in->len = in->pos = 0;
  in->back = -1;
  in->eof = in->err = false;
  in->fault = DF_NONE;

  int c;
  while ((c = tgetc(in)) >= 0) {
    if (forbidden(c)) return E_BADCHAR;
  }
  if (in->err || !trewind(in)) return unreadable(in);

  long count = 0;
  while (!in->eof) {
    int k = scanint(in);
    if (k < 0) return E_BADCHAR;
    if (k > 0 && ++count > 2 * kMaxRows) return E_TOOMANY;
  }
  if (in->err) return unreadable(in);
  if (count % 2 != 0) return E_ODD;
  *rows = static_cast<uint16_t>(count / 2);
  if (!trewind(in)) return unreadable(in);
  if (count == 0) in->fault = DF_NONUMBERS;
  return E_OK;
}

int16_t readsecond(textin* in, uint16_t rows, double** y, double* n) {
  for (long i = 0; i < rows; i++) {
    for (int j = 0; j < 2; j++) {
      // A number the count saw but the reading cannot find (a leading
      // zero read otherwise by the two) ends the reading like the end of
      // the data: the cell would otherwise be a count of 0 nobody wrote.
      if (in->eof || scandouble(in, &y[i][j]) == 0) {
        if (in->err) in->fault = DF_READ;
        return E_SHORT;
      }
    }
    if (y[i][0] == 0 && y[i][1] == 0) return E_ZEROROW;
    n[0] += y[i][0];
    n[1] += y[i][1];
  }
  plat()->fileclose(in->f);
  in->f = nullptr;
  return E_OK;
}
