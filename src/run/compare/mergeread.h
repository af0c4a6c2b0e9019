// The reading of `mcspectra merge`'s files (run/compare/merge.h): each
// file's lines checked and held, with what the files must agree on.
#ifndef MCSPECTRA_RUN_COMPARE_MERGEREAD_H_
#define MCSPECTRA_RUN_COMPARE_MERGEREAD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"

enum mergekind { kMergeTsv, kMergeJson };

// Bytes [at, at + len) of a line.
struct fieldspan {
  size_t at = 0, len = 0;
};

// A comparison's line as read.
struct heldline {
  int64_t index = 0;  // from 0
  std::string text;   // without its line end (and a JSON line's comma)
  fieldspan q, holm;  // its q_bh and p_holm values in text
  double testp = 0;   // what the q values are over (stats/compare/compare.h)
  const char* file = nullptr;
  long line = 0;
};

struct merger {
  mergekind kind = kMergeTsv;
  const char* first = nullptr;     // the first file, which others must match
  std::vector<std::string> names;  // the columns (JSON: the keys), once known
  // The columns of p_value_plus_one, q_bh, p_holm and the exact p
  // value's three (-1: none), by name.
  int pplusat = -1, qat = -1, holmat = -1;
  int exactat = -1, exactloat = -1, exacthiat = -1;
  std::string tsvheader;
  std::string jsonhead;                 // the merged JSON's first line
  std::vector<std::string> jsonvalues;  // its values that others must match
  bool known = false;  // run and count known, first from reffile:refline
  std::string run;
  int64_t count = 0;
  const char* reffile = nullptr;
  long refline = 0;
  std::vector<heldline> lines;  // in reading order
  status fail;
};

// Sets m->fail (FILE:LINE:COLUMN, line or column 0 where none; file null
// for the files as a whole) and returns false.
bool mergefault(merger* m, const char* file, long line, size_t column,
                const std::string& message, int code = kStatusData);

// The lines of one more file, its bytes; false with m->fail set when it
// does not fit: not a shard's output, or not of the run of the files
// before it.
bool mergeread(merger* m, const char* file, const std::string& bytes);

#endif  // MCSPECTRA_RUN_COMPARE_MERGEREAD_H_
