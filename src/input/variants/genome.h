// The user's reference genome, read through htslib's faidx: a FASTA with
// its .fai index, or bgzipped with .fai and .gzi. Internal to the reading
// of calls.
#ifndef MCSPECTRA_INPUT_VARIANTS_GENOME_H_
#define MCSPECTRA_INPUT_VARIANTS_GENOME_H_

#include <cstdint>
#include <string>

#include "core/status.h"

struct genome;

// Opens the reference at path (building no index: one that is missing is
// a failure that says how to make it). Null with *err set on failure.
genome* opengenome(const char* path, status* err);
void closegenome(genome* g);

// The length of the contig, or -1 when the reference has none so named.
int64_t contiglength(genome* g, const std::string& contig);

// A contig of the reference named like contig but for a "chr" before it
// ("chr7" for "7", "7" for "chr7"), or "" when there is none.
std::string contignamedlike(genome* g, const std::string& contig);

// The bases from first to last (1-based, both in, within the contig) into
// *bases, upper case. False with *err set when they cannot be read.
bool fetchbases(genome* g, const std::string& contig, int64_t first,
                int64_t last, std::string* bases, status* err);

#endif  // MCSPECTRA_INPUT_VARIANTS_GENOME_H_
