// Text from users' files as every layer shows it: made fit for one line
// of a message, checked for UTF-8, or made UTF-8 for the formats that must
// be. The text itself is kept as its bytes everywhere else.
#ifndef MCSPECTRA_CORE_TEXT_H_
#define MCSPECTRA_CORE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Untrusted text made fit for one line of a message: control bytes, DEL and
// bytes that do not form UTF-8 become \xHH, a backslash becomes \\, and text
// past 60 bytes is cut with "...".
std::string printable(const std::string& text);

// The length of the UTF-8 sequence at s[0, left) (1 to 4), or 0 when none
// starts there (overlong forms, surrogates and values past U+10FFFF
// included); *cp gets its code point.
int utf8at(const unsigned char* s, size_t left, uint32_t* cp);

// The length of the UTF-8 sequence at s (1 to 4), or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF included). s is
// NUL-terminated.
int utf8len(const unsigned char* s);

// Whether the text is UTF-8 (a NUL byte counts as one character);
// otherwise *at is the offset of the first byte that starts no sequence.
bool isutf8(const std::string& s, size_t* at);

// The text with every byte that starts no UTF-8 sequence replaced by
// U+FFFD.
std::string utf8clean(const std::string& text);

// A base's place in A, C, G, T (0 to 3), or -1 for any other letter.
int baseindex(char b);

// A word as a POSIX shell reads it back: as it is when it holds nothing
// the shell would take apart, else in single quotes (a quote inside as
// '\'').
std::string shellword(const std::string& w);

// The optimal string alignment distance of a and b: the fewest single
// byte insertions, deletions, substitutions and swaps of two neighbours
// that turn one into the other, no part edited twice (for names, which
// are short: the whole table is kept).
size_t editdistance(const std::string& a, const std::string& b);

// A decimal number as the command line gives one: digits with at most one
// point among or after them, then at most an exponent ("0.05", ".5",
// "1e-3", "2.5E+2"); no sign, no blanks, read the same whatever the
// locale. False for anything else or a value beyond 1e300.
bool parsedecimal(const char* s, double* v);

#endif  // MCSPECTRA_CORE_TEXT_H_
