/*
 * Recognises input that is not the expected table of counts and words advice for the user.
 * notatable tests the leading bytes for gzip and then, through linefield, the start of the text
 * for marks of VCF and MAF files, and the first match decides the message. longtable does no
 * detection: it only builds the advice, with the count column's name filled in.
 */
#include "input/tablehints.h"

namespace {

bool startswith(const std::string& s, size_t at, const char* p) {
  // Near the end of s fewer characters are compared, which simply gives no match. at must not
  // exceed the size of s, or compare throws.
  return s.compare(at, std::char_traits<char>::length(p), p) == 0;
}

// Whether one of the first lines of the file (at most 64 KiB looked at)
// holds the word as a whole tab-separated field, or starts with it.
bool linefield(const std::string& bytes, const char* word, bool atstart) {
  size_t n = bytes.size() < 65536 ? bytes.size() : 65536;
  size_t len = std::char_traits<char>::length(word);
  for (size_t i = 0; i < n;) {
    size_t e = bytes.find_first_of("\r\n", i);
    // The last line looked at may be cut at the limit. CR LF yields an empty line between its two
    // bytes, which matches none of the words.
    if (e == std::string::npos || e > n) e = n;
    if (atstart) {
      if (startswith(bytes, i, word)) return true;
    } else {
      for (size_t b = i; b < e;) {
        size_t t = bytes.find('\t', b);
        if (t == std::string::npos || t > e) t = e;
        // The length test makes it a whole field: "Hugo_Symbol" has 11 characters, so a field
        // "Hugo_Symbol2" of 12 is passed over.
        if (t - b == len && startswith(bytes, b, word)) return true;
        b = t + 1;
      }
    }
    i = e + 1;
  }
  return false;
}

}  // namespace

std::string notatable(const std::string& bytes) {
  const char* list =
      " file: a list of mutations, not a table of counts; its samples' "
      "spectra are built with --reference GENOME.fa (sbs96) or "
      "--mutation-types sbs6 (see mcspectra --help)";
  // The casts matter where char is signed: 0x8B would otherwise be negative and never compare
  // equal.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
      static_cast<unsigned char>(bytes[1]) == 0x8B)
    return "the file is compressed (gzip, BGZF or BCF): a table of counts is "
           "read as text; decompress it (gunzip) first, or, for variant "
           "calls, name --reference GENOME.fa or --mutation-types";
  // A UTF-8 byte order mark is stepped over so that the VCF mark is still found at the start of
  // the text.
  size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (startswith(bytes, at, "##fileformat=VCF") ||
      linefield(bytes, "#CHROM\tPOS", true))
    return std::string("this is a VCF") + list;
  if (linefield(bytes, "Hugo_Symbol", false) ||
      linefield(bytes, "Tumor_Sample_Barcode", false))
    return std::string("this is a MAF") + list;
  return "";
}

std::string longtable(const std::vector<std::string>& names, size_t countcol) {
  // The range is tested before the name is read. With three names, a countcol of 3 falls back to
  // "count", as does a column with an empty name.
  std::string count = countcol < names.size() && !names[countcol].empty()
                          ? names[countcol]
                          : "count";
  return "this looks like a long table (a line a sample and a category, the "
         "counts in one column): make it one column a sample, as R's "
         "tidyr::pivot_wider(d, names_from = sample, values_from = " +
         count +
         ", values_fill = 0) or pandas' d.pivot_table(index=\"category\", "
         "columns=\"sample\", values=\"" +
         count + "\", fill_value=0) do";
}
