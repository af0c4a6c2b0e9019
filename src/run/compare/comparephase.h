// Batch mode's --compare: many two-spectrum tests over one labelled table
// (stats/compare/compare.h says which, in which order, from which seeds),
// made on worker threads a comparison each (stats/compare/runner.h), and
// written a line a comparison (run/output/compareout.h) with the q values
// over all of them. With --shard K/N only the comparisons whose number,
// from 0, is K - 1 modulo N are made, and their lines are written as they
// are made, without q values: `mcspectra merge` (run/compare/merge.h)
// puts the shards together. A whole run keeps of each comparison only
// what its table cannot give again cheaply (the statistic, the count, and
// with --exact and --effect-intervals their figures: 2 to 15 numbers),
// and at the end, the q values known, makes each line again from the
// table and those numbers, the same bytes; the text holds its lines, to
// sort them.
#ifndef MCSPECTRA_RUN_COMPARE_COMPAREPHASE_H_
#define MCSPECTRA_RUN_COMPARE_COMPAREPHASE_H_

#include <cstdint>
#include <vector>

#include "core/status.h"
#include "run/output/compareout.h"

struct labelled;
struct mcstatistic;
struct samplesheet;

// The lines of a whole run kept instead of written (src/engine's): the
// head they share and each comparison's line, in their order, with its q
// values.
struct comparesink {
  comparehead head;
  std::vector<compareline> lines;
};

// What the run was asked, from the command line (run/options.h).
struct compareasked {
  const char* file;     // the table ("-": standard input)
  const char* compare;  // pairs, rest, vs=NAME or the contrasts file
  const char* columns;  // --columns, or null
  const char* groups;   // --groups, or null
  bool longtable;
  const char* longnames;
  uint32_t iterations;
  int32_t seed;  // the run's, drawn or given
  int32_t jobs;
  compareformat format;
  int32_t shardk, shardn;  // shardn 0: the whole run
  bool intervals;
  bool exact;           // --exact: each comparison's exact p value too
  double exactseconds;  // the time each may take
  bool categories;      // --categories: the categories' lines instead
  // What orders the random tables (null: Pearson's X^2).
  const mcstatistic* statistic = nullptr;
  const char* report = nullptr;  // --report: the page to write, or null
  // --alpha: BH at level alpha decides, to the risk, iterations the most
  // tables a comparison (stats/compare/seqcompare.h).
  bool sequential = false;
  double alpha = 0, risk = 0;
  // Not null: the lines go into it and nothing is written (no --shard,
  // --categories nor --report with it).
  comparesink* sink = nullptr;
  // Not null: the sample sheet of groups, given in memory (groups then
  // names it in messages and is not read).
  const samplesheet* sheet = nullptr;
};

// --shard K/N: the K-th of N parts, 1 <= K <= N <= kMaxShards; false for
// anything else.
constexpr int32_t kMaxShards = 1000000;
bool parseshard(const char* text, int32_t* k, int32_t* n);

// The comparisons of the table lt (read from bytes hashing to tablehash)
// as asked. Returns 0 or the exit status, with *fail set.
int comparerun(const compareasked* o, const labelled& lt, uint64_t tablehash,
               status* fail);

#endif  // MCSPECTRA_RUN_COMPARE_COMPAREPHASE_H_
