// The reading of variant calls into SBS96 (src/input/variants/calls.h) on
// a million calls of a hundred samples:
//   bench_calls make DIR   writes, from a fixed seed, DIR/ref.fa (five
//                          contigs of 4 Mb, with its .fai), DIR/calls.vcf.gz
//                          (bgzipped, 10^6 records sorted by position, 100
//                          samples: each record's genotype 0/1 in one
//                          sample, in a second for one record in ten, 0/0
//                          in the rest; one record in twenty an indel),
//                          the same as DIR/calls.bcf, and DIR/calls.maf (a
//                          line for each sample's call)
//   bench_calls many DIR N  writes DIR/ref.fa and N single-sample VCFs
//                          DIR/s1.vcf ... of some 25 substitutions each, for
//                          one run over every file (see bench/README.md)
//   bench_calls run DIR FILE RUNS
//                          builds the SBS96 table of DIR/FILE against
//                          DIR/ref.fa RUNS times on this thread: prints
//                          the median, least and greatest seconds, and the
//                          calls counted
#include <htslib/bgzf.h>
#include <htslib/faidx.h>
#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/variants/calls.h"

namespace {

constexpr int kContigs = 5, kSamples = 100;
constexpr int64_t kContigLength = 4000000, kRecords = 1000000;

// One sequence serves every draw and is not reseeded, so adding, dropping or moving a draw changes
// all the data made after it.
uint64_t state = 20270105;
uint32_t draw(uint32_t n) {
  state = state * 6364136223846793005u + 1442695040888963407u;
  // The modulus is 2^64, whose low bits repeat with short periods, so the low 33 are dropped and
  // the upper 31 reduced to 0 to n - 1.
  return static_cast<uint32_t>((state >> 33) % n);
}

// True only if the whole string was taken. Bytes may still wait in the buffer, so callers check
// bgzf_close as well.
bool put(BGZF* f, const std::string& s) {
  return bgzf_write(f, s.data(), s.size()) == static_cast<ssize_t>(s.size());
}

bool make(const std::string& dir) {
  std::vector<std::string> genome(kContigs);
  std::string fa;
  for (int c = 0; c < kContigs; c++) {
    for (int64_t i = 0; i < kContigLength; i++) genome[c] += "ACGT"[draw(4)];
    fa += ">chr" + std::to_string(c + 1) + "\n";
    for (int64_t i = 0; i < kContigLength; i += 60)
      fa += genome[c].substr(static_cast<size_t>(i), 60) + "\n";
  }
  std::string ref = dir + "/ref.fa";
  // Mode "wu" writes plain text without compression. The file must be closed before fai_build
  // reads it back, or its tail could be missing from the index.
  BGZF* rf = bgzf_open(ref.c_str(), "wu");
  if (rf == nullptr || !put(rf, fa) || bgzf_close(rf) != 0) return false;
  if (fai_build(ref.c_str()) != 0) return false;

  std::string vcf = dir + "/calls.vcf.gz", maf = dir + "/calls.maf";
  BGZF* vf = bgzf_open(vcf.c_str(), "w");
  BGZF* mf = bgzf_open(maf.c_str(), "wu");
  if (vf == nullptr || mf == nullptr) return false;
  std::string head = "##fileformat=VCFv4.2\n";
  for (int c = 0; c < kContigs; c++)
    head += "##contig=<ID=chr" + std::to_string(c + 1) +
            ",length=" + std::to_string(kContigLength) + ">\n";
  head +=
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (int s = 0; s < kSamples; s++) head += "\tS" + std::to_string(s + 1);
  bool ok = put(vf, head + "\n") &&
            put(mf,
                "#version 2.4\nChromosome\tStart_Position\tReference_Allele\t"
                "Tumor_Seq_Allele2\tTumor_Sample_Barcode\n");
  // With these constants per is 200000 records a contig and gap is 20 bases.
  int64_t per = kRecords / kContigs, gap = kContigLength / per;
  std::string line, lines;
  for (int c = 0; ok && c < kContigs; c++) {
    for (int64_t k = 0; ok && k < per; k++) {
      // Each record has its own stretch of 20 bases: k = 0 gives 2 to 19, k = 1 gives 22 to 39,
      // and the last k at most 3999999. Positions therefore rise strictly without a sort, and each
      // has a base on both sides for its SBS96 context.
      int64_t pos = 2 + k * gap + draw(static_cast<uint32_t>(gap - 2));
      char r = genome[c][static_cast<size_t>(pos - 1)];
      // Steps 1 to 3 places round ACGT, so alt is never the reference base: G, at index 2, becomes
      // T, A or C.
      std::string alt(1,
                      "ACGT"[(std::string("ACGT").find(r) + 1 + draw(3)) % 4]);
      // An insertion of T after the reference base replaces the substitution, whose draw is
      // already spent.
      if (draw(20) == 0) alt = std::string(1, r) + "T";
      int one = static_cast<int>(draw(kSamples));
      // -1 means no second sample. The draw may also repeat the first one.
      int two = draw(10) == 0 ? static_cast<int>(draw(kSamples)) : -1;
      std::string chrom = "chr" + std::to_string(c + 1);
      line = chrom + "\t" + std::to_string(pos) + "\t.\t" + r + "\t" + alt +
             "\t.\tPASS\t.\tGT";
      for (int s = 0; s < kSamples; s++)
        line += s == one || s == two ? "\t0/1" : "\t0/0";
      lines += line + "\n";
      // A repeated sample is turned into -1 here, so the MAF gets one line for it, as the VCF has
      // one genotype.
      for (int s : {one, two == one ? -1 : two}) {
        if (s < 0) continue;
        ok =
            ok && put(mf, chrom + "\t" + std::to_string(pos) + "\t" + r + "\t" +
                              alt + "\tS" + std::to_string(s + 1) + "\n");
      }
      // Text goes out in batches of a little over 1 MiB. The comma keeps the clear under the if;
      // what is left after the loops is written below.
      if (lines.size() > (1u << 20)) ok = ok && put(vf, lines), lines.clear();
    }
  }
  ok = ok && put(vf, lines);
  // ok stands last so that an earlier failed write does not skip the closes.
  ok = bgzf_close(vf) == 0 && bgzf_close(mf) == 0 && ok;
  if (!ok) return false;

  // The BCF is converted from the finished VCF, not generated again, so both hold the same
  // records. This needs the VCF closed first.
  htsFile* in = hts_open(vcf.c_str(), "r");
  htsFile* out = hts_open((dir + "/calls.bcf").c_str(), "wb");
  bcf_hdr_t* h = in != nullptr ? bcf_hdr_read(in) : nullptr;
  ok = h != nullptr && out != nullptr && bcf_hdr_write(out, h) == 0;
  bcf1_t* rec = bcf_init();
  while (ok && bcf_read(in, h, rec) == 0) ok = bcf_write(out, h, rec) == 0;
  bcf_destroy(rec);
  if (h != nullptr) bcf_hdr_destroy(h);
  if (in != nullptr) hts_close(in);
  // The close is checked because it writes out the last buffered records.
  return out != nullptr && hts_close(out) == 0 && ok;
}

bool many(const std::string& dir, int n) {
  std::string genome, fa = ">chr1\n";
  // The length must agree with the 100000 in the contig line of each file's header.
  for (int i = 0; i < 100000; i++) genome += "ACGT"[draw(4)];
  for (size_t i = 0; i < genome.size(); i += 60)
    fa += genome.substr(i, 60) + "\n";
  std::string ref = dir + "/ref.fa";
  BGZF* rf = bgzf_open(ref.c_str(), "wu");
  if (rf == nullptr || !put(rf, fa) || bgzf_close(rf) != 0) return false;
  if (fai_build(ref.c_str()) != 0) return false;
  for (int k = 1; k <= n; k++) {
    std::string text =
        "##fileformat=VCFv4.2\n##contig=<ID=chr1,length=100000>\n"
        "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"g\">\n"
        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts" +
        std::to_string(k) + "\n";
    // Steps of 1 to 8000 average about 4000 bases, which gives some 25 records over 100000. The
    // start at 2 and the bound of 99999 leave a neighbour on both sides of each position.
    for (int64_t pos = 2 + draw(4000); pos < 99999; pos += 1 + draw(8000)) {
      char r = genome[static_cast<size_t>(pos - 1)];
      char a = "ACGT"[(std::string("ACGT").find(r) + 1 + draw(3)) % 4];
      text += "chr1\t" + std::to_string(pos) + "\t.\t" + r + "\t" + a +
              "\t.\tPASS\t.\tGT\t0/1\n";
    }
    std::string name = dir + "/s" + std::to_string(k) + ".vcf";
    BGZF* f = bgzf_open(name.c_str(), "wu");
    if (f == nullptr || !put(f, text) || bgzf_close(f) != 0) return false;
  }
  return true;
}

// Returns the exit code: 1 at the first build that fails, with no times printed, otherwise 0.
int run(const std::string& dir, const std::string& file, int runs) {
  std::string ref = dir + "/ref.fa", calls = dir + "/" + file;
  std::vector<double> seconds;
  int64_t counted = 0;
  for (int i = 0; i < runs; i++) {
    // Options and table are made anew for each run and before the clock starts, so no run adds to
    // an earlier one's table.
    callopts c;
    c.files.push_back(calls.c_str());
    c.reference = ref.c_str();
    c.types = kTypesSbs96;
    callstable t;
    status err;
    auto start = std::chrono::steady_clock::now();
    if (!buildcalls(c, &t, &err)) {
      std::fprintf(stderr, "bench_calls: %s\n", err.message.c_str());
      return 1;
    }
    // Read while t still exists, so freeing the table is not timed.
    auto end = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(end - start).count());
    // Keeps the last run's count; every run reads the same files.
    counted = t.calls;
  }
  // Sorting puts the least first and the greatest last. For an even number of runs the median
  // printed is the upper of the middle two: with 4 runs, the third smallest.
  std::sort(seconds.begin(), seconds.end());
  std::printf(
      "%s: median %.3f s, least %.3f, greatest %.3f (%d runs), %lld "
      "calls counted\n",
      file.c_str(), seconds[seconds.size() / 2], seconds.front(),
      seconds.back(), runs, static_cast<long long>(counted));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  // argc counts the program's name too, so make takes exactly one argument; a wrong number falls
  // through to the usage text.
  if (what == "make" && argc == 3) return make(argv[2]) ? 0 : 1;
  if (what == "many" && argc == 4)
    return many(argv[2], std::atoi(argv[3])) ? 0 : 1;
  if (what == "run" && argc == 5)
    return run(argv[2], argv[3], std::atoi(argv[4]));
  std::fprintf(stderr,
               "usage: bench_calls make DIR | bench_calls many DIR N | "
               "bench_calls run DIR FILE RUNS\n");
  // Wrong usage exits with 2, to tell it from the 1 of a command that failed.
  return 2;
}
