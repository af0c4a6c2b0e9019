// The readers of each format, into a tally (tally.h): a VCF or BCF
// (vcfread.cpp) and a MAF (mafread.cpp), each from a file htslib has
// opened. Internal to the reading of calls.
#ifndef MCSPECTRA_INPUT_VARIANTS_READERS_H_
#define MCSPECTRA_INPUT_VARIANTS_READERS_H_

#include <cstdint>

#include "input/variants/htsapi.h"
#include "input/variants/tally.h"

// The records of the VCF or BCF fp, file number file of the tally's.
bool readvcf(tally* t, htsFile* fp, int32_t file, status* err);

// Whether the text file fp holds a MAF header after its '#' lines: the
// header line is then in *line, and *lines counts the lines read.
bool mafheader(htsFile* fp, kstring_t* line, int64_t* lines);

// The lines of the MAF fp, whose header is in line (read by mafheader,
// at line number lines).
bool readmaf(tally* t, htsFile* fp, int32_t file, kstring_t* line,
             int64_t lines, status* err);

#endif  // MCSPECTRA_INPUT_VARIANTS_READERS_H_
