// The iteration count typed at the prompt, converted as "%i" does: leading
// blanks, an optional sign, then hexadecimal after 0x (x in either case),
// octal after a leading 0, decimal otherwise; the digits end at the first
// character that cannot continue the number and the rest of the line is
// ignored. The value is kept modulo 65536, as a 16-bit unsigned count, so
// -1 gives 65535 and 010 gives 8, however many digits are typed.
#ifndef MCSPECTRA_RUN_COUNT_H_
#define MCSPECTRA_RUN_COUNT_H_

#include <cstddef>
#include <cstdint>

enum CountResult {
  COUNT_NUMBER,  // *value holds the count
  COUNT_BLANK,   // only white space: keep reading, as "%i" would
  COUNT_NOTINT,  // text that does not start with a whole number
};

// What was typed for a number: where it starts and ends in the text (its
// sign and 0x included), and whether it is more than 65535, so that the
// count kept is not the number typed. (A minus sign's wrap, -1 to 65535,
// is the format's own and is not flagged.)
struct CountTyped {
  size_t start, end;
  bool over;
};

// *typed, when given, is set with COUNT_NUMBER.
CountResult parsecount(const char* text, size_t len, uint16_t* value,
                       CountTyped* typed = nullptr);

#endif  // MCSPECTRA_RUN_COUNT_H_
