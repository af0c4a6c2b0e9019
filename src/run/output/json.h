// The result of a batch run as one JSON object on standard output, for
// scripts: the same values the result screen shows, at full precision.
#ifndef MCSPECTRA_RUN_OUTPUT_JSON_H_
#define MCSPECTRA_RUN_OUTPUT_JSON_H_

#include <cstdint>
#include <string>

struct result;

// The object of a finished run, on one line.
void jsonresult(const result& res);

// The same object as a text, without the line break (for the packages
// over the engine, src/engine).
std::string jsonobject(const result& res);

// {"error": {"code": C, "message": "...", "file": "..."}} on one line:
// file null when the error has none (a usage error), and "line" and
// "column" after it when the error has a place (line > 0; the column null
// when the fault is the whole line's).
void jsonerror(int code, const char* message, const char* file, long line = 0,
               long column = 0);

// A text as a JSON string, quotes included: quotes, backslashes and control
// characters escaped, bytes that are not UTF-8 replaced by U+FFFD.
std::string jsonstring(const char* text);

// A double as a JSON number that reads back as the same double (null for
// a value JSON has no number for: infinite, not a number).
std::string jsonnumber(double v);

#endif  // MCSPECTRA_RUN_OUTPUT_JSON_H_
