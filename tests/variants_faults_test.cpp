// Variant calls through the built program: every fault named with its
// file and place and its own exit status, and the position spectrum of a
// target region with and without --unique against counts by hand.
#include <gtest/gtest.h>

#include "batchrun.h"
#include "variantfix.h"

namespace {

using strings = std::vector<std::string>;

// chr1 of 40 bases (positions 1-40 as written), chr2 of 12.
const contigs kGenome = {{"chr1", "ACGTACGTTGCAACGTACGTAAACCCGGGTTTACGTACGT"},
                         {"chr2", "GGGGAAAACCCC"}};

const char kHead[] =
    "##fileformat=VCFv4.2\n##contig=<ID=chr1>\n##contig=<ID=chr2>\n"
    "##contig=<ID=chr9>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"g\">\n"
    "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"d\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\n";

// Puts the shared header before records given as text, so each test writes only the lines it is
// about. The sample columns are fixed at S1 and S2, which are columns 10 and 11 of the header
// line.
std::string vcf(const std::string& body) { return kHead + body; }

const char kMafHead[] =
    "#version 2.4\nHugo_Symbol\tChromosome\tStart_Position\t"
    "Reference_Allele\tTumor_Seq_Allele2\tTumor_Sample_Barcode\n";

// Each fault: its files, the arguments after -n, its exit status, a part
// of its message and the place that must lead it on standard error.
TEST(VariantFaultsTest, EachFaultIsNamedWithItsPlace) {
  const struct {
    const char* name;
    // Name and text of each file put in the scratch directory before the run; empty where the
    // fault is that the file does not exist.
    std::vector<std::pair<std::string, std::string>> files;
    strings args;
    // In these cases 65 goes with content that cannot be used, 64 with an option that is missing,
    // and 9 with a file that cannot be opened or read with its index.
    int status;
    const char* part;
    // As exact as the fault allows: file, line and column for a field, file and line for a whole
    // line, the file alone for the rest. The closing colon and space matter: "v.vcf:9: " does not
    // match a message that goes on to a column.
    const char* place;
  } cases[] = {
      {"REF mismatches, counted",
       {{"v.vcf", vcf("chr1\t2\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n"
                      "chr1\t5\t.\tT\tC\t.\tPASS\t.\tGT\t0/1\t0/1\n"
                      "chr1\t6\t.\tC\tT\t.\tPASS\t.\tGT\t0/1\t0/1\n"
                      "chr2\t3\t.\tA\tT\t.\tPASS\t.\tGT\t0/1\t0/1\n")}},
       {"-f", "v.vcf", "--reference", "ref.fa"},
       65,
       "REF T at chr1:5 is not the reference's A (2 of the 4 REFs checked "
       "differ",
       "v.vcf:9:4: "},
      {"a MAF's REF mismatch, in its own column",
       {{"m.maf", std::string(kMafHead) + "G\tchr1\t2\tC\tA\tT1\n" +
                      "G\tchr1\t3\tC\tA\tT1\n"}},
       {"-f", "m.maf", "--mutation-types", "sbs6", "--reference", "ref.fa"},
       65,
       "REF C at chr1:3 is not the reference's G",
       "m.maf:4:4: "},
      {"a contig the reference lacks",
       {{"v.vcf", vcf("chr1\t2\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n"
                      "chr9\t5\t.\tT\tC\t.\tPASS\t.\tGT\t0/1\t0/1\n")}},
       {"-f", "v.vcf", "--reference", "ref.fa"},
       65,
       "the contig chr9 is not in the reference ref.fa",
       "v.vcf:9:1: "},
      {"a contig named without its chr",
       {{"m.maf", std::string(kMafHead) + "G\t2\t3\tG\tA\tT1\n"}},
       {"-f", "m.maf", "--reference", "ref.fa"},
       65,
       "the contig 2 is not in the reference ref.fa (which has chr2)",
       "m.maf:3:2: "},
      {"a position past the contig's end",
       {{"v.vcf", vcf("chr2\t13\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n")}},
       {"-f", "v.vcf", "--reference", "ref.fa"},
       65,
       "position 13 is past the end of chr2 (12 bases",
       "v.vcf:8:2: "},
      {"a VCF without samples",
       {{"v.vcf",
         "##fileformat=VCFv4.2\n##contig=<ID=chr1>\n"
         "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
         "chr1\t2\t.\tC\tA\t.\tPASS\t.\n"}},
       {"-f", "v.vcf", "--reference", "ref.fa"},
       65,
       "the VCF holds no samples",
       "v.vcf:3: "},
      {"a sample in two files",
       {{"a.vcf", vcf("chr1\t2\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n")},
        {"b.vcf", vcf("chr1\t6\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n")}},
       {"-f", "a.vcf", "-f", "b.vcf", "--mutation-types", "sbs6"},
       65,
       "the sample S1 is named twice (in a.vcf)",
       "b.vcf:7:10: "},
      {"a sample named twice in one header",
       {{"v.vcf",
         "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\t"
         "FILTER\tINFO\tFORMAT\tS1\tS2\tS1\n"}},
       {"-f", "v.vcf", "--mutation-types", "sbs6"},
       65,
       "the sample S1 is named twice in the header",
       "v.vcf:2:12: "},
      {"a record of too few fields",
       {{"v.vcf", vcf("chr1\t2\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n"
                      "chr1\t3\t.\tC\tA\t.\tPASS\t.\tGT\n")}},
       {"-f", "v.vcf", "--mutation-types", "sbs6"},
       65,
       "the record cannot be read as VCF: too few fields",
       "v.vcf:9: "},
      {"a POS that is no position",
       {{"v.vcf", vcf("chr1\tx\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n")}},
       {"-f", "v.vcf", "--mutation-types", "sbs6"},
       65,
       "POS is not a position",
       "v.vcf:8:2: "},
      {"a record without genotypes",
       {{"v.vcf", vcf("chr1\t2\t.\tC\tA\t.\tPASS\t.\tDP\t3\t4\n")}},
       {"-f", "v.vcf", "--mutation-types", "sbs6"},
       65,
       "the record has no genotypes (GT)",
       "v.vcf:8:9: "},
      {"a MAF without an allele's column",
       {{"m.maf",
         "#version 2.4\nChromosome\tStart_Position\tReference_Allele\t"
         "Tumor_Sample_Barcode\nchr1\t2\tC\tT1\n"}},
       {"-f", "m.maf", "--mutation-types", "sbs6"},
       65,
       "the MAF header has no Tumor_Seq_Allele2 column",
       "m.maf:2: "},
      {"a start that is no position",
       {{"m.maf", std::string(kMafHead) + "G\tchr1\t2\tC\tA\tT1\n" +
                      "G\tchr1\t7x\tG\tA\tT1\n"}},
       {"-f", "m.maf", "--mutation-types", "sbs6"},
       65,
       "Start_Position is not a position",
       "m.maf:4:3: "},
      {"a short MAF line",
       {{"m.maf", std::string(kMafHead) + "G\tchr1\t2\tC\n"}},
       {"-f", "m.maf", "--mutation-types", "sbs6"},
       65,
       "the line has 4 fields, the header 6",
       "m.maf:3: "},
      {"a table of counts given as calls",
       {{"t.csv", "c,a,b\nx,1,2\ny,3,4\n"}},
       {"-f", "t.csv", "--mutation-types", "sbs6"},
       65,
       "neither a VCF, a BCF nor a MAF",
       "t.csv: "},
      {"every call left out",
       {{"v.vcf", vcf("chr1\t2\t.\tC\tCA\t.\tPASS\t.\tGT\t0/1\t0/1\n")}},
       {"-f", "v.vcf", "--mutation-types", "sbs6"},
       65,
       "no sample has a call counted",
       "v.vcf: "},
      {"sbs96 without a reference",
       {{"v.vcf", vcf("")}},
       {"-f", "v.vcf", "--write-table", "t.tsv"},
       64,
       "sbs96 needs --reference GENOME.fa",
       "v.vcf: "},
      {"a reference without its index",
       {{"v.vcf", vcf("")}, {"bare.fa", ">chr1\nACGT\n"}},
       {"-f", "v.vcf", "--reference", "bare.fa"},
       9,
       "the reference cannot be read with its index",
       "bare.fa: "},
      {"a file that is not there",
       {},
       {"-f", "none.vcf", "--mutation-types", "sbs6"},
       9,
       "cannot be opened (No such file or directory)",
       "none.vcf: "},
  };
  for (const auto& c : cases) {
    // Adds the case's name to any failure below, since the checks are the same lines for every
    // case.
    SCOPED_TRACE(c.name);
    Scratch s;
    // Written for every case, also those that never name it, so a case needs to list only its own
    // files. The ASSERT ends the whole test, not just this case, as nothing after it would mean
    // much without the reference.
    ASSERT_TRUE(writereference(s.dir() + "/ref.fa", kGenome, false));
    for (const auto& f : c.files) s.put(f.first, f.second);
    // The JSON format is asked for in every case because the fault is checked twice, as text on
    // standard error and as the error object.
    strings args = {"-n", "10", "--format", "json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = runprogram(s.dir(), args, "");
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_TRUE(has(o.err, std::string("mcspectra: ") + c.place + "")) << o.err;
    EXPECT_TRUE(has(o.err, c.part)) << o.err;
    // The error object must agree with the process: its code is the exit status, and its message
    // holds the same part as the text on standard error.
    JValue e = json(o)["error"];
    EXPECT_EQ(e["code"].num, c.status);
    EXPECT_TRUE(has(e["message"].str, c.part)) << e["message"].str;
  }
}

// A BCF has records, not lines: its faults name the record.
TEST(VariantFaultsTest, ABcfsFaultNamesItsRecord) {
  Scratch s;
  ASSERT_TRUE(writereference(s.dir() + "/ref.fa", kGenome, false));
  // The first record agrees with the reference (chr1:2 is C) and the second does not (chr1:3 is
  // G), so a count that starts at 0 or stops at the first record would not give "record 2".
  s.put("v.vcf", vcf("chr1\t2\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n"
                     "chr1\t3\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n"));
  ASSERT_TRUE(rewritevcf(s.dir() + "/v.vcf", s.dir() + "/v.bcf", "wb"));
  Outcome o = runprogram(
      s.dir(), {"-n", "10", "-f", "v.bcf", "--reference", "ref.fa"}, "");
  EXPECT_EQ(o.status, 65);
  EXPECT_TRUE(has(o.err,
                  "mcspectra: v.bcf: record 2, REF: REF C at chr1:3 "
                  "is not the reference's G"))
      << o.err;
  // A bgzipped VCF cut short is told as one, at the line it stopped
  // (its blocks of 64 KiB: the cut within the first, or past it).
  std::string many;
  // About 34 bytes a record makes some 270 KB of text, more than four blocks of 64 KiB, so half of
  // the compressed file lies past the first block. POS runs from 2 to 31 over and over with REF C
  // throughout; that does no harm, as the runs below name no reference to check it against.
  for (int i = 0; i < 8000; i++) {
    many += "chr1\t" + std::to_string(2 + i % 30) +
            "\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n";
  }
  s.put("v.vcf", vcf(many));
  ASSERT_TRUE(rewritevcf(s.dir() + "/v.vcf", s.dir() + "/v.vcf.gz", "wz"));
  std::string whole = readall(s.dir() + "/v.vcf.gz");
  // 100 bytes end inside the first block, before any of it can be unpacked; half the file leaves
  // whole blocks to read before the break.
  for (size_t keep : {size_t{100}, whole.size() / 2}) {
    s.put("cut.vcf.gz", whole.substr(0, keep));
    o = runprogram(s.dir(),
                   {"-n", "10", "-f", "cut.vcf.gz", "--mutation-types", "sbs6"},
                   "");
    EXPECT_EQ(o.status, 65);
    EXPECT_TRUE(has(o.err, "the file cannot be read on (cut short")) << o.err;
    // Only the file is checked here, with no line number, because the line reached depends on
    // where the cut falls.
    EXPECT_TRUE(has(o.err, "mcspectra: cut.vcf.gz:")) << o.err;
  }
}

// The options of calls that cannot run: usage errors, before any file is
// read.
TEST(VariantFaultsTest, OptionsThatDoNotFitAreUsageErrors) {
  // No case has a name of its own; the expected part of the message serves as the label when a
  // status is wrong.
  const struct {
    strings args;
    const char* part;
  } cases[] = {
      {{"-n", "9", "--mutation-types", "dbs78"},
       "--mutation-types dbs78 is not built yet"},
      {{"-n", "9", "--mutation-types", "id83"},
       "--mutation-types id83 is not built yet"},
      {{"-n", "9", "--mutation-types", "sbs192"}, "invalid mutation types"},
      {{"-n", "9", "--mutation-types", "position"}, "needs --region"},
      {{"-n", "9", "--region", "chr1:30-20"}, "invalid region"},
      {{"-n", "9", "--region", "chr1"}, "invalid region"},
      {{"-f", "a.vcf", "-f", "b.vcf"}, "several -f are read in batch mode"},
      {{"--reference", "g.fa"}, "need -n"},
      {{"-n", "9", "-f", "-", "--mutation-types", "sbs6"},
       "-f - cannot be given with variant calls"},
  };
  for (const auto& c : cases) {
    // None of the files named in the arguments is created, so status 64 instead of 9 shows that
    // the options were judged first. The temporary Scratch lives to the end of this statement,
    // past the end of the run.
    Outcome o = runprogram(Scratch().dir(), c.args, "");
    EXPECT_EQ(o.status, 64) << c.part;
    EXPECT_TRUE(has(o.err, c.part)) << o.err;
  }
}

// A target gene's spectrum by position, from a MAF of cultures: the calls
// in the region counted by hand, a culture's repeated call (a jackpot)
// counted once with --unique, and every kind of change kept.
TEST(VariantFaultsTest, PositionSpectrumOfARegion) {
  Scratch s;
  ASSERT_TRUE(writereference(s.dir() + "/ref.fa", kGenome, false));
  // In chr1:10-30: G at 10, C at 11, A at 13, G at 15, C at 24. Outside:
  // chr1:5 and chr2:10.
  s.put("m.maf", std::string(kMafHead) +
                     "L\tchr1\t11\tC\tT\tC1\n"
                     "L\tchr1\t11\tC\tT\tC1\n"  // the jackpot
                     "L\tchr1\t11\tC\tT\tC1\n"
                     "L\tchr1\t11\tC\tT\tC2\n"
                     "L\tchr1\t10\tG\tA\tC2\n"
                     "L\tchr1\t10\tG\tA\tC1\n"
                     "L\tchr1\t24\tC\tA\tC1\n"
                     "L\tchr1\t24\tC\tT\tC2\n"
                     "L\tchr1\t15\tG\t-\tC2\n"  // a deletion
                     "L\tchr1\t5\tA\tT\tC1\n"
                     "L\tchr2\t10\tC\tT\tC2\n"
                     "L\tchr1\t13\tA\tG\tC1\n");
  // The counts by hand: C1, C2 in each category, in position order.
  const strings labels = {"10 G>A", "11 C>T", "13 A>G",
                          "15 G>-", "24 C>A", "24 C>T"};
  // C1 has 11 C>T on three lines and C2 on one, hence {3, 1}. The call at 10 stays G>A: position
  // labels keep the bases as written and are not turned to the C or T strand as in sbs6 and sbs96.
  // The two changes at 24 are separate rows.
  const std::vector<std::vector<int64_t>> plain = {{1, 1}, {3, 1}, {1, 0},
                                                   {0, 1}, {1, 0}, {0, 1}};
  // Only 11 C>T changes, from {3, 1} to {1, 1}. Repeats are dropped within a sample, so C2 keeps
  // its own call of the same change.
  const std::vector<std::vector<int64_t>> unique = {{1, 1}, {1, 1}, {1, 0},
                                                    {0, 1}, {1, 0}, {0, 1}};
  for (bool once : {false, true}) {
    strings args = {"-n",
                    "500",
                    "-s",
                    "2",
                    "-f",
                    "m.maf",
                    "--mutation-types",
                    "position",
                    "--region",
                    "chr1:10-30",
                    "--reference",
                    "ref.fa",
                    "--write-table",
                    "p.tsv",
                    "--format",
                    "json"};
    if (once) args.push_back("--unique");
    Outcome o = runprogram(s.dir(), args, "");
    ASSERT_EQ(o.status, 0) << o.err;
    readtable t = parsetable(readall(s.dir() + "/p.tsv"));
    EXPECT_EQ(t.names, (strings{"MutationType", "C1", "C2"}));
    // Labels are compared whole and in order before any count is looked up, so a row for chr1:5 or
    // chr2:10, both outside the region, would fail here.
    ASSERT_EQ(t.labels, labels);
    for (size_t i = 0; i < labels.size(); i++)
      EXPECT_EQ(t.counts[labels[i]], (once ? unique : plain)[i]) << labels[i];
    JValue v = json(o);
    // Six categories with or without --unique, because dropping repeats lowers a count but never
    // empties a row.
    EXPECT_EQ(v["rows"].num, 6);
    std::string warnings;
    for (const JValue& w : v["warnings"].arr) warnings += w.str;
    // Compared with once rather than just expected, so the warning must also be absent from the
    // plain run. The 2 are C1's second and third lines at 11.
    EXPECT_EQ(has(warnings, "--unique: 2 repeated calls"), once) << warnings;
  }
}

// A VCF's records outside the region are left out before anything else
// (their FILTER, their contig, their alleles), with every kind of table.
TEST(VariantFaultsTest, ARegionKeepsOnlyItsRecords) {
  Scratch s;
  ASSERT_TRUE(writereference(s.dir() + "/ref.fa", kGenome, false));
  // Each record outside the region would show if it were looked at: chr1:35 has REF C where the
  // reference has G, as well as a failing FILTER, and chr9 is not in the reference at all. Inside,
  // 13 is the one record that fails its FILTER.
  s.put("v.vcf", vcf("chr1\t5\t.\tA\tT\t.\tPASS\t.\tGT\t0/1\t0/1\n"
                     "chr1\t11\t.\tC\tT\t.\tPASS\t.\tGT\t0/1\t1/1\n"
                     "chr1\t13\t.\tA\tG\t.\tq10\t.\tGT\t0/1\t0/1\n"
                     "chr1\t24\t.\tC\tA,T\t.\tPASS\t.\tGT\t0/2\t1/2\n"
                     "chr1\t35\t.\tC\tG\t.\tq10\t.\tGT\t0/1\t0/1\n"
                     "chr2\t11\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n"
                     "chr9\t11\t.\tC\tA\t.\tPASS\t.\tGT\t0/1\t0/1\n"));
  // At 24 the alleles are A (1) and T (2): S1's 0/2 holds only T, while S2's 1/2 holds both, so
  // C>A is {0, 1} and C>T {1, 1}. S2's 1/1 at 11 counts once, not twice. In sbs6 the C>T calls of
  // 11 and 24 add up to {2, 2}.
  const struct {
    const char* types;
    strings labels;
    std::vector<std::vector<int64_t>> counts;  // S1, S2 by hand
  } cases[] = {
      {"position", {"11 C>T", "24 C>A", "24 C>T"}, {{1, 1}, {0, 1}, {1, 1}}},
      {"sbs6", {"C>A", "C>G", "C>T"}, {{0, 1}, {0, 0}, {2, 2}}},
  };
  for (const auto& c : cases) {
    Outcome o = runprogram(
        s.dir(),
        {"-n", "10", "-f", "v.vcf", "--reference", "ref.fa", "--region",
         "chr1:10-30", "--mutation-types", c.types, "--write-table", "r.tsv"},
        "");
    ASSERT_EQ(o.status, 0) << c.types << o.err;
    // One record, not two: 13 is counted, while 35 also has q10 but lies outside the region and is
    // dropped before its FILTER is read.
    EXPECT_TRUE(has(o.err, "left out 1 record whose FILTER")) << o.err;
    readtable t = parsetable(readall(s.dir() + "/r.tsv"));
    // A label missing from the table yields an empty vector, which differs from {0, 0}, so the C>G
    // row must be written even though nothing falls in it.
    for (size_t i = 0; i < c.labels.size(); i++)
      EXPECT_EQ(t.counts[c.labels[i]], c.counts[i]) << c.labels[i];
  }
}

}  // namespace
