// Spectra built from variant calls through the built program: the SBS96
// table of calls written as VCF, bgzipped VCF, BCF and MAF against counts
// made by a plain loop over the records, the table written and read back,
// one file a sample against one file of all, and the JSON warnings of
// what was left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "batchrun.h"
#include "variantfix.h"

namespace {

using strings = std::vector<std::string>;

char complement(char b) {
  return b == 'A' ? 'T' : b == 'C' ? 'G' : b == 'G' ? 'C' : 'A';
}

bool isbase(char b) { return b == 'A' || b == 'C' || b == 'G' || b == 'T'; }

// A contig of random bases (a plain LCG, seeded), with an N where asked.
std::string bases(uint32_t seed, size_t n, int64_t npos = 0) {
  std::string s;
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    s += "ACGT"[(seed >> 16) & 3];
  }
  if (npos > 0) s[static_cast<size_t>(npos - 1)] = 'N';
  return s;
}

const contigs kGenome = {{"chr1", bases(11, 300)},
                         {"chr2", bases(23, 150, 40)},
                         {"chrM", bases(37, 50)}};

const std::string& seqof(const std::string& contig) {
  for (const auto& k : kGenome)
    if (k.first == contig) return k.second;
  return kGenome[0].second;
}

std::string refat(const std::string& contig, int64_t pos, size_t len = 1) {
  return seqof(contig).substr(static_cast<size_t>(pos - 1), len);
}

// A base other than b, by k.
char other(char b, int k) {
  std::string rest;
  for (char x : std::string("ACGT"))
    if (x != b) rest += x;
  return rest[static_cast<size_t>(k % 3)];
}

const strings kSamples = {"S1", "S2", "S3"};

// The records: the cases at the edges written out, then random
// substitutions on every contig.
std::vector<vrec> records() {
  auto snv = [](const char* c, int64_t pos, int k, const char* filter,
                strings gts) {
    std::string r = refat(c, pos);
    return vrec{c, pos, r, {std::string(1, other(r[0], k))}, filter, gts};
  };
  std::vector<vrec> v = {
      snv("chr1", 1, 0, "PASS", {"0/1", "0/1", "0/0"}),    // contig start
      snv("chr1", 300, 1, "PASS", {"0/1", "1/1", "0/1"}),  // contig end
      snv("chr2", 39, 2, ".", {"0/1", "0/0", "0/0"}),      // beside an N
      snv("chr2", 41, 0, ".", {"1/1", "0/0", "0/0"}),
      snv("chr1", 50, 1, "LowQual", {"0/1", "0/1", "0/1"}),
      snv("chr1", 51, 2, "q10;LowQual", {"0/1", "0/1", "0/1"}),
      snv("chr1", 60, 0, "PASS", {"./.", "1", ".|1"}),
  };
  // Multi-allelic, with the second allele held alone and with the first.
  std::string r = refat("chr1", 70);
  v.push_back({"chr1",
               70,
               r,
               {std::string(1, other(r[0], 0)), std::string(1, other(r[0], 1))},
               "PASS",
               {"0/2", "1|0", "1/2"}});
  // An indel, a two-base substitution, and "AC>A,TC" (an indel, and the
  // substitution of its first base).
  std::string two = refat("chr1", 80, 2);
  v.push_back(
      {"chr1", 80, two, {two.substr(0, 1)}, "PASS", {"0/1", "0/0", "0/0"}});
  v.push_back({"chr1",
               90,
               refat("chr1", 90, 2),
               {std::string(1, other(refat("chr1", 90)[0], 0)) +
                other(refat("chr1", 91)[0], 0)},
               "PASS",
               {"0/0", "0/1", "0/0"}});
  std::string ac = refat("chr1", 100, 2);
  v.push_back({"chr1",
               100,
               ac,
               {ac.substr(0, 1), std::string(1, other(ac[0], 2)) + ac[1]},
               ".",
               {"0/1", "0/2", "1/2"}});
  // The same call twice (a duplicate line).
  v.push_back(snv("chr2", 100, 1, "PASS", {"0/1", "0/0", "1/1"}));
  v.push_back(v.back());
  uint32_t seed = 99;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const strings gts = {"0/0", "0/1", "1/1", "./.", "0|1", "0/0"};
  for (const auto& k : kGenome) {
    for (int64_t pos = 110; pos < static_cast<int64_t>(k.second.size());
         pos += 1 + static_cast<int64_t>(next(3))) {
      if (k.first == "chr1" && pos > 280) break;
      if (refat(k.first, pos) == "N") continue;
      strings g;
      for (size_t s = 0; s < kSamples.size(); s++) g.push_back(gts[next(6)]);
      v.push_back(snv(k.first.c_str(), pos, static_cast<int>(next(3)),
                      next(5) == 0 ? "LowQual" : "PASS", g));
    }
  }
  for (int64_t pos = 2; pos < 40; pos += 3) {  // chrM from its start
    v.push_back(snv("chrM", pos, static_cast<int>(pos % 3), "PASS",
                    {"0/1", pos % 2 ? "1/1" : "0/0", "0|1"}));
  }
  return v;
}

// What the program is to count, worked out record by record: each
// sample's SBS96 counts, and the calls left out.
struct expected {
  std::map<std::string, std::vector<int64_t>> sbs96;
  int64_t filtered = 0, indels = 0, multibase = 0, nocontext = 0;
  int64_t nocontextlines = 0;  // a MAF's: one a sample
};

expected expect(const std::vector<vrec>& recs, bool unique) {
  expected e;
  std::set<std::string> seen;
  for (const vrec& r : recs) {
    if (r.filter != "PASS" && r.filter != ".") {
      e.filtered++;
      continue;
    }
    const std::string& seq = seqof(r.contig);
    for (size_t k = 1; k <= r.alts.size(); k++) {
      const std::string& alt = r.alts[k - 1];
      std::vector<size_t> who;
      for (size_t s = 0; s < r.gts.size(); s++)
        if (allelesof(r.gts[s]).count(static_cast<int>(k))) who.push_back(s);
      if (who.empty()) continue;
      if (alt.size() != r.ref.size()) {
        e.indels++;
        continue;
      }
      // A substitution: the alleles differ at one place.
      int differ = 0;
      size_t at = 0;
      for (size_t i = 0; i < alt.size(); i++)
        if (alt[i] != r.ref[i]) differ++, at = i;
      if (differ != 1) {
        e.multibase++;
        continue;
      }
      int64_t p = r.pos + static_cast<int64_t>(at);
      if (p == 1 || p == static_cast<int64_t>(seq.size()) ||
          !isbase(seq[p - 2]) || !isbase(seq[p])) {
        e.nocontext++;
        e.nocontextlines += static_cast<int64_t>(who.size());
        continue;
      }
      char five = seq[p - 2], ref = r.ref[at], a = alt[at], three = seq[p];
      if (ref == 'A' || ref == 'G') {
        std::swap(five, three);
        five = complement(five);
        three = complement(three);
        ref = complement(ref);
        a = complement(a);
      }
      std::string label =
          std::string(1, five) + "[" + ref + ">" + a + "]" + three;
      std::vector<int64_t>& row = e.sbs96[label];
      row.resize(kSamples.size());
      for (size_t s : who) {
        std::string key = kSamples[s] + r.contig + std::to_string(p) + alt;
        if (!unique || seen.insert(key).second) row[s]++;
      }
    }
  }
  return e;
}

// The MAF of the same calls: a line for each sample's call.
std::string maftext(const std::vector<vrec>& recs) {
  std::string t =
      "#version 2.4\nHugo_Symbol\tChromosome\tStart_Position\tEnd_Position\t"
      "Reference_Allele\tTumor_Seq_Allele1\tTumor_Seq_Allele2\tFILTER\t"
      "Tumor_Sample_Barcode\n";
  for (const vrec& r : recs) {
    for (size_t s = 0; s < r.gts.size(); s++) {
      for (int k : allelesof(r.gts[s])) {
        if (k == 0) continue;
        t += "G\t" + r.contig + "\t" + std::to_string(r.pos) + "\t0\t" + r.ref +
             "\t" + r.ref + "\t" + r.alts[k - 1] + "\t" + r.filter + "\t" +
             kSamples[s] + "\n";
      }
    }
  }
  return t;
}

// The 96 categories in their usual order.
strings sbs96labels() {
  strings v;
  for (const char* sub : {"C>A", "C>G", "C>T", "T>A", "T>C", "T>G"})
    for (char five : std::string("ACGT"))
      for (char three : std::string("ACGT"))
        v.push_back(std::string(1, five) + "[" + sub + "]" + three);
  return v;
}

// The calls in each form against the loop's counts, with either
// reference.
TEST(VariantCallsTest, Sbs96CountsMatchAPlainLoopInEveryFormat) {
  Scratch s;
  std::vector<vrec> recs = records();
  s.put("calls.vcf", vcftext(kGenome, kSamples, recs));
  s.put("calls.maf", maftext(recs));
  ASSERT_TRUE(writereference(s.dir() + "/ref.fa", kGenome, false));
  ASSERT_TRUE(writereference(s.dir() + "/ref.fa.gz", kGenome, true));
  ASSERT_TRUE(
      rewritevcf(s.dir() + "/calls.vcf", s.dir() + "/calls.vcf.gz", "wz"));
  ASSERT_TRUE(rewritevcf(s.dir() + "/calls.vcf", s.dir() + "/calls.bcf", "wb"));
  for (bool unique : {false, true}) {
    expected e = expect(recs, unique);
    for (const char* file :
         {"calls.vcf", "calls.vcf.gz", "calls.bcf", "calls.maf"}) {
      for (const char* ref : {"ref.fa", "ref.fa.gz"}) {
        SCOPED_TRACE(std::string(file) + " " + ref + (unique ? " unique" : ""));
        strings args = {
            "-n", "20", "-s",          "3", "--format",      "json",
            "-f", file, "--reference", ref, "--write-table", "t.tsv"};
        if (unique) args.push_back("--unique");
        Outcome o = runprogram(s.dir(), args, "");
        ASSERT_EQ(o.status, 0) << o.err;
        readtable t = parsetable(readall(s.dir() + "/t.tsv"));
        EXPECT_EQ(t.names, (strings{"MutationType", "S1", "S2", "S3"}));
        ASSERT_EQ(t.labels, sbs96labels());
        for (const std::string& l : t.labels) {
          std::vector<int64_t> want =
              e.sbs96.count(l) ? e.sbs96.at(l) : std::vector<int64_t>(3, 0);
          EXPECT_EQ(t.counts[l], want) << l;
        }
        JValue v = json(o);
        std::string warnings;
        for (const JValue& w : v["warnings"].arr) warnings += w.str + "\n";
        bool maf = std::string(file) == "calls.maf";  // it counts lines
        int64_t nocontext = maf ? e.nocontextlines : e.nocontext;
        EXPECT_TRUE(has(warnings, "left out " + std::to_string(nocontext) +
                                      " substitutions without a "
                                      "trinucleotide context"))
            << warnings;
        if (!maf) {
          EXPECT_TRUE(has(warnings, "left out " + std::to_string(e.filtered) +
                                        " records whose FILTER"))
              << warnings;
          EXPECT_TRUE(has(warnings, "left out " + std::to_string(e.indels) +
                                        " indels, " +
                                        std::to_string(e.multibase) +
                                        " multi-base substitution"))
              << warnings;
        }
        EXPECT_EQ(has(warnings, "--unique: "), unique) << warnings;
      }
    }
  }
  // --all-filters counts the records the FILTER left out.
  Outcome o = runprogram(s.dir(),
                         {"-n", "0", "-f", "calls.vcf", "--reference", "ref.fa",
                          "--all-filters", "--write-table", "a.tsv"},
                         "");
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<vrec> all = recs;
  for (vrec& r : all) r.filter = "PASS";
  expected e = expect(all, false);
  readtable t = parsetable(readall(s.dir() + "/a.tsv"));
  for (const std::string& l : t.labels) {
    std::vector<int64_t> want =
        e.sbs96.count(l) ? e.sbs96.at(l) : std::vector<int64_t>(3, 0);
    EXPECT_EQ(t.counts[l], want) << l;
  }
  EXPECT_FALSE(has(o.err, "FILTER")) << o.err;
}

// The table written is read back as the same table: the same random
// tables, statistic, p value and categories, for the same seed.
TEST(VariantCallsTest, WrittenTableReadsBackAsTheSameRun) {
  Scratch s;
  std::vector<vrec> recs = records();
  s.put("calls.vcf", vcftext(kGenome, kSamples, recs));
  ASSERT_TRUE(writereference(s.dir() + "/ref.fa", kGenome, false));
  strings common = {"-n",       "2000", "-s",           "41",
                    "--format", "json", "--categories", "--exact"};
  strings fromcalls = common;
  for (const char* a :
       {"-f", "calls.vcf", "--reference", "ref.fa", "--write-table", "t.tsv",
        "--columns", "S1,S3", "--unique", "--report", "r.html"})
    fromcalls.push_back(a);
  Outcome a = runprogram(s.dir(), fromcalls, "");
  ASSERT_EQ(a.status, 0) << a.err;
  // The report's line that repeats the run names the calls' options.
  EXPECT_TRUE(has(readall(s.dir() + "/r.html"),
                  "-f calls.vcf --reference ref.fa --unique"));
  strings fromtable = common;
  for (const char* x : {"-f", "t.tsv", "--columns", "S1,S3"})
    fromtable.push_back(x);
  Outcome b = runprogram(s.dir(), fromtable, "");
  ASSERT_EQ(b.status, 0) << b.err;
  JValue x = json(a), y = json(b);
  for (const char* key : {"chi_square", "count", "p_value", "rows"})
    EXPECT_EQ(x[key].num, y[key].num) << key;
  ASSERT_EQ(x["spectra"].arr.size(), 2u);
  EXPECT_EQ(x["spectra"].arr[1].str, "S3");
  EXPECT_EQ(y["spectra"].arr[1].str, "S3");
  EXPECT_EQ(x["left_out"].arr.size(), y["left_out"].arr.size());
  EXPECT_EQ(x["exact"]["p"].num, y["exact"]["p"].num);
  ASSERT_EQ(x["categories"].arr.size(), y["categories"].arr.size());
  for (size_t i = 0; i < x["categories"].arr.size(); i++) {
    EXPECT_EQ(x["categories"].arr[i]["category"].str,
              y["categories"].arr[i]["category"].str);
  }
}

// One VCF a sample, named with -f each or listed in a file, gives the
// table of the VCF of all; a sample in two of them is refused.
TEST(VariantCallsTest, OneFileASampleGivesTheTableOfOneFileOfAll) {
  Scratch s;
  std::vector<vrec> recs = records();
  s.put("all.vcf", vcftext(kGenome, kSamples, recs));
  ASSERT_TRUE(writereference(s.dir() + "/ref.fa", kGenome, false));
  strings args = {"-n", "0", "--reference", "ref.fa"};
  for (size_t k = 0; k < kSamples.size(); k++) {
    std::vector<vrec> one = recs;
    for (vrec& r : one) r.gts = {r.gts[k]};
    std::string name = kSamples[k] + ".vcf";
    s.put(name, vcftext(kGenome, {kSamples[k]}, one));
    args.push_back("-f");
    args.push_back(name);
  }
  strings split = args, whole = {"-n", "0",       "--reference",   "ref.fa",
                                 "-f", "all.vcf", "--write-table", "b.tsv"};
  split.push_back("--write-table");
  split.push_back("a.tsv");
  Outcome a = runprogram(s.dir(), split, "");
  Outcome b = runprogram(s.dir(), whole, "");
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(readall(s.dir() + "/a.tsv"), readall(s.dir() + "/b.tsv"));
  // The same files, the first with -f and the others from a list with a
  // comment, a blank line and CR LF line ends.
  s.put("list.txt", "# the cultures\r\nS2.vcf\r\n\r\nS3.vcf\r\n");
  Outcome l = runprogram(s.dir(),
                         {"-n", "0", "--reference", "ref.fa", "-f", "S1.vcf",
                          "--file-list", "list.txt", "--write-table", "c.tsv"},
                         "");
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(readall(s.dir() + "/c.tsv"), readall(s.dir() + "/b.tsv"));
  s.put("gone.txt", "S1.vcf\nS9.vcf\n");
  l = runprogram(
      s.dir(), {"-n", "0", "--reference", "ref.fa", "--file-list", "gone.txt"},
      "");
  EXPECT_EQ(l.status, 9);
  EXPECT_TRUE(has(l.err, "mcspectra: S9.vcf: cannot be opened")) << l.err;
  s.put("none.txt", "# nothing\n");
  l = runprogram(
      s.dir(), {"-n", "0", "--reference", "ref.fa", "--file-list", "none.txt"},
      "");
  EXPECT_EQ(l.status, 65);
  EXPECT_TRUE(has(l.err, "mcspectra: none.txt: the list names no file"))
      << l.err;
  args.push_back("-f");
  args.push_back("S2.vcf");
  Outcome twice = runprogram(s.dir(), args, "");
  EXPECT_EQ(twice.status, 65);
  EXPECT_TRUE(has(twice.err, "mcspectra: S2.vcf:"));
  EXPECT_TRUE(has(twice.err, "the sample S2 is named twice (in S2.vcf)"))
      << twice.err;
}

}  // namespace
