// `mcspectra merge FILE...`: the shards of one --compare run put together.
//
// Each FILE is the output of `mcspectra ... --compare MODE -s SEED
// --format tsv|json --shard K/N` (any K, N, in any order; a whole run's
// output is taken too), told apart by its first byte ('{' for JSON). The
// files must come from one run: every line carries the run's fingerprint
// and its count of comparisons, a JSON header also the iterations, the
// seed and the mode, and all must agree. Between them they must hold
// every comparison of the run once. Then the merged output, in the
// files' format, is written to standard output: the lines in the order
// of the comparisons, with the q values (BH) and Holm's p values over all
// of them, byte for byte what the run without --shard writes. Columns are
// found by name (run/compare/mergeread.h): others pass through.
//
// The files are read one after another and their lines held (the text of
// the output, about its size in memory) until all are read.
#ifndef MCSPECTRA_RUN_COMPARE_MERGE_H_
#define MCSPECTRA_RUN_COMPARE_MERGE_H_

// The words after "merge" (options and FILEs). Returns the exit status:
// 0, 64 for a usage error, 65 for files that do not fit together or are
// not shard outputs, 9 for a file that cannot be read; the message on
// standard error, with FILE:LINE[:COLUMN] where it has a place.
int mergemain(int argc, const char* const* argv);

#endif  // MCSPECTRA_RUN_COMPARE_MERGE_H_
