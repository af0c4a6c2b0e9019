// A MAF (mutation annotation format): tab-separated text, '#' lines (the
// version line among them) before a header naming the columns, a line per
// call; one spectrum per Tumor_Sample_Barcode.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/variants/readers.h"

namespace {

// The columns read, by their header names.
enum { kBarcode, kChromosome, kStart, kRef, kAlt, kFilterColumn, kColumns };
// In the order of the enum above. FILTER stands last, so a loop that stops at kFilterColumn covers
// just the columns a MAF must have.
const char* const kNames[kColumns] = {
    "Tumor_Sample_Barcode", "Chromosome",        "Start_Position",
    "Reference_Allele",     "Tumor_Seq_Allele2", "FILTER"};

// The fields of a line, split at tabs (a CR before the line's end
// dropped).
void splitline(const kstring_t& line, std::vector<std::string>* f) {
  f->clear();
  size_t len = line.l;
  if (len > 0 && line.s[len - 1] == '\r') len--;
  const char* s = line.s;
  size_t start = 0;
  // i runs up to len itself, which closes the last field without a tab after it. Empty fields are
  // kept, so two tabs between "a" and "b" give three fields, and an empty line gives one empty
  // field.
  for (size_t i = 0; i <= len; i++) {
    if (i == len || s[i] == '\t') {
      f->emplace_back(s + start, i - start);
      start = i + 1;
    }
  }
}

// Each column's field number (from 0) in the header, or -1.
void findcolumns(const std::vector<std::string>& header, long* at) {
  for (int c = 0; c < kColumns; c++) {
    at[c] = -1;
    // The loop goes on after a match: of two columns with the same name, the last is taken.
    for (size_t i = 0; i < header.size(); i++) {
      if (header[i] == kNames[c]) at[c] = static_cast<long>(i);
    }
  }
}

bool startposition(const std::string& s, int64_t* v) {
  int64_t x = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
    x = x * 10 + (ch - '0');
    // Tested digit by digit, so that a long run of digits cannot overflow x. Unlike in --region,
    // commas are refused.
    if (x > (int64_t{1} << 40)) return false;
  }
  *v = x;
  return !s.empty() && x >= 1;
}

// The sample of a barcode: its column, new at its first line.
int32_t barcode(tally* t, const std::string& name, where w, status* err) {
  // A barcode met again in the same file keeps its column. One that is new, or known from another
  // file, goes to addsample, whose negative result readmaf takes as a failure.
  auto found = t->sampleat.find(name);
  if (found != t->sampleat.end() &&
      t->samplefile[static_cast<size_t>(found->second)] == w.file) {
    return found->second;
  }
  return addsample(t, name, w, err);
}

}  // namespace

bool mafheader(htsFile* fp, kstring_t* line, int64_t* lines) {
  std::vector<std::string> f;
  while (hts().hts_getline(fp, '\n', line) >= 0) {
    ++*lines;
    if (line->l == 0 || line->s[0] == '#') continue;
    splitline(*line, &f);
    long at[kColumns];
    findcolumns(f, at);
    // The first line that is neither blank nor a '#' line decides. Fewer columns than readmaf
    // needs are enough here, so that a MAF without, say, Reference_Allele is told which column it
    // lacks and not that it is no MAF.
    return at[kBarcode] >= 0 || (at[kChromosome] >= 0 && at[kStart] >= 0);
  }
  return false;
}

bool readmaf(tally* t, htsFile* fp, int32_t file, kstring_t* line,
             int64_t lines, status* err) {
  std::vector<std::string> f;
  splitline(*line, &f);
  long at[kColumns];
  findcolumns(f, at);
  size_t need = 0;
  for (int c = 0; c < kFilterColumn; c++) {
    if (at[c] < 0) {
      return faultat(
          *t, {file, lines}, 0, "",
          std::string("the MAF header has no ") + kNames[c] + " column", err);
    }
    // With the required columns at 0, 4, 5, 10 and 12, need is 13: a line may have fewer fields
    // than the header as long as it reaches the last required one.
    need = std::max(need, static_cast<size_t>(at[c]) + 1);
  }
  size_t fields = f.size();
  // at counts from 0, the columns named in messages from 1.
  t->poscolumn[static_cast<size_t>(file)] = at[kStart] + 1;
  t->refcolumn[static_cast<size_t>(file)] = at[kRef] + 1;
  for (;;) {
    int got = hts().hts_getline(fp, '\n', line);
    where w = {file, ++lines};
    // -1 is the plain end of the file; anything lower is a read error, which must not pass for the
    // end.
    if (got == -1) return true;
    if (got < -1) {
      return faultat(*t, w, 0, "",
                     "the file cannot be read on (cut short, or its "
                     "compression broken)",
                     err);
    }
    if (line->l == 0 || line->s[0] == '#') continue;
    splitline(*line, &f);
    if (f.size() < need) {
      return faultat(*t, w, 0, "",
                     "the line has " + std::to_string(f.size()) +
                         " fields, the header " + std::to_string(fields),
                     err);
    }
    // The sample is entered before the region and FILTER are tested, so one whose lines are all
    // left out still has a column in the tally; compared drops it later unless keepempty is set.
    int32_t who = barcode(t, f[static_cast<size_t>(at[kBarcode])], w, err);
    if (who < 0) {
      err->column = at[kBarcode] + 1;
      return false;
    }
    int64_t pos = 0;
    if (!startposition(f[static_cast<size_t>(at[kStart])], &pos)) {
      return faultat(*t, w, at[kStart] + 1, "",
                     "Start_Position is not a position (a whole number "
                     "from 1)",
                     err);
    }
    const std::string& chromosome = f[static_cast<size_t>(at[kChromosome])];
    const callopts& o = *t->o;
    // Tested before FILTER, so t->filtered counts only lines inside the region, and contigof is
    // not asked about contigs outside it.
    if (o.region != nullptr && (chromosome != o.regioncontig ||
                                pos < o.regionstart || pos > o.regionend)) {
      continue;
    }
    if (at[kFilterColumn] >= 0 && !t->o->allfilters) {
      const std::string& filter = f[static_cast<size_t>(at[kFilterColumn])];
      if (filter != "PASS" && filter != "." && !filter.empty()) {
        t->filtered++;
        continue;
      }
    }
    int32_t contig = contigof(t, chromosome, w, at[kChromosome] + 1, err);
    if (contig < 0) return false;
    // A MAF line names one sample, so who is passed as an array of one.
    if (!addcall(t, contig, pos, f[static_cast<size_t>(at[kRef])],
                 f[static_cast<size_t>(at[kAlt])], &who, 1, w, err)) {
      return false;
    }
  }
}
