// The counting of calls into categories, shared by the readers of each
// format (vcfread.cpp, mafread.cpp) and the build (build.cpp). A reader
// names its samples and contigs, and hands each call (one alternate
// allele of one record, with the samples that carry it) to addcall();
// finishtally() makes the table. Internal to the reading of calls.
#ifndef MCSPECTRA_INPUT_VARIANTS_TALLY_H_
#define MCSPECTRA_INPUT_VARIANTS_TALLY_H_

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "input/variants/calls.h"
#include "input/variants/genome.h"

// Where a call was read: the file (an index into tally::files) and its
// line, or its record in a BCF.
struct where {
  int32_t file;
  int64_t n;
};

// A substitution waiting for its reference bases.
struct pendingsite {
  int32_t contig;
  int64_t pos;
  std::string ref, alt;
  where at;
  size_t first, count;  // its carriers in tally::carriers
};

// A category of the position spectrum: position, REF, ALT.
using poskey = std::tuple<int64_t, std::string, std::string>;

struct tally {
  const callopts* o = nullptr;
  calltypes types = kTypesSbs96;
  genome* g = nullptr;  // null without --reference

  std::vector<const char*> files;          // the files read, in order
  std::vector<bool> byrecord;              // whose places are records (BCF)
  std::vector<long> poscolumn, refcolumn;  // each file's fields, or 0

  std::vector<std::string> samples;  // the table's columns
  std::vector<int32_t> samplefile;   // the file that named each
  std::unordered_map<std::string, int32_t> sampleat;

  std::vector<std::string> contigs;
  std::vector<int64_t> contiglen;  // from the reference, or -1
  std::unordered_map<std::string, int32_t> contigat;

  std::vector<int64_t> counts;     // sbs96, sbs6: [sample * categories + c]
  std::vector<int64_t> persample;  // the calls counted of each sample
  std::map<poskey, std::vector<int64_t>> positions;  // per sample

  std::vector<pendingsite> pending;
  std::vector<int32_t> carriers;
  std::unordered_set<std::string> seen;  // with --unique

  // What was left out.
  int64_t filtered = 0, indels = 0, multibase = 0, symbolic = 0;
  int64_t nocontext = 0, repeated = 0, nochange = 0;
  int64_t mismatches = 0, checked = 0, counted = 0;
  status firstmismatch;
};

// The place of a fault at w, in field column (0 for none) with the
// field's name: *err filled, false returned.
bool faultat(const tally& t, where w, long column, const std::string& field,
             const std::string& message, status* err);

// The sample named so in file, new: its column, or -1 with *err set when
// another file (or this one's header) named it already.
int32_t addsample(tally* t, const std::string& name, where w, status* err);

// The contig's number, new or known: -1 with *err set when the reference
// has no contig of the name.
int32_t contigof(tally* t, const std::string& name, where w, long column,
                 status* err);

// One alternate allele at pos (1-based) of contig, carried by the samples
// given (columns of the table). False with *err set on a fault.
bool addcall(tally* t, int32_t contig, int64_t pos, const std::string& ref,
             const std::string& alt, const int32_t* who, size_t n, where w,
             status* err);

// Every call counted, the REF checks' verdict, the table and its
// warnings.
bool finishtally(tally* t, callstable* out, status* err);

// The table as text: a header "MutationType", then the samples, tab-
// separated; a line per category, every one of sbs96 and sbs6 (those
// without mutants too), and the positions' that hold a call.
// With the samples of keep alone (a flag each), or every sample when
// keep is null.
std::string tallytext(tally* t, const std::vector<char>* keep);

// What was left out, in words, for the warnings.
std::vector<std::string> tallynotes(const tally& t);

#endif  // MCSPECTRA_INPUT_VARIANTS_TALLY_H_
