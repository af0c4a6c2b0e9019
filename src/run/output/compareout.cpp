/*
 * Formats the results of many comparisons as TSV, JSON or a text table. The comparehead flags
 * choose the optional columns, so a header and its lines must be made with the same head. JSON is
 * built in pieces: the head opens an array, the line functions fill it with the caller saying
 * which comparison is last, and the foot closes it. The category functions write a row per
 * category instead of a row per comparison. Most functions return strings for the caller to write;
 * comparetext() sorts its lines, adds the summary and writes the whole through compareout().
 */
#include "run/output/compareout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "core/text.h"
#include "platform/platform.h"
#include "run/output/json.h"
#include "run/output/tsvout.h"
#include "stats/compare/compare.h"
#include "stats/sequential/sequential.h"

namespace {

// Seventeen significant digits let a reader get back exactly the same double. The longest such
// text is 24 characters, well within the buffer.
std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// A name in a TSV field, as the categories' table writes it.
std::string tsvfield(const std::string& s) { return tsvtext(s); }

// The names pair by position with the values intervals() fills in, for TSV and JSON alike; a
// change of order must be made in both.
const char* const kIntervalNames[] = {"cosine_null_lower", "cosine_null_upper",
                                      "tvd_null_lower",    "tvd_null_upper",
                                      "cosine_boot_lower", "cosine_boot_upper",
                                      "tvd_boot_lower",    "tvd_boot_upper"};

// Index 0 of each bounds array is the cosine and index 1 the TVD. The result runs null bounds
// first, then bootstrap bounds, lower before upper.
void intervals(const compareline& c, double v[8]) {
  v[0] = c.nulllo[0], v[1] = c.nullhi[0], v[2] = c.nulllo[1];
  v[3] = c.nullhi[1], v[4] = c.bootlo[0], v[5] = c.boothi[0];
  v[6] = c.bootlo[1], v[7] = c.boothi[1];
}

// A value that is neither of the two constants reads as undecided, the same split comparedecided()
// counts by.
const char* decisionword(int32_t d) {
  return d == kSeqBelow   ? "differ"
         : d == kSeqAbove ? "not_differ"
                          : "undecided";
}

// The text's first lines: what was compared, and how with --alpha.
std::string textheader(const comparehead& h, const char* what) {
  std::string s = "Comparisons of " + printable(h.file) + ": " +
                  std::to_string(h.count) + " " + what + ", " +
                  (h.sequential ? "at most " : "") +
                  std::to_string(h.iterations) + " random tables each" +
                  (h.statistic.empty() ? "" : " ordered by " + h.statistic) +
                  ", run seed " + std::to_string(h.seed) + "\n";
  // The header says "at most" above because a sequential comparison may stop before the full
  // count; this sentence tells how its p values then relate to a fixed-count run.
  if (h.sequential) {
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "Decided by Benjamini-Hochberg at level %g to the risk %g "
                  "(Gandy and Hahn's MMCTest): each comparison's tables the "
                  "first of its fixed-count run, its p values those of the "
                  "tables it drew\n",
                  h.alpha, h.risk);
    s += buf;
  }
  return s + "\n";
}

}  // namespace

// The order here is the contract with comparetsvline(), which appends its fields under the same
// flags. There are 17 columns with no flag set (14, then the 3 that place the line in its run), 28
// with exact p values and intervals, and 19 with sequential decisions.
std::vector<std::string> comparecolumns(const comparehead& h) {
  std::vector<std::string> c = {
      "a",         "b",       "mutants_a",        "mutants_b",
      "statistic", "p_value", "p_value_plus_one", "lower",
      "upper",     "q_bh",    "p_holm",           "cosine",
      "tvd",       "seed"};
  if (h.exact) c.insert(c.end(), {"p_exact", "p_exact_lower", "p_exact_upper"});
  if (h.intervals)
    c.insert(c.end(), std::begin(kIntervalNames), std::end(kIntervalNames));
  c.insert(c.end(), {"comparison", "comparisons", "run"});
  if (h.sequential) c.insert(c.end(), {"decision", "tables"});
  return c;
}

std::string comparetsvheader(const comparehead& h) {
  std::string s;
  // The tab goes before each name but the first, told by the string still being empty, so no name
  // may be empty.
  for (const std::string& c : comparecolumns(h))
    s += (s.empty() ? "" : "\t") + c;
  return s + "\n";
}

std::string comparetsvline(const comparehead& h, const compareline& c) {
  std::string s = tsvfield(c.a) + "\t" + tsvfield(c.b) + "\t" +
                  std::to_string(c.mutantsa) + "\t" +
                  std::to_string(c.mutantsb) + "\t" + num(c.statistic) + "\t" +
                  num(c.p) + "\t" + num(c.pplusone) + "\t" + num(c.lower) +
                  "\t" + num(c.upper) + "\t";
  // An unadjusted line still fills both fields, so that the later columns stay in place.
  s += c.adjusted ? num(c.q) + "\t" + num(c.holm) : std::string("NA\tNA");
  s += "\t" + num(c.cosine) + "\t" + num(c.tvd) + "\t" + std::to_string(c.seed);
  if (h.exact) {
    // The value and its bounds are tested separately: a line can have bounds without a single
    // value, and then reads NA followed by two numbers.
    s += "\t" + (c.exactgiven ? num(c.pexact) : std::string("NA"));
    s += c.exactmade ? "\t" + num(c.exactlo) + "\t" + num(c.exacthi)
                     : std::string("\tNA\tNA");
  }
  if (h.intervals) {
    double v[8];
    intervals(c, v);
    for (double x : v) s += "\t" + num(x);
  }
  // The index counts from 0 and is printed from 1, so index 0 of 45 comparisons gives 1 and 45.
  s += "\t" + std::to_string(c.index + 1) + "\t" + std::to_string(h.count) +
       "\t" + h.run;
  if (h.sequential) {
    s += std::string("\t") + decisionword(c.decision) + "\t" +
         std::to_string(c.tables);
  }
  return s + "\n";
}

// Ends inside an open array, so the output is valid JSON only once the lines and comparejsonfoot()
// have followed.
std::string comparejsonhead(const comparehead& h) {
  std::string s = "{\"file\": " + jsonstring(h.file.c_str()) +
                  ", \"iterations\": " + std::to_string(h.iterations) +
                  ", \"seed\": " + std::to_string(h.seed) +
                  ", \"compare\": " + jsonstring(h.mode.c_str()) +
                  (h.statistic.empty() ? std::string()
                                       : ", \"statistic\": " +
                                             jsonstring(h.statistic.c_str())) +
                  ", \"count\": " + std::to_string(h.count) +
                  ", \"run\": " + jsonstring(h.run.c_str());
  if (h.sequential) {
    s += ", \"alpha\": " + jsonnumber(h.alpha) +
         ", \"risk\": " + jsonnumber(h.risk);
  }
  // A shardn of 0 means the whole run, which gets no shard key; part 2 of 8 is written "2/8".
  if (h.shardn > 0) {
    s += ", \"shard\": \"" + std::to_string(h.shardk) + "/" +
         std::to_string(h.shardn) + "\"";
  }
  // The key tells which rows must follow: those of comparecatjsonlines() for categories, those of
  // comparejsonline() otherwise.
  return s +
         (h.categories ? ", \"categories\": [\n" : ", \"comparisons\": [\n");
}

namespace {

// The category lines' values, a line a category, as TSV writes them
// (json: as JSON does), keys in kCatNames' order.
const char* const kCatNames[] = {"a",
                                 "b",
                                 "category",
                                 "categories",
                                 "label",
                                 "count_a",
                                 "count_b",
                                 "expected_a",
                                 "expected_b",
                                 "contribution",
                                 "residual_a",
                                 "residual_b",
                                 "p_exact",
                                 "p_holm",
                                 "p_bh",
                                 "p_maxt",
                                 "p_maxt_lower",
                                 "p_maxt_upper",
                                 "p_exact_not_made",
                                 "seed",
                                 "comparison",
                                 "comparisons",
                                 "run"};

// Renders the 23 fields of category i as finished text, strings already quoted when json is set,
// so that the callers only join them. The vector must match kCatNames in order and length, since
// both are walked with one index.
std::vector<std::string> catvalues(const comparehead& h, const compareline& c,
                                   size_t i, bool json) {
  auto text = [&](const std::string& t) {
    return json ? jsonstring(t.c_str()) : tsvfield(t);
  };
  // In TSV a NaN or an infinity becomes NA; for JSON the case is left to jsonnumber().
  auto number = [&](double v) {
    return json ? jsonnumber(v) : std::isfinite(v) ? num(v) : "NA";
  };
  const catrow& r = c.cats[i];
  // The p_exact_not_made field holds a reason only when exactwhy is not 0; otherwise it is null or
  // NA.
  return {text(c.a),
          text(c.b),
          std::to_string(i + 1),
          std::to_string(c.cats.size()),
          text(r.label),
          std::to_string(r.counts[0]),
          std::to_string(r.counts[1]),
          number(r.expected[0]),
          number(r.expected[1]),
          number(r.contribution),
          number(r.residual[0]),
          number(r.residual[1]),
          number(r.pexact),
          number(r.pholm),
          number(r.pbh),
          number(r.pmaxt),
          number(r.pmaxtlo),
          number(r.pmaxthi),
          r.exactwhy != 0 ? text(r.why())
          : json          ? "null"
                          : "NA",
          std::to_string(c.seed),
          std::to_string(c.index + 1),
          std::to_string(h.count),
          text(h.run)};
}

}  // namespace

// Takes no head because the category columns are the same for every run, whatever its flags.
std::string comparecattsvheader() {
  std::string s;
  for (const char* n : kCatNames) s += (s.empty() ? "" : "\t") + std::string(n);
  return s + "\n";
}

// Gives one complete line per category, and an empty string for a comparison without categories.
std::string comparecattsvlines(const comparehead& h, const compareline& c) {
  std::string s;
  for (size_t i = 0; i < c.cats.size(); i++) {
    std::vector<std::string> v = catvalues(h, c, i, false);
    for (size_t k = 0; k < v.size(); k++) s += (k ? "\t" : "") + v[k];
    s += "\n";
  }
  return s;
}

// Here last speaks of the comparison, not the row: the comma is dropped only after the final
// category of the final comparison. With two comparisons of three categories, five rows end in a
// comma and the sixth does not.
std::string comparecatjsonlines(const comparehead& h, const compareline& c,
                                bool last) {
  std::string s;
  for (size_t i = 0; i < c.cats.size(); i++) {
    std::vector<std::string> v = catvalues(h, c, i, true);
    for (size_t k = 0; k < v.size(); k++)
      s += (k ? ", \"" : "{\"") + std::string(kCatNames[k]) + "\": " + v[k];
    s += last && i + 1 == c.cats.size() ? "}\n" : "},\n";
  }
  return s;
}

// Uses the names of comparecolumns() as keys, in the same order and under the same flags, with
// null where the TSV has NA. The last line must be marked by the caller, as JSON allows no comma
// before the closing bracket.
std::string comparejsonline(const comparehead& h, const compareline& c,
                            bool last) {
  std::string s = "{\"a\": " + jsonstring(c.a.c_str()) +
                  ", \"b\": " + jsonstring(c.b.c_str()) +
                  ", \"mutants_a\": " + std::to_string(c.mutantsa) +
                  ", \"mutants_b\": " + std::to_string(c.mutantsb) +
                  ", \"statistic\": " + jsonnumber(c.statistic) +
                  ", \"p_value\": " + jsonnumber(c.p) +
                  ", \"p_value_plus_one\": " + jsonnumber(c.pplusone) +
                  ", \"lower\": " + jsonnumber(c.lower) +
                  ", \"upper\": " + jsonnumber(c.upper);
  s += ", \"q_bh\": " + (c.adjusted ? jsonnumber(c.q) : "null");
  s += ", \"p_holm\": " + (c.adjusted ? jsonnumber(c.holm) : "null");
  s += ", \"cosine\": " + jsonnumber(c.cosine) +
       ", \"tvd\": " + jsonnumber(c.tvd) +
       ", \"seed\": " + std::to_string(c.seed);
  if (h.exact) {
    s += ", \"p_exact\": " + (c.exactgiven ? jsonnumber(c.pexact) : "null");
    s += ", \"p_exact_lower\": " +
         (c.exactmade ? jsonnumber(c.exactlo) : "null");
    s += ", \"p_exact_upper\": " +
         (c.exactmade ? jsonnumber(c.exacthi) : "null");
  }
  if (h.intervals) {
    double v[8];
    intervals(c, v);
    for (int k = 0; k < 8; k++) {
      s += std::string(", \"") + kIntervalNames[k] + "\": " + jsonnumber(v[k]);
    }
  }
  s += ", \"comparison\": " + std::to_string(c.index + 1) +
       ", \"comparisons\": " + std::to_string(h.count) +
       ", \"run\": " + jsonstring(h.run.c_str());
  if (h.sequential) {
    s += std::string(", \"decision\": \"") + decisionword(c.decision) +
         "\", \"tables\": " + std::to_string(c.tables);
  }
  return s + (last ? "}\n" : "},\n");
}

// A shard or a category table closes here without a summary, and both counts are then ignored: the
// q values need all the comparisons. The array decided is in the order comparedecided() fills, and
// may be null to leave the decisions out.
std::string comparejsonfoot(const comparehead& h, int64_t differ,
                            const int64_t* decided) {
  if (h.shardn > 0 || h.categories) return "]}\n";
  std::string s = "], \"summary\": {\"level\": " + jsonnumber(kCompareLevel) +
                  ", \"differ\": " + std::to_string(differ) +
                  ", \"of\": " + std::to_string(h.count) + "}";
  if (h.sequential && decided != nullptr) {
    s += ", \"decisions\": {\"differ\": " + std::to_string(decided[0]) +
         ", \"not_differ\": " + std::to_string(decided[1]) +
         ", \"undecided\": " + std::to_string(decided[2]) + "}";
  }
  return s + "}\n";
}

// The counts are differ, not differ and undecided, in that order. They are reset first and each
// line adds to exactly one, so they sum to the number of lines.
void comparedecided(const std::vector<compareline>& lines, int64_t n[3]) {
  n[0] = n[1] = n[2] = 0;
  for (const compareline& c : lines) {
    n[c.decision == kSeqBelow ? 0 : c.decision == kSeqAbove ? 1 : 2]++;
  }
}

// A line without adjusted values has no q to judge and is not counted; a q equal to the level
// counts as differing.
int64_t comparediffer(const std::vector<compareline>& lines) {
  int64_t n = 0;
  for (const compareline& c : lines) n += c.adjusted && c.q <= kCompareLevel;
  return n;
}

// Reorders the caller's vector, so anything that needs the original order must be done before this
// call.
void comparetext(const comparehead& h, std::vector<compareline>* lines) {
  auto testp = [](const compareline& c) {
    return comparetestp(c.pplusone, c.exactmade, c.exactgiven, c.pexact,
                        c.exacthi);
  };
  // The key is the p value comparetestp() picks from the plus-one and exact results, not the
  // printed p column. A stable sort keeps tied comparisons in the order they came in.
  std::stable_sort(lines->begin(), lines->end(),
                   [&](const compareline& x, const compareline& y) {
                     return testp(x) < testp(y);
                   });
  // Column widths follow the longest printable name, from 1, which fits the headings, up to 40. A
  // name of 60 characters gets a 40-wide column and is cut to it in the rows.
  size_t wa = 1, wb = 1;
  for (const compareline& c : *lines) {
    wa = std::max(wa, std::min<size_t>(printable(c.a).size(), 40));
    wb = std::max(wb, std::min<size_t>(printable(c.b).size(), 40));
  }
  const char* what = h.pairs ? "pairs" : "comparisons";
  std::string s = textheader(h, what);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%-*s  %-*s  %9s  %9s  %9s  %9s  %7s  %7s%s",
                static_cast<int>(wa), "a", static_cast<int>(wb), "b", "p",
                "p+1", "q (BH)", "Holm", "cosine", "TVD",
                h.exact ? "  exact p" : "");
  s += buf;
  // This heading is 24 characters wide to match the row format below: two spaces, 10 for the word
  // ("not_differ" just fits), two spaces and 10 for the count.
  s += h.sequential ? "  decision        tables\n" : "\n";
  for (const compareline& c : *lines) {
    std::snprintf(buf, sizeof buf,
                  "%-*s  %-*s  %9.6f  %9.6f  %9.6f  %9.6f  %7.4f  %7.4f",
                  static_cast<int>(wa), printable(c.a).substr(0, 40).c_str(),
                  static_cast<int>(wb), printable(c.b).substr(0, 40).c_str(),
                  c.p, c.pplusone, c.q, c.holm, c.cosine, c.tvd);
    s += buf;
    if (h.exact) {
      // The value, or its bounds, or none for a table of more than 1000
      // mutants.
      if (c.exactgiven) {
        std::snprintf(buf, sizeof buf, "  %.6g", c.pexact);
      } else if (c.exactmade) {
        std::snprintf(buf, sizeof buf, "  %.3g to %.3g", c.exactlo, c.exacthi);
      } else {
        std::snprintf(buf, sizeof buf, "  -");
      }
      s += buf;
    }
    if (h.sequential) {
      std::snprintf(buf, sizeof buf, "  %-10s  %10llu",
                    decisionword(c.decision),
                    static_cast<unsigned long long>(c.tables));
      s += buf;
    }
    s += "\n";
  }
  // With --alpha the summary counts the decisions made, at the level h.alpha; otherwise it counts
  // the q values through comparediffer().
  if (h.sequential) {
    int64_t n[3];
    comparedecided(*lines, n);
    std::snprintf(buf, sizeof buf,
                  "\n%lld of %lld %s differ at BH level %g, %lld do not, %lld "
                  "undecided\n",
                  static_cast<long long>(n[0]), static_cast<long long>(h.count),
                  what, h.alpha, static_cast<long long>(n[1]),
                  static_cast<long long>(n[2]));
    s += buf;
  } else {
    s += "\n" + std::to_string(comparediffer(*lines)) + " of " +
         std::to_string(h.count) + " " + what + " differ at q <= 0.05" +
         (h.exact ? " (q over the exact p values where made)\n" : "\n");
  }
  // The lines are sorted by now, so the front one has the smallest test p value. With no lines
  // there is nothing to repeat, and the hint is left out.
  if (!lines->empty()) {
    const compareline& c = lines->front();
    // With --alpha its p is that of the fixed-count run of its tables.
    std::string repeat = h.repeat;
    // The command is rewritten only if it begins with the full count. With 100000 iterations and a
    // comparison that stopped at 3200 tables, "mcspectra -n 100000" becomes "mcspectra -n 3200"
    // and the rest of the command is kept.
    const std::string most = "mcspectra -n " + std::to_string(h.iterations);
    if (h.sequential && repeat.compare(0, most.size(), most) == 0)
      repeat = "mcspectra -n " + std::to_string(c.tables) +
               repeat.substr(most.size());
    s += "One comparison alone, the first above: " + repeat;
    // A single comparison can be rerun from two columns with its own seed. The other kind needs a
    // contrasts file and the seed of the run instead. The names are quoted by shellword() since
    // they go into a command to be pasted.
    s += c.single ? " -s " + std::to_string(c.seed) + " --columns " +
                        shellword(c.a + "," + c.b) + "\n"
                  : " -s " + std::to_string(h.seed) +
                        " --compare FILE, FILE holding the lines a,b and " +
                        printable(c.a) + "," + printable(c.b) + "\n";
  }
  compareout(s);
}

// The length is passed along, so the text is written by its size and not up to a terminating zero.
void compareout(const std::string& text) {
  plat()->write(text.data(), text.size());
}
