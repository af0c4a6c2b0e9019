/*
 * Turns a table with one line per sample and category pair into a row-major matrix of counts.
 * parselong drops comment lines, takes the first line left as the header and has findcolumns
 * settle which three fields matter. Each later line then gives its sample and category an index by
 * first appearance and stores the count under that index pair. widen spreads the pairs over a
 * zeroed matrix and copies out the chosen samples, and finish checks and records the final shape.
 * Steps return false with *err set, and the first failure ends the run.
 */
#include "input/longtable.h"

#include <cctype>
#include <map>
#include <utility>
#include <vector>

#include "input/tablereader.h"
#include "input/tabletext.h"

using tableread::num;

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which bytes above 127 become where char is signed.
std::string lower(const std::string& s) {
  std::string out;
  for (char c : s) {
    out.push_back(
        static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

std::string quoted(const std::string& s) { return "\"" + printable(s) + "\""; }

// Each pair's count and line, by (category, sample).
using pairmap = std::map<std::pair<size_t, size_t>, std::pair<int64_t, long>>;

// The three columns (from 0) of the header, from the --long value or the
// usual names.
bool findcolumns(const std::vector<field>& head, const char* names, long line,
                 long col[3], status* err) {
  std::vector<std::string> want = {"sample", "category", "count"};
  if (names != nullptr) {
    std::string all(names);
    want.clear();
    size_t at = 0;
    // Empty pieces are kept, so "a,b," gives three names, the last one empty, while "a,b" gives
    // two and is refused below. The end of the string acts as a last comma, which is what ends the
    // loop.
    for (;;) {
      size_t comma = all.find(',', at);
      if (comma == std::string::npos) comma = all.size();
      want.push_back(all.substr(at, comma - at));
      if (comma == all.size()) break;
      at = comma + 1;
    }
    if (want.size() != 3) {
      return failwith(err, kStatusUsage,
                      "--long names three columns (sample, category, count), "
                      "with commas between them",
                      0, 0);
    }
  }
  for (int q = 0; q < 3; q++) {
    col[q] = -1;
    // The leftmost matching header name wins. Names are tried before numbers, so with a header
    // column called "2" the value 2 means that column and not the second one.
    for (size_t c = 0; c < head.size() && col[q] < 0; c++) {
      if (lower(head[c].text) == lower(want[q])) col[q] = static_cast<long>(c);
    }
    int64_t k;
    // Only a --long value may be a column number. k is read after wholenumber has returned 1, so
    // the order of these tests matters. With five header fields, "5" gives index 4, while "0" and
    // "6" stay unresolved.
    if (col[q] < 0 && names != nullptr &&
        tableread::wholenumber(want[q], &k) == 1 && k >= 1 &&
        k <= static_cast<int64_t>(head.size())) {
      col[q] = static_cast<long>(k) - 1;
    }
    // The same miss is a usage fault when the user named the column, and a data fault at the
    // header line when the default names were looked for.
    if (col[q] < 0) {
      if (names != nullptr) {
        return failwith(
            err, kStatusUsage,
            "--long: no column named " + quoted(want[q]) + " in the header", 0,
            0);
      }
      return failwith(err, kStatusData,
                      "the long table's header names no " + want[q] +
                          " column (it needs sample, category and count)",
                      line, 1);
    }
  }
  return true;
}

// The pairs as the wide table: samples chosen by --columns, categories
// without mutants left out, each sample's total kept within a count.
bool widen(const std::vector<std::string>& samples,
           const std::vector<long>& sampleline,
           const std::vector<std::string>& cats,
           const std::vector<long>& catline, const pairmap& pairs,
           const char* columns, long samplecol, long countcol, bool emptyok,
           labelled* out, status* err) {
  std::vector<size_t> chosen;
  if (columns != nullptr) {
    if (!tableread::choose(columns, samples, true, false, &chosen, err)) {
      return false;
    }
  } else {
    for (size_t j = 0; j < samples.size(); j++) chosen.push_back(j);
  }
  size_t R = cats.size(), J = chosen.size();
  std::vector<int64_t> wide(R * samples.size(), 0);
  std::vector<long> lineof(R * samples.size(), 0);
  for (const auto& e : pairs) {
    size_t at = e.first.first * samples.size() + e.first.second;
    wide[at] = e.second.first;
    lineof[at] = e.second.second;
  }
  out->coltotal.assign(J, 0);
  for (size_t i = 0; i < R; i++) {
    int64_t any = 0;
    // The sum runs over the chosen samples alone, so a category whose mutants all lie in samples
    // not chosen is left out too.
    for (size_t j = 0; j < J; j++) any += wide[i * samples.size() + chosen[j]];
    if (any == 0) {
      out->leftout.push_back(cats[i]);
      continue;
    }
    out->labels.push_back(cats[i]);
    out->lines.push_back(catline[i]);
    // A kept category adds exactly J counts, in the order of chosen, so counts stays in step with
    // labels and lines.
    for (size_t j = 0; j < J; j++) {
      size_t at = i * samples.size() + chosen[j];
      out->counts.push_back(wide[at]);
      out->coltotal[j] += wide[at];
      // Tested after each addition, so the 64-bit total never runs far past the limit. A total of
      // 2147483647 passes, and one more mutant is refused at the line of the pair that tipped it.
      // Pairs are added in category order, so that line need not be the last one in the file.
      if (out->coltotal[j] > tableread::kMaxCount) {
        return failwith(err, kStatusData,
                        "the sample " + quoted(samples[chosen[j]]) +
                            " holds more than 2147483647 mutants",
                        lineof[at], countcol);
      }
    }
  }
  // Totals are complete only after the loop over categories, so empty samples are looked for here.
  // spectra takes the same order as coltotal, and with emptyok a column of zeros stays in the
  // table.
  for (size_t j = 0; j < J; j++) {
    out->spectra.push_back(samples[chosen[j]]);
    if (out->coltotal[j] == 0 && !emptyok) {
      return failwith(
          err, kStatusData,
          "the sample " + quoted(samples[chosen[j]]) + " holds no mutants",
          sampleline[chosen[j]], samplecol);
    }
  }
  return true;
}

// The table's shape once widened: two samples and two categories.
bool finish(labelled* out, status* err) {
  size_t J = out->spectra.size();
  // Categories are counted after the empty ones were dropped, so a file listing many can still
  // fail here. When both are too few, the message is about the samples.
  if (out->labels.size() < 2 || J < 2) {
    return failwith(err, kStatusData,
                    J < 2 ? "the long table holds fewer than two samples"
                          : "fewer than two categories hold mutants: two or "
                            "more are compared",
                    0, 0);
  }
  out->rows = static_cast<int32_t>(out->labels.size());
  out->cols = static_cast<int32_t>(J);
  out->header = out->labelcolumn = true;
  out->labelcolumns = 1;
  return true;
}

}  // namespace

bool parselong(const std::string& bytes, const char* names, const char* columns,
               labelled* out, status* err, bool emptysamples) {
  *out = labelled{};
  std::vector<span> all, lines;
  datalines(bytes, &all);
  for (const span& s : all) {
    if (!s.comment) lines.push_back(s);
  }
  if (lines.empty()) {
    return failwith(err, kStatusData, "the long table is empty", 0, 0);
  }
  // Spans hold offsets into bytes, so p must stay valid for the whole parse.
  const char* p = bytes.data();
  char sep = separator(p + lines[0].begin, p + lines[0].end);
  std::vector<field> head, f;
  if (!splitline(p + lines[0].begin, p + lines[0].end, sep, lines[0].number,
                 &head, err)) {
    return false;
  }
  long col[3];
  if (!findcolumns(head, names, lines[0].number, col, err)) return false;
  // The number of fields a line must have to reach the furthest of the three columns: columns 0, 1
  // and 4 need 5. The reads of f below have no bounds check of their own and depend on headedline
  // enforcing this.
  long need = std::max(col[0], std::max(col[1], col[2])) + 1;
  std::vector<std::string> samples, cats;
  std::map<std::string, size_t> sampleat, catat;
  std::vector<long> catline, sampleline;
  pairmap pairs;
  for (size_t k = 1; k < lines.size(); k++) {
    const span& s = lines[k];
    if (!tableread::headedline(p, s, sep, need, head.size(), &f, err))
      return false;
    // sample and cat refer into f, which is reused for the next line, so what must last is copied
    // into the vectors and maps.
    const std::string& sample = f[col[0]].text;
    const std::string& cat = f[col[1]].text;
    if (sample.empty() || cat.empty()) {
      return failwith(err, kStatusData,
                      sample.empty() ? "an empty sample" : "an empty category",
                      s.number, (sample.empty() ? col[0] : col[1]) + 1);
    }
    int64_t v;
    // A result of 1 is a usable count and 2 is one too large. Anything else is reported as no
    // whole number.
    int whole = tableread::wholenumber(f[col[2]].text, &v);
    if (whole != 1) {
      return failwith(err, kStatusData,
                      whole == 2 ? "a count beyond 2147483647"
                                 : "the count " + quoted(f[col[2]].text) +
                                       " is no whole number",
                      s.number, col[2] + 1);
    }
    // The size is taken before the push below, so a new sample gets the next free index and a
    // known one keeps its own: A, B, A gives 0, 1, 0. Unlike header names, samples are compared
    // with regard to case.
    auto si = sampleat.emplace(sample, samples.size());
    if (si.second) {
      samples.push_back(sample);
      sampleline.push_back(s.number);
    }
    auto ci = catat.emplace(cat, cats.size());
    if (ci.second) {
      cats.push_back(cat);
      catline.push_back(s.number);
    }
    // The key is category first, as widen reads it. On a repeat emplace leaves the stored entry
    // alone, so pi.first still gives the earlier line for the message. Equal counts, even two
    // zeros, are refused as well.
    auto pi = pairs.emplace(std::make_pair(ci.first->second, si.first->second),
                            std::make_pair(v, s.number));
    if (!pi.second) {
      return failwith(err, kStatusData,
                      "the sample " + quoted(sample) + " and the category " +
                          quoted(cat) + " are given twice (lines " +
                          num(pi.first->second.second) + " and " +
                          num(s.number) + ")",
                      s.number, col[0] + 1);
    }
  }
  // Faults count columns from 1, hence the added ones. finish reads what widen filled in and runs
  // only if that succeeded. After a failure *out may hold part of a table.
  return widen(samples, sampleline, cats, catline, pairs, columns, col[0] + 1,
               col[2] + 1, emptysamples, out, err) &&
         finish(out, err);
}
