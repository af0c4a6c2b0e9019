/*
 * Sorts the text of a table field into a kind and recognises the words that mark a label column or
 * a total. kindof tries the narrow kinds first and falls back to a name for whatever nothing else
 * claims. The two word tests fold case, blanks and some punctuation away and then compare the
 * whole text, so a longer name that merely contains a listed word does not match.
 */
#include "input/fieldkind.h"

#include <cctype>

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

std::string lower(const std::string& s) {
  std::string out;
  // tolower takes only EOF and unsigned char values; without the cast a byte above 127 could reach
  // it as a negative number.
  for (char c : s)
    out.push_back(
        static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

// The text folded for matching: lower case, without blanks, '_', '.', '-'.
std::string folded(const std::string& s) {
  std::string out;
  for (char c : lower(s)) {
    if (c != ' ' && c != '\t' && c != '_' && c != '.' && c != '-')
      out.push_back(c);
  }
  return out;
}

// A number as people write one: [sign] digits with '.' or ',' (and ' '
// between groups of digits) [exponent] ['%'], or 0x hex digits.
bool numberlike(const std::string& s) {
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) i++;
  std::string rest = lower(s.substr(i));
  // The sign is already off here, so "-Inf" is compared as "inf".
  if (rest == "inf" || rest == "infinity") return true;
  // A bare "0x" is too short for this branch; the digit scan below then stops at its x and refuses
  // it.
  if (rest.size() > 2 && rest[0] == '0' && rest[1] == 'x') {
    for (size_t k = 2; k < rest.size(); k++) {
      if (!std::isxdigit(static_cast<unsigned char>(rest[k]))) return false;
    }
    return true;
  }
  bool digits = false;
  // A blank passes only after some digit and right before another, so "1 000" is taken whole while
  // "12 mg" stops at the blank. The places of periods and commas are not checked: "1.2.3" passes
  // too.
  while (i < n && (digit(s[i]) || s[i] == '.' || s[i] == ',' ||
                   (s[i] == ' ' && digits && i + 1 < n && digit(s[i + 1])))) {
    if (digit(s[i])) digits = true;
    i++;
  }
  if (!digits) return false;
  // An exponent needs at least one digit, so "1e" and "1e+" are refused, while "1E-2" is read to
  // its end.
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t k = i + 1;
    if (k < n && (s[k] == '+' || s[k] == '-')) k++;
    if (k == n || !digit(s[k])) return false;
    while (k < n && digit(s[k])) k++;
    i = k;
  }
  if (i < n && s[i] == '%') i++;
  return i == n;
}

}  // namespace

fieldkind kindof(const std::string& s) {
  if (s.empty()) return kEmpty;
  // Digits alone have to be caught before numberlike, which accepts "12" as well and would make
  // every count a kNumber.
  bool whole = true;
  for (char c : s) whole = whole && digit(c);
  if (whole) return kWhole;
  std::string l = lower(s);
  if (l == "na" || l == "n/a" || l == "nan" || l == "null" || l == "none" ||
      l == "#n/a" || l == "-" || l == "." || l == "?")
    return kMissing;
  if (numberlike(s)) return kNumber;
  return kName;
}

bool labelheadername(const std::string& s) {
  static const char* const names[] = {"mutationtype",
                                      "mutationtypes",
                                      "mutation",
                                      "mutations",
                                      "category",
                                      "categories",
                                      "context",
                                      "contexts",
                                      "trinucleotide",
                                      "substitution",
                                      "substitutiontype",
                                      "type",
                                      "class",
                                      "position",
                                      "positions",
                                      "pos",
                                      "codon",
                                      "site",
                                      "location",
                                      "change",
                                      "label",
                                      "labels",
                                      "name",
                                      "id",
                                      "gene",
                                      "feature",
                                      "channel",
                                      "motif"};
  std::string f = folded(s);
  // Dropped after folding, so "# Mutation_Type" also ends up as "mutationtype".
  if (!f.empty() && f[0] == '#') f.erase(0, 1);
  for (const char* n : names) {
    if (f == n) return true;
  }
  return false;
}

bool totalname(const std::string& s) {
  std::string f = folded(s);
  return f == "total" || f == "totals" || f == "grandtotal" || f == "sum" ||
         f == "all" || f == "overall";
}
