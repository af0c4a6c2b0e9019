// The table built from every file of calls, each opened with htslib and
// read by its format.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "input/variants/readers.h"

namespace {

// errno is read here, so this has to be called straight after the failed hts_open, before another
// library call can change it. It returns false so that a caller can return its result at once.
bool cannotopen(const char* file, status* err) {
  failwith(err, kStatusCannotRead,
           std::string("cannot be opened (") + std::strerror(errno) + ")");
  err->file = file;
  return false;
}

// One file into the tally, by its format.
bool readfile(tally* t, int32_t k, status* err) {
  const char* name = t->files[static_cast<size_t>(k)];
  htsFile* fp = hts().hts_open(name, "r");
  if (fp == nullptr) return cannotopen(name, err);
  enum htsExactFormat format = hts().hts_get_format(fp)->format;
  // Each file pushes one entry onto these three vectors, so index k means the same file in them
  // and in t->files. A VCF has POS in column 2 and REF in column 4, counted from 1; a MAF's zeros
  // are overwritten by readmaf once its header is split.
  t->byrecord.push_back(format == bcf);
  t->poscolumn.push_back(format == vcf ? 2 : 0);  // a MAF's: its header's
  t->refcolumn.push_back(format == vcf ? 4 : 0);
  bool ok;
  if (format == vcf || format == bcf) {
    ok = readvcf(t, fp, k, err);
  } else {
    kstring_t line = KS_INITIALIZE;
    int64_t lines = 0;
    // mafheader runs only on text. It leaves the header in line and the file just past it, so
    // readmaf must be given the same line and the same count to go on from there.
    ok = format == text_format && mafheader(fp, &line, &lines);
    if (ok) {
      ok = readmaf(t, fp, k, &line, lines, err);
    } else {
      failwith(err, kStatusData,
               "neither a VCF, a BCF nor a MAF (whose header names "
               "Tumor_Sample_Barcode, Chromosome, Start_Position, "
               "Reference_Allele and Tumor_Seq_Allele2)");
      err->file = name;
    }
    ks_free(&line);
  }
  hts().hts_close(fp);
  return ok;
}

// The names of the list, one a line, after those of -f.
bool readlist(const callopts& c, std::vector<const char*>* files, status* err) {
  htsFile* fp = hts().hts_open(c.filelist, "r");
  if (fp == nullptr) return cannotopen(c.filelist, err);
  kstring_t line = KS_INITIALIZE;
  int got;
  c.listed->clear();  // read anew by each build
  while ((got = hts().hts_getline(fp, '\n', &line)) >= 0) {
    std::string name(line.s, line.l);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' '))
      name.pop_back();
    if (name.empty() || name[0] == '#') continue;
    c.listed->push_back(name);
  }
  ks_free(&line);
  hts().hts_close(fp);
  // hts_getline gives -1 at the end of the file and less than -1 on a read error, so a list that
  // breaks off fails instead of passing for a shorter one.
  if (got < -1) {
    failwith(err, kStatusCannotRead, "the list cannot be read through");
    err->file = c.filelist;
    return false;
  }
  // The pointers are taken only after the last push. They point into the strings of c.listed, so
  // clearing that list again leaves them dangling.
  for (const std::string& name : *c.listed) files->push_back(name.c_str());
  return true;
}

struct genomecloser {
  void operator()(genome* g) const { closegenome(g); }
};

// The table compared: without the samples that have no call counted,
// unless they are to stay (--columns and --groups name the samples).
bool compared(tally* t, callstable* out, status* err) {
  // A sample without an entry yet gets a count of 0, so that persample and keep can be indexed
  // alike.
  t->persample.resize(t->samples.size());
  std::vector<char> keep(t->samples.size());
  std::string empty;
  size_t dropped = 0;
  for (size_t s = 0; s < keep.size(); s++) {
    keep[s] = t->o->keepempty || t->persample[s] > 0;
    if (keep[s]) continue;
    // The names of the first ten are enough: with 12 samples dropped, the warning lists ten and
    // ends in " and 2 more".
    if (dropped++ < 10)
      empty += (dropped > 1 ? ", " : "") + printable(t->samples[s]);
  }
  if (dropped == 0) {
    out->tsv = out->written;
    return true;
  }
  if (dropped == keep.size()) {
    failwith(err, kStatusData,
             "no sample has a call counted (see the warnings for what was "
             "left out)");
    err->file = t->files[0];
    return false;
  }
  if (dropped > 10) empty += " and " + std::to_string(dropped - 10) + " more";
  out->warnings.push_back("left out " + std::to_string(dropped) +
                          (dropped == 1 ? " sample" : " samples") +
                          " with no call counted: " + empty);
  out->tsv = tallytext(t, &keep);
  return true;
}

}  // namespace

bool buildcalls(const callopts& c, callstable* out, status* err) {
  if (!loadhts(err)) return false;
  tally t;
  t.o = &c;
  // Without --mutation-types the spectrum is sbs96. The default is set in the tally only; the
  // options stay as given.
  t.types = c.types == kTypesNone ? kTypesSbs96 : c.types;
  if (t.types == kTypesSbs96 && c.reference == nullptr) {
    return failwith(err, kStatusUsage,
                    "sbs96 needs --reference GENOME.fa, the genome the "
                    "calls were made on (the bases beside each "
                    "substitution); --mutation-types sbs6 needs none");
  }
  std::unique_ptr<genome, genomecloser> g;
  if (c.reference != nullptr) {
    g.reset(opengenome(c.reference, err));
    if (!g) return false;
    // The tally only borrows the genome: g owns it and closes it on every return from here on.
    t.g = g.get();
  }
  t.files = c.files;
  if (c.filelist != nullptr && !readlist(c, &t.files, err)) return false;
  if (t.files.empty()) {
    failwith(err, kStatusData, "the list names no file of calls");
    err->file = c.filelist;
    return false;
  }
  for (size_t k = 0; k < t.files.size(); k++) {
    if (!readfile(&t, static_cast<int32_t>(k), err)) return false;
  }
  if (!finishtally(&t, out, err)) return false;
  // The order matters: tallynotes replaces the warnings, to which compared may add one, and
  // compared copies out->written when it drops no sample.
  out->warnings = tallynotes(t);
  out->written = tallytext(&t, nullptr);
  return compared(&t, out, err);
}
