/*
 * Builds a run's JSON by joining strings, with no tree in between. jsonobject() first gathers the
 * optional pieces, each opening with its own comma, and then joins them in one expression that
 * fixes the order of the keys. Names and labels pass through jsonstring() and statistics through
 * jsonnumber(), which turns values JSON cannot hold into null. For a grouped run the pieces of
 * jsonmodel() come in from modelout.h, which uses the same two helpers in turn.
 */
#include "run/output/json.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/text.h"
#include "platform/platform.h"
#include "run/output/modelout.h"
#include "run/output/result.h"
#include "stats/montecarlo/statistics.h"
#include "stats/sequential/sequential.h"

// Scans byte by byte up to the terminating zero, so text must not be null and nothing after an
// embedded zero byte is written.
std::string jsonstring(const char* text) {
  std::string out = "\"";
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    unsigned c = *s;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      s++;
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      s++;
    } else {
      int n = utf8len(s);
      // Only one byte is skipped after a bad sequence, so the scan picks up again at the next byte
      // and a valid character following it is kept. Two bad bytes in a row give two replacement
      // characters.
      if (n == 0) {
        out += "\\ufffd";
        s++;
      } else {
        out.append(reinterpret_cast<const char*>(s), static_cast<size_t>(n));
        s += n;
      }
    }
  }
  return out + "\"";
}

std::string jsonnumber(double v) {
  // printf would write inf or nan here, which no JSON parser has to accept.
  if (!std::isfinite(v)) return "null";
  char buf[32];
  // Seventeen significant digits identify any double, so 0.1 comes out as 0.10000000000000001. The
  // longest results, with sign, point and a three-digit exponent, take 24 characters and fit the
  // buffer.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

namespace {

std::string jsonstrings(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); i++) {
    out += (i ? ", " : "") + jsonstring(texts[i].c_str());
  }
  return out + "]";
}

std::string jsonnumbers(const std::vector<double>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); i++) {
    out += (i ? ", " : "") + jsonnumber(v[i]);
  }
  return out + "]";
}

// The categories in the file's order, one object each.
std::string jsoncategories(const result& res) {
  std::string out = "[";
  for (size_t i = 0; i < res.cats.size(); i++) {
    const catrow& c = res.cats[i];
    std::string counts = "[";
    for (size_t j = 0; j < c.counts.size(); j++) {
      counts += (j ? ", " : "") + std::to_string(c.counts[j]);
    }
    counts += "]";
    out += (i ? ", " : "");
    // A max-T p value that is not a number makes its limits one null instead of a pair of nulls.
    // The reason for a missing exact p value is quoted by hand, since the bare null beside it must
    // stay unquoted.
    out += "{\"label\": " + jsonstring(c.label.c_str()) +
           ", \"counts\": " + counts +
           ", \"expected\": " + jsonnumbers(c.expected) +
           ", \"contribution\": " + jsonnumber(c.contribution) +
           ", \"residual\": " + jsonnumbers(c.residual) +
           ", \"p_exact\": " + jsonnumber(c.pexact) +
           ", \"p_holm\": " + jsonnumber(c.pholm) +
           ", \"p_bh\": " + jsonnumber(c.pbh) + ", \"p_exact_not_made\": " +
           (c.exactwhy != 0 ? "\"" + std::string(c.why()) + "\""
                            : std::string("null")) +
           ", \"p_maxt\": " + jsonnumber(c.pmaxt) + ", \"p_maxt_limits\": " +
           (std::isnan(c.pmaxt) ? std::string("null")
                                : "[" + jsonnumber(c.pmaxtlo) + ", " +
                                      jsonnumber(c.pmaxthi) + "]");
    if (res.grouped) {
      out += ", \"shares\": " + jsonnumbers(c.share) +
             ", \"p_group_maxt\": " + jsonnumber(c.pgroupmaxt);
    }
    out += "}";
  }
  return out + "]";
}

// The design and the group test of --groups, after the spectra.
// The C(alpha) test of a group, null where it is not defined.
std::string jsoncalpha(const groupspread& h) {
  // The p value being not a number is the mark of an undefined test; the whole object then becomes
  // null, z included.
  if (std::isnan(h.calphap)) return "null";
  return "{\"z\": " + jsonnumber(h.calphaz) +
         ", \"p_value\": " + jsonnumber(h.calphap) + "}";
}

// Returns members without enclosing braces, starting with a comma, for splicing into the object
// jsonobject() is building. Groups are matched by index: spectra and mutants must have an entry
// for each of groupsamples, and spectra one for each of spreads, as neither loop checks.
std::string jsongroups(const result& res) {
  std::string groups = "[";
  for (size_t g = 0; g < res.groupsamples.size(); g++) {
    // The explicit std::string is needed: without it both operands of the plus would be character
    // pointers, which cannot be added.
    groups += (g ? ", " : "") + std::string("{\"name\": ") +
              jsonstring(res.spectra[g].c_str()) +
              ", \"samples\": " + jsonstrings(res.groupsamples[g]) +
              ", \"mutants\": " + jsonnumber(res.mutants[g]) + "}";
  }
  groups += "]";
  std::string out = ", \"design\": {\"groups\": " + groups;
  if (!res.strata.empty()) out += ", \"strata\": " + jsonstrings(res.strata);
  const grouptest& t = res.gtest;
  // Limits on the p value describe the error of random draws, so a full enumeration, or a test
  // with no iteration, gets null for them.
  bool drawn = !t.exact && t.iterations > 0;
  // The first brace closes the design object, left open above so that the strata could still be
  // added.
  out += "}, \"group_test\": {\"statistic\": \"";
  out += t.stat == kGroupShares ? "shares_chi_square" : "pooled_chi_square";
  out +=
      "\", \"observed\": " + jsonnumber(t.observed) +
      ", \"reassignments\": " + jsonnumber(t.reassignments) +
      ", \"method\": " + (t.exact ? "\"exact\"" : "\"monte_carlo\"") +
      ", \"count\": " + std::to_string(t.count) +
      ", \"iterations\": " + std::to_string(t.iterations) +
      ", \"p_value\": " + jsonnumber(t.p) +
      ", \"p_value_plus_one\": " + jsonnumber(t.pplusone) +
      ", \"exact_limits\": " +
      (drawn ? "[" + jsonnumber(t.cplower) + ", " + jsonnumber(t.cpupper) + "]"
             : std::string("null")) +
      ", \"smallest_p\": " + jsonnumber(t.smallestp) +
      ", \"timed_out\": " + (t.timedout ? "true" : "false") + "}";
  out += ", \"heterogeneity\": [";
  for (size_t g = 0; g < res.spreads.size(); g++) {
    const groupspread& h = res.spreads[g];
    out += (g ? ", " : "") + std::string("{\"name\": ") +
           jsonstring(res.spectra[g].c_str()) +
           ", \"samples\": " + std::to_string(h.samples) +
           ", \"chi_square\": " + jsonnumber(h.x2) +
           ", \"count\": " + std::to_string(h.count) +
           ", \"iterations\": " + std::to_string(h.iterations) +
           ", \"p_value\": " + jsonnumber(h.p) +
           ", \"dispersion\": " + jsonnumber(h.dispersion) +
           ", \"calpha\": " + jsoncalpha(h) + "}";
  }
  out += "]";
  if (res.modeled) out += jsonmodel(res);
  return out;
}

// The decision of --alpha and what stopped it.
std::string jsonsequential(const result& res) {
  // Any decision other than the two named ones is written as undecided, so a new enumerator would
  // need its own case here.
  const char* decision = res.decision == kSeqBelow   ? "differ"
                         : res.decision == kSeqAbove ? "not_differ"
                                                     : "undecided";
  return ", \"sequential\": {\"alpha\": " + jsonnumber(res.alpha) +
         ", \"risk\": " + jsonnumber(res.risk) + ", \"decision\": \"" +
         decision + "\", \"tables\": " + std::to_string(res.iterations) +
         ", \"most\": " + std::to_string(res.most) + ", \"stopped_by\": \"" +
         (res.byboundary ? "boundary" : "limit") + "\"}";
}

}  // namespace

std::string jsonobject(const result& res) {
  // The quotes are part of the two names because the fallback has to be a bare null.
  const char* type = res.spectratype == 1   ? "\"PositionAndType\""
                     : res.spectratype == 2 ? "\"Position\""
                                            : "null";
  // Without iterations there is no estimate, so the p values and both pairs of limits become null
  // and cannot be mistaken for a real 0. The count and iterations are still written as numbers.
  bool ran = res.iterations > 0;
  std::string p = ran ? jsonnumber(res.p) : "null";
  std::string limits =
      ran ? "[" + jsonnumber(res.lower) + ", " + jsonnumber(res.upper) + "]"
          : "null";
  // The honest companions of the classic p value, after its limits.
  std::string honest =
      ", \"p_value_plus_one\": " + (ran ? jsonnumber(res.pplusone) : "null") +
      ", \"exact_limits\": " +
      (ran ? "[" + jsonnumber(res.cplower) + ", " + jsonnumber(res.cpupper) +
                 "]"
           : "null");
  std::string mutants;
  for (size_t j = 0; j < res.mutants.size(); j++) {
    mutants += (j ? ", " : "") + jsonnumber(res.mutants[j]);
  }
  // The exact p value, after the limits, only when it was asked for.
  std::string exact;
  // The bounds are written even when they do not settle a single value; p_value alone is null
  // then.
  if (res.exactdone) {
    exact = ", \"exact\": {\"p_value\": " +
            (res.exact.exact ? jsonnumber(res.exact.p) : std::string("null")) +
            ", \"lower\": " + jsonnumber(res.exact.lower) +
            ", \"upper\": " + jsonnumber(res.exact.upper) +
            ", \"seconds\": " + jsonnumber(res.exactseconds) + "}";
  }
  // A labelled table's keys follow the file.
  std::string more;
  if (!res.spectra.empty())
    more += ", \"spectra\": " + jsonstrings(res.spectra);
  if (res.grouped) more += jsongroups(res);
  if (!res.leftout.empty())
    more += ", \"left_out\": " + jsonstrings(res.leftout);
  if (!res.warnings.empty()) {
    more += ", \"warnings\": " + jsonstrings(res.warnings);
  }
  // This keeps three cases apart for a reader: no key when the exact p value was not asked for,
  // null when it was asked for but not made, an object when it was made. The two conditions
  // exclude each other, so the object above is not overwritten.
  if (res.exactasked && !res.exactdone) exact = ", \"exact\": null";
  // Appending to this piece places the decision, then the categories, after the limits and before
  // the exact p value.
  if (res.sequential) honest += jsonsequential(res);
  if (res.categories) honest += ", \"categories\": " + jsoncategories(res);
  // What ordered the random tables, after the chi-square, when it was
  // not the chi-square.
  std::string statistic;
  // A null pointer stands for the chi-square, whose value is already under chi_square, so the two
  // extra keys are left out.
  if (res.statistic != nullptr) {
    statistic = std::string(", \"statistic_name\": ") +
                jsonstring(statistickey(res.statistic)) +
                ", \"statistic_value\": " + jsonnumber(res.statvalue);
  }
  return "{\"file\": " + jsonstring(res.file) + more +
         ", \"spectra_type\": " + type +
         ", \"rows\": " + std::to_string(res.rows) + ", \"mutants\": [" +
         mutants + "], \"chi_square\": " + jsonnumber(res.chisq) + statistic +
         ", \"seed\": " + std::to_string(res.seed) +
         ", \"iterations\": " + std::to_string(res.iterations) +
         ", \"count\": " + jsonnumber(res.count) + ", \"p_value\": " + p +
         ", \"confidence_limits\": " + limits + honest + exact +
         ", \"seconds\": " + jsonnumber(res.seconds) + "}";
}

void jsonresult(const result& res) {
  // The object is passed as an argument and not as the format, since a label holding a percent
  // sign would otherwise be read as a conversion.
  con_printf("%s\n", jsonobject(res).c_str());
}

void jsonerror(int code, const char* message, const char* file, long line,
               long column) {
  std::string place;
  // A line of 12 with column 0 gives "line": 12, "column": null; a line of 0 adds neither key.
  if (line > 0) {
    place = ", \"line\": " + std::to_string(line) + ", \"column\": " +
            (column > 0 ? std::to_string(column) : std::string("null"));
  }
  // The strings made by jsonstring() live until the end of this full expression, so their c_str()
  // pointers stay valid during the call.
  con_printf("{\"error\": {\"code\": %d, \"message\": %s, \"file\": %s%s}}\n",
             code, jsonstring(message).c_str(),
             file != nullptr ? jsonstring(file).c_str() : "null",
             place.c_str());
}
