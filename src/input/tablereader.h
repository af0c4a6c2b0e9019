// The reading of a labelled table (input/labelled.h), shared by the
// files that hold its steps: the layout (tablelayout.cpp: header, label
// columns, spectra, '#' lines) and the counts (labelled.cpp: labels,
// counts, totals, positions). Internal to input/.
#ifndef MCSPECTRA_INPUT_TABLEREADER_H_
#define MCSPECTRA_INPUT_TABLEREADER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/labelled.h"
#include "input/tabletext.h"

namespace tableread {

constexpr int64_t kMaxCount = 2147483647;  // 2^31 - 1

// 1 with *v set for a whole number, 2 for one beyond kMaxCount, 0 for
// anything else (the empty field included).
int wholenumber(const std::string& s, int64_t* v);

inline std::string num(long v) { return std::to_string(v); }

// "1 field", "3 fields".
std::string fieldsword(size_t n);

// Column c (from 0) in a message: its number, and its header name if any.
std::string colname(const std::vector<std::string>& names, bool header,
                    size_t c);

// The chosen columns (from 0) from the --columns value; a usage error
// (status 64) when it does not fit the file.
bool choose(const char* columns, const std::vector<std::string>& names,
            bool header, bool labelcolumn, std::vector<size_t>* chosen,
            status* err);

// The fields of a line below a header of `header` fields, which must hold
// at least `need` of them: false, with the fault and its place, when it
// cannot be split or holds fewer.
bool headedline(const char* bytes, const span& s, char sep, long need,
                size_t header, std::vector<field>* f, status* err);

// Line numbers for a message: "7", "7 and 9", "7, 9, 12 and 3 more".
std::string linelist(const std::vector<long>& v);

// Whether a label or a name is UTF-8 text: otherwise the fault with its
// place (what: "the label", "the name"), the bytes shown escaped.
bool checkutf8(const std::string& text, const char* what, long line,
               long column, status* err);

// How the first line reads: a header, a line of counts, or a line of
// counts whose first field could as well name the label column above
// numbered spectra (said in a warning).
enum firstline { kData, kHeader, kAmbiguous };

// The first line's fields, the count of fields of the line below it (0
// when none) and which columns hold names alone below it, judged. A header
// looks like one: a known name above the labels (whatever the other fields
// hold), an empty name there as R's write.csv leaves it, one field fewer than
// the lines below as R's write.table writes it, or names above the counts; a
// number that is no count, or a missing value, in a count field makes it a line
// of counts whose fault is then named with its place.
firstline judgefirst(const std::vector<field>& first, size_t below,
                     const std::vector<char>& labels);

// A comment line's text after its '#' and the blanks around it.
std::string uncommented(const char* p, const char* e);

struct reader {
  const std::string& bytes;
  const char* columns;        // --columns, or null
  bool emptyspectra = false;  // a spectrum may hold no mutants
  labelled* out;
  status* err;

  std::vector<span> all;     // the lines that hold data or a comment
  std::vector<size_t> data;  // those that are no comment (indices into all)
  char sep = 0;
  size_t cut = 0;            // 1: the empty last field of every line dropped
  std::vector<size_t> nf;    // each data line's count of fields
  std::vector<field> first;  // the header's fields, or the first line's
  firstline judged = kData;
  bool header = false, shifted = false;
  long headerline = 0;
  size_t headerspan = 0;  // the comment taken as the header (all.size(): none)
  size_t top = 0;         // the body's first line (index into data)
  size_t n = 0;           // the body's count of fields
  std::vector<std::string> names;  // every column's, as messages name it
  std::vector<char> anytext, puretext;
  size_t lead = 0;  // the label columns: [0, lead)
  std::vector<size_t> chosen;
  std::vector<size_t> body;  // the body's lines (into all), '#' lines taken
  // Every body line's label, line and counts, before the totals and the
  // categories without mutants are left out.
  std::vector<std::string> labels;
  std::vector<long> lines;
  std::vector<int64_t> counts, coltotal;
  size_t rows = 0, cols = 0;
  std::vector<field> f;  // a line's fields, scratch

  reader(const std::string& b, const char* c, labelled* o, status* e)
      : bytes(b), columns(c), out(o), err(e) {}
  bool split(const span& s, char with, std::vector<field>* into, status* e) {
    return splitline(bytes.data() + s.begin, bytes.data() + s.end, with,
                     s.number, into, e);
  }
  void warn(std::string w) { out->warnings.push_back(std::move(w)); }

  bool read();
  bool findlines();
  void judgeheader();
  bool checkshape();
  void commentheader();
  bool nameheader();
  void findlabels();
  bool choosecolumns();
  void takehashlines();
  bool readbody();
  bool readcount(const std::string& text, size_t j, long line);
  void leaveouttotals();
  bool refusepositions();
  bool finish();
};

}  // namespace tableread

#endif  // MCSPECTRA_INPUT_TABLEREADER_H_
