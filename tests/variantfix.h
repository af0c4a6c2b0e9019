// What the tests of variant calls share: a small reference made by the
// test, calls written as VCF text and, through htslib's own writers, as
// bgzipped VCF and BCF, or as a MAF; the table the program wrote read
// back; and the expected SBS96 counts by a plain loop over the records.
#ifndef MCSPECTRA_TESTS_VARIANTFIX_H_
#define MCSPECTRA_TESTS_VARIANTFIX_H_

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// A record of a VCF: its alleles, its FILTER, each sample's genotype.
struct vrec {
  std::string contig;
  int64_t pos;
  std::string ref;
  std::vector<std::string> alts;
  std::string filter;
  std::vector<std::string> gts;
};

using contigs = std::vector<std::pair<std::string, std::string>>;

inline std::string readall(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The reference as FASTA, lines of 60 bases, with its .fai made by
// htslib; bgzipped (with .gzi) when bgzip. (variantfix.cpp: htslib's
// headers name an enumerator json, which the tests' helper is named.)
bool writereference(const std::string& path, const contigs& c, bool bgzip);

inline std::string vcftext(const contigs& c,
                           const std::vector<std::string>& samples,
                           const std::vector<vrec>& recs) {
  std::string t = "##fileformat=VCFv4.2\n";
  for (const auto& k : c) {
    t += "##contig=<ID=" + k.first +
         ",length=" + std::to_string(k.second.size()) + ">\n";
  }
  t += "##FILTER=<ID=LowQual,Description=\"low\">\n";
  t += "##FILTER=<ID=q10,Description=\"q\">\n";
  t += "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
  t += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO";
  if (!samples.empty()) t += "\tFORMAT";
  for (const std::string& s : samples) t += "\t" + s;
  t += "\n";
  for (const vrec& r : recs) {
    std::string alts;
    for (const std::string& a : r.alts) alts += (alts.empty() ? "" : ",") + a;
    t += r.contig + "\t" + std::to_string(r.pos) + "\t.\t" + r.ref + "\t" +
         alts + "\t.\t" + r.filter + "\t.";
    if (!samples.empty()) t += "\tGT";
    for (const std::string& g : r.gts) t += "\t" + g;
    t += "\n";
  }
  return t;
}

// The VCF at from written again by htslib at to: "wz" bgzipped VCF, "wb"
// BCF.
bool rewritevcf(const std::string& from, const std::string& to,
                const char* mode);

// The alleles a genotype holds, by number ("0/2" holds 0 and 2; "." none).
inline std::set<int> allelesof(const std::string& gt) {
  std::set<int> held;
  std::string num;
  for (size_t i = 0; i <= gt.size(); i++) {
    if (i < gt.size() && gt[i] >= '0' && gt[i] <= '9') {
      num += gt[i];
    } else {
      if (!num.empty()) held.insert(std::stoi(num));
      num.clear();
    }
  }
  return held;
}

// The table as the program wrote it: its header's names, its labels in
// order, each label's counts.
struct readtable {
  std::vector<std::string> names, labels;
  std::map<std::string, std::vector<int64_t>> counts;
};

inline readtable parsetable(const std::string& text) {
  readtable t;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string cell;
    std::istringstream ls(line);
    while (std::getline(ls, cell, '\t')) f.push_back(cell);
    if (first) {
      t.names = f;
      first = false;
      continue;
    }
    t.labels.push_back(f[0]);
    for (size_t i = 1; i < f.size(); i++)
      t.counts[f[0]].push_back(std::stoll(f[i]));
  }
  return t;
}

#endif  // MCSPECTRA_TESTS_VARIANTFIX_H_
