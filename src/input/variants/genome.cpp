/*
 * Answers for the contigs and bases of an indexed FASTA through htslib's faidx. opengenome makes
 * the handle the other functions take, and closegenome releases it together with the index;
 * buildcalls leaves that to a unique_ptr. Positions come in counted from 1, and fetchbases alone
 * turns them into faidx's count from 0. All calls go through hts(), so loadhts must have succeeded
 * before the first of them.
 */
#include "input/variants/genome.h"

#include <cstdlib>

#include "input/variants/htsapi.h"

struct genome {
  faidx_t* fai;
  const char* path;  // the command line's own
};

genome* opengenome(const char* path, status* err) {
  // FAI_CREATE off: the user's index is read, never written beside the
  // user's genome.
  faidx_t* fai = hts().fai_load3(path, nullptr, nullptr, 0);
  if (fai == nullptr) {
    failwith(err, kStatusCannotRead,
             "the reference cannot be read with its index (a FASTA needs "
             "its .fai, a bgzipped one its .fai and .gzi: samtools faidx "
             "makes them)");
    err->file = path;
    return nullptr;
  }
  return new genome{fai, path};
}

void closegenome(genome* g) {
  if (g == nullptr) return;
  hts().fai_destroy(g->fai);
  delete g;
}

int64_t contiglength(genome* g, const std::string& contig) {
  if (!hts().faidx_has_seq(g->fai, contig.c_str())) return -1;
  return hts().faidx_seq_len(g->fai, contig.c_str());
}

std::string contignamedlike(genome* g, const std::string& contig) {
  // "chr" alone becomes an empty name, which is turned away below before faidx is asked.
  std::string other =
      contig.compare(0, 3, "chr") == 0 ? contig.substr(3) : "chr" + contig;
  return !other.empty() && hts().faidx_has_seq(g->fai, other.c_str()) ? other
                                                                      : "";
}

bool fetchbases(genome* g, const std::string& contig, int64_t first,
                int64_t last, std::string* bases, status* err) {
  hts_pos_t len = 0;
  char* s = hts().faidx_fetch_seq64(g->fai, contig.c_str(), first - 1, last - 1,
                                    &len);
  // faidx cuts a range off at the contig's end, so a length other than last - first + 1 (3 for 10
  // to 12) means that not all the bases asked for were there.
  if (s == nullptr || len != last - first + 1) {
    std::free(s);
    failwith(err, kStatusCannotRead,
             "the reference's bases of " + contig + ":" +
                 std::to_string(first) + "-" + std::to_string(last) +
                 " cannot be read");
    err->file = g->path;
    return false;
  }
  bases->assign(s, static_cast<size_t>(len));
  std::free(s);
  for (char& ch : *bases) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return true;
}
