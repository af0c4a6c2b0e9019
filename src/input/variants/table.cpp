// The counted calls as the table the program reads, and the notes of
// what was left out.
#include <string>

#include "input/variants/tally.h"

namespace {

// A name as a field of the table: quoted as RFC 4180 has it when it holds
// a quote or a tab, or has blanks at its ends (which the reader drops).
std::string field(const std::string& s) {
  // An empty name is written as two quotes, so that its column still shows. Quotes inside a name
  // are doubled: a"b becomes "a""b".
  bool quote = s.empty() || s.find_first_of("\"\t") != std::string::npos ||
               s.front() == ' ' || s.back() == ' ';
  if (!quote) return s;
  std::string q = "\"";
  for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return q + "\"";
}

// The row index c picks both the label from here and the counts in tallytext, so a change of order
// here would put labels beside the counts of other categories.
const char* const kSubstitutions[] = {"C>A", "C>G", "C>T", "T>A", "T>C", "T>G"};
const char kBases[] = "ACGT";

std::string label(calltypes types, int c) {
  if (types == kTypesSbs6) return kSubstitutions[c];
  // c is 16 times the substitution, plus 4 times the 5' base, plus the 3' base. For c = 37, 37 /
  // 16 = 2 is C>T, (37 / 4) % 4 = 1 is C and 37 % 4 = 1 is C, which gives "C[C>T]C".
  return std::string(1, kBases[(c / 4) % 4]) + "[" + kSubstitutions[c / 16] +
         "]" + kBases[c % 4];
}

// Ends a row with a tab and a count for each sample, sample s being at cells[s * stride]. A null
// keep writes all n samples; otherwise keep must have n entries.
void countline(std::string* text, const int64_t* cells, size_t n, size_t stride,
               const std::vector<char>* keep) {
  for (size_t s = 0; s < n; s++) {
    if (keep != nullptr && !(*keep)[s]) continue;
    *text += '\t';
    *text += std::to_string(cells[s * stride]);
  }
  *text += '\n';
}

std::string plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string tallytext(tally* t, const std::vector<char>* keep) {
  std::string text = "MutationType";
  size_t n = t->samples.size();
  for (size_t s = 0; s < n; s++) {
    // The header skips samples by the same keep as countline does, which holds names and counts in
    // the same columns.
    if (keep == nullptr || (*keep)[s]) text += "\t" + field(t->samples[s]);
  }
  text += '\n';
  if (t->types == kTypesPosition) {
    for (auto& p : t->positions) {
      // A row shorter than the number of samples is padded with zeros, so that countline can read
      // n cells. This and the resize of counts are why the tally is not const; a second call finds
      // both done.
      p.second.resize(n);
      text += std::to_string(std::get<0>(p.first)) + " " +
              std::get<1>(p.first) + ">" + std::get<2>(p.first);
      countline(&text, p.second.data(), n, 1, keep);
    }
    return text;
  }
  int width = t->types == kTypesSbs96 ? 96 : 6;
  // counts holds one block of width cells per sample, so growing it adds zeros for the last
  // samples and shifts no other block.
  t->counts.resize(n * static_cast<size_t>(width));
  for (int c = 0; c < width; c++) {
    text += label(t->types, c);
    // Starting at c and stepping by width picks category c of each sample: for sbs6 and c = 2, the
    // cells 2, 8, 14 and so on.
    countline(&text, t->counts.data() + c, n, static_cast<size_t>(width), keep);
  }
  return text;
}

std::vector<std::string> tallynotes(const tally& t) {
  std::vector<std::string> notes;
  const char* kind = t.types == kTypesSbs96  ? "sbs96"
                     : t.types == kTypesSbs6 ? "sbs6"
                                             : "the position spectrum";
  if (t.filtered > 0) {
    notes.push_back("left out " + plural(t.filtered, "record", "records") +
                    " whose FILTER is neither PASS nor '.' (--all-filters "
                    "keeps them)");
  }
  std::string kinds;
  // Kinds with a count of 0 are passed over, so kinds stays empty, and the note unwritten, when
  // there were none. With 3 indels and 2 multi-base substitutions it reads "3 indels, 2 multi-base
  // substitutions".
  auto add = [&](int64_t k, const char* one, const char* many) {
    if (k == 0) return;
    kinds += (kinds.empty() ? "" : ", ") + plural(k, one, many);
  };
  add(t.indels, "indel", "indels");
  add(t.multibase, "multi-base substitution", "multi-base substitutions");
  add(t.symbolic, "allele that is no base (N, *, <DEL>, a breakend)",
      "alleles that are no bases (N, *, <DEL>, breakends)");
  if (!kinds.empty()) {
    notes.push_back("left out " + kinds + ": " + kind +
                    (t.types == kTypesPosition
                         ? " counts changes of bases"
                         : " counts single-base substitutions"));
  }
  if (t.nochange > 0) {
    notes.push_back("left out " + plural(t.nochange, "call", "calls") +
                    " whose allele is the REF (no change)");
  }
  if (t.nocontext > 0) {
    notes.push_back(
        "left out " + plural(t.nocontext, "substitution", "substitutions") +
        " without a trinucleotide context (at a contig's end, or beside a "
        "base that is not A, C, G or T)");
  }
  if (t.repeated > 0) {
    notes.push_back(
        "--unique: " + plural(t.repeated, "repeated call", "repeated calls") +
        " of a sample's mutation counted once");
  }
  return notes;
}
