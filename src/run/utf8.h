// UTF-8 as the output formats check it: text from users' files is kept
// as its bytes, and a format that must be UTF-8 (JSON, TSV) replaces what
// is not by U+FFFD.
#ifndef MCSPECTRA_RUN_UTF8_H_
#define MCSPECTRA_RUN_UTF8_H_

#include <string>

// The length of the UTF-8 sequence at s (1 to 4), or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF included). s is
// NUL-terminated.
int utf8len(const unsigned char* s);

// The text with every byte that starts no UTF-8 sequence replaced by
// U+FFFD.
std::string utf8clean(const std::string& text);

#endif  // MCSPECTRA_RUN_UTF8_H_
