// What a field of a labelled table holds, as far as telling a header from
// a line of counts needs: nothing, a whole number (a count), another
// number (a proportion, a signed or a written-out number), a missing value,
// or a name. And the names that say what a column or a line is: a label
// column's header (MutationType, Position...), a total (Total, Sum, All).
//
// The kinds:
// - empty: no bytes (blanks are not part of a field).
// - whole: decimal digits only.
// - number: what spreadsheets, R and pandas write for a number that is not
//   a count: a sign, a decimal point or comma, an exponent, thousands
//   separators, a percent sign, hexadecimal (+5, -1, 1.0, 0,25, 1e3, 1E-2,
//   1,000, 1 000, 12.5%, 0x10), and infinities (Inf, -Inf).
// - missing: NA, N/A, NaN, NULL, None, nan, #N/A, and a lone -, . or ?.
// - name: anything else.
#ifndef MCSPECTRA_INPUT_FIELDKIND_H_
#define MCSPECTRA_INPUT_FIELDKIND_H_

#include <cstddef>
#include <string>

enum fieldkind { kEmpty, kWhole, kNumber, kMissing, kName };

fieldkind kindof(const std::string& s);

// Whether the text (case, blanks, '_', '.' and '-' aside) is a name people
// give a column of category labels: MutationType, Mutation type, Category,
// Context, Trinucleotide, Substitution, Type, Class, Position, Pos, Codon,
// Site, Location, Change, Label, Name, ID, Gene, Feature, Channel, Motif.
bool labelheadername(const std::string& s);

// Whether the text (case and blanks at its ends aside) says a total: Total,
// Totals, Grand total, Sum, All, Overall.
bool totalname(const std::string& s);

#endif  // MCSPECTRA_INPUT_FIELDKIND_H_
