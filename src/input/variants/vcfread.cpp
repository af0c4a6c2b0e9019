// A VCF or BCF through htslib: one spectrum per sample, a call for each
// alternate allele a sample's genotype holds.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/text.h"
#include "input/variants/readers.h"

namespace {

// The fields of a VCF line, numbered as a message names them.
enum : long { kChrom = 1, kPos = 2, kFilter = 7, kFormat = 9 };

// What the reading of one file holds.
struct vcfstate {
  tally* t;
  bcf_hdr_t* hdr;
  bcf1_t* rec;
  int32_t file;
  std::vector<int32_t> column;  // each sample's column of the table
  std::vector<int32_t> contig;  // each of the header's contigs', or -2
  int pass;                     // the header's number of PASS
  int32_t* gt = nullptr;
  int ngt = 0;
  std::vector<int32_t> who;
};

// Whether the record's FILTER lets it be counted: PASS, or '.' (none).
bool passes(const vcfstate& v) {
  const bcf1_t* r = v.rec;
  return r->d.n_flt == 0 || (r->d.n_flt == 1 && r->d.flt[0] == v.pass);
}

// The table's number of the record's contig (checked against the
// reference once per contig).
int32_t contigofrecord(vcfstate* v, where w, status* err) {
  int rid = v->rec->rid;
  if (rid < 0 || rid >= static_cast<int>(v->contig.size())) {
    v->contig.resize(static_cast<size_t>(rid < 0 ? 0 : rid) + 1, -2);
  }
  if (rid < 0) {
    faultat(*v->t, w, kChrom, "CHROM", "the record names no contig", err);
    return -1;
  }
  int32_t& k = v->contig[static_cast<size_t>(rid)];
  if (k == -2) {
    k = contigof(v->t, bcf_hdr_id2name(v->hdr, rid), w, kChrom, err);
  }
  return k;
}

// The calls of one record: one for each alternate allele some sample's
// genotype holds.
bool record(vcfstate* v, where w, status* err) {
  bcf1_t* r = v->rec;
  hts().bcf_unpack(r, BCF_UN_STR | BCF_UN_FLT);
  const callopts& o = *v->t->o;
  if (o.region != nullptr && r->rid >= 0 &&
      (o.regioncontig != bcf_hdr_id2name(v->hdr, r->rid) ||
       r->pos + 1 < o.regionstart || r->pos + 1 > o.regionend)) {
    return true;
  }
  if (!v->t->o->allfilters && !passes(*v)) {
    v->t->filtered++;
    return true;
  }
  int32_t contig = contigofrecord(v, w, err);
  if (contig < 0) return false;
  if (r->pos < 0) {
    return faultat(*v->t, w, kPos, "POS",
                   "POS is not a position (a whole number from 1)", err);
  }
  int n = hts().bcf_get_format_values(
      v->hdr, r, "GT", reinterpret_cast<void**>(&v->gt), &v->ngt, BCF_HT_INT);
  size_t samples = v->column.size();
  if (n <= 0 || static_cast<size_t>(n) % samples != 0) {
    return faultat(*v->t, w, kFormat, "FORMAT",
                   "the record has no genotypes (GT) to tell its samples' "
                   "calls by",
                   err);
  }
  size_t ploidy = static_cast<size_t>(n) / samples;
  for (int k = 1; k < r->n_allele; k++) {
    v->who.clear();
    for (size_t s = 0; s < samples; s++) {
      const int32_t* g = v->gt + s * ploidy;
      for (size_t j = 0; j < ploidy && g[j] != bcf_int32_vector_end; j++) {
        if (!bcf_gt_is_missing(g[j]) && bcf_gt_allele(g[j]) == k) {
          v->who.push_back(v->column[s]);
          break;
        }
      }
    }
    if (!addcall(v->t, contig, r->pos + 1, r->d.allele[0], r->d.allele[k],
                 v->who.data(), v->who.size(), w, err)) {
      return false;
    }
  }
  return true;
}

// What htslib's error bits of a record say, in words; "" for the faults
// it mends itself (a contig or a tag the header does not define, which it
// adds).
std::string recordfault(int errcode) {
  const struct {
    int bit;
    const char* words;
  } kinds[] = {{BCF_ERR_NCOLS, "too few fields"},
               {BCF_ERR_LIMITS, "a value beyond htslib's limits"},
               {BCF_ERR_CHAR, "a character no VCF field may hold"},
               {BCF_ERR_CTG_INVALID, "a contig name that is not valid"},
               {BCF_ERR_TAG_INVALID, "a tag that does not fit its header"}};
  std::string said;
  for (const auto& k : kinds) {
    if (errcode & k.bit)
      said += (said.empty() ? "" : ", ") + std::string(k.words);
  }
  return said;
}

bool readrecords(vcfstate* v, htsFile* fp, bool text, status* err) {
  int64_t n = 0;
  for (;;) {
    int got = hts().bcf_read(fp, v->hdr, v->rec);
    where w = {v->file, text ? static_cast<int64_t>(fp->lineno) : n + 1};
    if (got == -1) return true;
    std::string fault = recordfault(v->rec->errcode);
    if (got < -1 && fault.empty()) {
      return faultat(*v->t, w, 0, "",
                     "the file cannot be read on (cut short, or its "
                     "compression broken)",
                     err);
    }
    if (!fault.empty()) {
      return faultat(*v->t, w, 0, "",
                     "the record cannot be read as VCF: " + fault, err);
    }
    n++;
    if (!record(v, w, err)) return false;
  }
}

// Why htslib refused a VCF's header, found by reading its lines again: a
// sample named twice on the #CHROM line (placed), no #CHROM line, or a
// line that is not as VCF has it.
bool headerfault(tally* t, int32_t file, status* err) {
  htsFile* fp = hts().hts_open(t->files[static_cast<size_t>(file)], "r");
  kstring_t line = KS_INITIALIZE;
  int64_t n = 0;
  std::string said =
      "the VCF header cannot be read (a line of it is not as "
      "VCF has it)";
  where w = {file, 0};
  long column = 0;
  int got = 0;
  while (fp != nullptr && (got = hts().hts_getline(fp, '\n', &line)) >= 0) {
    n++;
    if (line.l == 0 || line.s[0] != '#') break;
    if (std::strncmp(line.s, "#CHROM", 6) != 0) continue;
    std::vector<std::string> names;
    std::string f;
    for (size_t i = 0; i <= line.l; i++) {
      if (i < line.l && line.s[i] != '\t') {
        f += line.s[i];
        continue;
      }
      names.push_back(f);
      f.clear();
    }
    for (size_t a = kFormat + 1; a < names.size(); a++) {
      for (size_t b = kFormat; b < a && column == 0; b++) {
        if (names[a] != names[b]) continue;
        said = "the sample " + printable(names[a]) +
               " is named twice in the header";
        w.n = n;
        column = static_cast<long>(a) + 1;
      }
    }
    break;
  }
  if (got < -1) {
    said =
        "the file cannot be read on (cut short, or its compression "
        "broken)";
    w.n = n + 1;
  }
  free(line.s);
  if (fp != nullptr) hts().hts_close(fp);
  return faultat(*t, w, column, "", said, err);
}

}  // namespace

bool readvcf(tally* t, htsFile* fp, int32_t file, status* err) {
  bool text = hts().hts_get_format(fp)->format == vcf;
  vcfstate v = {t, hts().bcf_hdr_read(fp), nullptr, file, {}, {}, 0, nullptr, 0,
                {}};
  if (v.hdr == nullptr) {
    if (text) return headerfault(t, file, err);
    return faultat(*t, {file, 0}, 0, "", "the BCF header cannot be read", err);
  }
  where header = {file, text ? static_cast<int64_t>(fp->lineno) : 0};
  int samples = bcf_hdr_nsamples(v.hdr);
  bool ok = true;
  if (samples == 0) {
    ok = faultat(*t, header, 0, "",
                 "the VCF holds no samples (its lines end before FORMAT): "
                 "with no genotypes there is no sample to count",
                 err);
  }
  for (int s = 0; ok && s < samples; s++) {
    int32_t k = addsample(t, v.hdr->samples[s], header, err);
    if (k < 0 && text) err->column = kFormat + 1 + s;
    ok = k >= 0;
    v.column.push_back(k);
  }
  v.pass = hts().bcf_hdr_id2int(v.hdr, BCF_DT_ID, "PASS");
  v.rec = hts().bcf_init();
  if (ok) ok = readrecords(&v, fp, text, err);
  std::free(v.gt);
  hts().bcf_destroy(v.rec);
  hts().bcf_hdr_destroy(v.hdr);
  return ok;
}
