// Spectra built from variant calls: VCF (plain or bgzipped), BCF and MAF
// files read with htslib, each sample's mutations sorted into categories
// and counted, the counts handed on as a labelled table (input/labelled.h)
// in the signature-matrix layout (MutationType, then one column a sample).
//
// What is read:
// - A VCF or BCF (told by its content, as htslib tells it) gives one
//   spectrum per sample of its header. A sample has a mutation where its
//   genotype (GT) holds the alternate allele: 0/1, 1/1, 1|0; 0/2 holds the
//   second one. Missing (./.) and reference (0/0) genotypes hold none. A
//   record of several alternate alleles is split into one call per allele,
//   each trimmed of the bases REF and ALT share at their ends (so that
//   "AC>TC" is the substitution A>T). A VCF without samples is refused.
// - A MAF (tab-separated text, '#' lines before its header) gives one
//   spectrum per Tumor_Sample_Barcode, from the columns Chromosome,
//   Start_Position, Reference_Allele and Tumor_Seq_Allele2 (and FILTER when
//   it has one). Plain or gzipped.
// - A sample with no call counted is left out of the table compared (with
//   a warning) unless keepempty; the table written keeps it.
// - Several files may be given: their samples are the table's columns in
//   the order met. A sample named in two files, or twice in one header, is
//   refused.
// - Records whose FILTER is neither PASS nor '.' are left out unless
//   allfilters. sbs96 and sbs6 count single-base substitutions: indels,
//   multi-base substitutions and symbolic alleles are left out and counted
//   in a warning. With unique, a sample's call of one mutation (contig,
//   position, REF, ALT) seen more than once counts once.
// - With a reference (FASTA with its .fai, or bgzipped with .fai and .gzi),
//   every REF counted is checked against it; the contigs must be its own.
//
// The categories:
// - sbs96: "A[C>A]A", the substitution of the pyrimidine of the base pair
//   (a purine REF is taken on the other strand: the substitution and its
//   neighbours reverse-complemented), between its 5' and 3' neighbours. The
//   96 in the usual order: C>A, C>G, C>T, T>A, T>C, T>G, each with the 5'
//   base A, C, G, T and within that the 3' base A, C, G, T. A substitution
//   at a contig's first or last base, or beside a base that is not A, C, G
//   or T, has no context: it is left out and counted in a warning. Needs
//   the reference.
// - sbs6: "C>A" ... "T>G", the same pairing without the neighbours.
// - position: within the region only, "POS REF>ALT" (the call's own
//   alleles, any kind), in the order of the positions.
#ifndef MCSPECTRA_INPUT_VARIANTS_CALLS_H_
#define MCSPECTRA_INPUT_VARIANTS_CALLS_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/status.h"

enum calltypes { kTypesNone, kTypesSbs96, kTypesSbs6, kTypesPosition };

// The options of a spectrum built from calls, as the command line gave
// them (the strings are the command line's own).
struct callopts {
  std::vector<const char*> files;  // every -f, in order
  const char* filelist = nullptr;  // --file-list LIST: more, one a line
  // The names LIST holds, once read: kept as long as the options are (a
  // failure may name one), whichever copy of them read the list.
  std::shared_ptr<std::deque<std::string>> listed =
      std::make_shared<std::deque<std::string>>();
  const char* reference = nullptr;  // --reference GENOME.fa
  calltypes types = kTypesNone;     // --mutation-types, or none given
  const char* region = nullptr;     // --region CHR:START-END as given
  std::string regioncontig;         // its parts, once read
  int64_t regionstart = 0, regionend = 0;
  bool allfilters = false;           // --all-filters
  bool unique = false;               // --unique
  const char* writetable = nullptr;  // --write-table FILE.tsv
  bool keepempty = false;            // samples without calls stay in the table
  bool any() const;                  // whether one of them was given
};

// Takes the value of the option named (without its "--"): false with
// *problem set when it is not one the option takes. value is null for
// the options without one (--all-filters, --unique).
bool takecallopt(const std::string& name, const char* value, callopts* c,
                 std::string* problem);

// The options as words of a command line that repeats the run: every -f
// and the options of calls (--write-table aside), each word quoted for the
// shell where it needs it, with a blank before each.
std::string callwords(const callopts& c);

// Whether the options fit together and with batch mode; otherwise false
// with *problem set, a usage error.
bool checkcallopts(const callopts& c, bool batch, std::string* problem);

// The table built from the calls.
struct callstable {
  std::string tsv;      // MutationType, then the samples compared
  std::string written;  // the same with every sample, for --write-table
  std::vector<std::string> warnings;  // what was left out, and why
  int64_t calls = 0;                  // the calls counted, all samples
};

// Reads every file of c.files and then of c.filelist (a text file, plain
// or gzipped, of one name a line; blank lines and lines starting with '#'
// skipped; names relative to the current folder), each by its content (htslib's
// telling of VCF, bgzipped VCF and BCF; else a MAF's header), and builds the
// table. On failure fills *err (kStatusData with err->file and the line or
// record and the field; kStatusCannotRead; kStatusUsage) and returns false. A
// build without htslib fails with kStatusUsage.
bool buildcalls(const callopts& c, callstable* out, status* err);

// Writes the table to file, through the platform: false with *why set
// when it cannot.
bool writecalltable(const char* file, const std::string& tsv, std::string* why);

#endif  // MCSPECTRA_INPUT_VARIANTS_CALLS_H_
