// Files that are no table of counts, told apart so that the refusal says
// what was seen and the way out: a list of mutations (VCF, MAF), a
// compressed file, a long table (a line a sample and a category).
#ifndef MCSPECTRA_INPUT_TABLEHINTS_H_
#define MCSPECTRA_INPUT_TABLEHINTS_H_

#include <string>
#include <vector>

// For the bytes of a whole file: the message when they are a list of
// mutations or compressed, else empty. A VCF starts with "##fileformat=VCF"
// or has a "#CHROM" header line; a MAF has a header line naming
// Hugo_Symbol or Tumor_Sample_Barcode; gzip (and so BGZF, BCF) starts with
// the bytes 1F 8B.
std::string notatable(const std::string& bytes);

// The message for a table whose lines hold labels and a single column of
// counts under a header: one line a sample and a category, which is read
// once made one column a sample.
std::string longtable(const std::vector<std::string>& names, size_t countcol);

#endif  // MCSPECTRA_INPUT_TABLEHINTS_H_
