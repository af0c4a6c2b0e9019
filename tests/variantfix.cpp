// The fixtures of variantfix.h that htslib writes.
#include "variantfix.h"

#include <htslib/bgzf.h>
#include <htslib/faidx.h>
#include <htslib/hts.h>
#include <htslib/vcf.h>

bool writereference(const std::string& path, const contigs& c, bool bgzip) {
  std::string text;
  for (const auto& k : c) {
    text += ">" + k.first + " made by the test\n";
    // The .fai finds a base by arithmetic from one line length per contig, so every line but a
    // contig's last must hold exactly 60 bases.
    for (size_t i = 0; i < k.second.size(); i += 60)
      text += k.second.substr(i, 60) + "\n";
  }
  BGZF* f = bgzf_open(path.c_str(), bgzip ? "w" : "wu");
  if (f == nullptr) return false;
  bool ok = bgzf_write(f, text.data(), text.size()) ==
            static_cast<ssize_t>(text.size());
  // The close stands first in the expression so that it runs even after a short write. It flushes
  // what is still buffered, which must be in the file before fai_build reads it back.
  ok = bgzf_close(f) == 0 && ok;
  return ok && fai_build(path.c_str()) == 0;
}

bool rewritevcf(const std::string& from, const std::string& to,
                const char* mode) {
  htsFile* in = hts_open(from.c_str(), "r");
  htsFile* out = hts_open(to.c_str(), mode);
  if (in == nullptr || out == nullptr) return false;
  bcf_hdr_t* h = bcf_hdr_read(in);
  bool ok = h != nullptr && bcf_hdr_write(out, h) == 0;
  bcf1_t* r = bcf_init();
  while (ok && bcf_read(in, h, r) == 0) ok = bcf_write(out, h, r) == 0;
  bcf_destroy(r);
  if (h != nullptr) bcf_hdr_destroy(h);
  hts_close(in);
  // Closing writes the last buffered block, so its status counts as much as that of the writes.
  return hts_close(out) == 0 && ok;
}
