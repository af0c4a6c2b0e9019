#include "run/output/tsvout.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/text.h"
#include "platform/platform.h"
#include "run/output/result.h"

// A field as TSV holds it: tabs, line ends and other control bytes, which
// would break the line or the field, become blanks; a text with a quote is
// quoted as R and pandas read it back, the quote doubled.
std::string tsvtext(const std::string& raw) {
  std::string text = utf8clean(raw), out;
  bool quote = false;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
    if (c == '"') {
      quote = true;
      out += '"';
    }
    out += c;
  }
  return quote ? "\"" + out + "\"" : out;
}

namespace {

std::string field(const std::string& raw) { return tsvtext(raw); }

std::string number(double v) {
  if (std::isnan(v)) return "NA";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// A header cell: the prefix with the spectrum's name (the file's, or "1",
// "2", ...), quoted as a whole when it must be.
std::string name(const std::string& prefix, const result& res, size_t j) {
  return field(prefix + (j < res.spectra.size() ? res.spectra[j]
                                                : std::to_string(j + 1)));
}

}  // namespace

void tsvresult(const result& res) {
  size_t cols = res.mutants.size();
  std::string line = "label";
  for (size_t j = 0; j < cols; j++) line += "\t" + name("count_", res, j);
  for (size_t j = 0; j < cols; j++) line += "\t" + name("expected_", res, j);
  line += "\tcontribution";
  for (size_t j = 0; j < cols; j++) line += "\t" + name("residual_", res, j);
  line +=
      "\tp_exact\tp_holm\tp_bh\tp_maxt\tp_maxt_lower\tp_maxt_upper"
      "\tp_exact_not_made";
  // With samples as the units, the groups' shares and the reassignments'
  // max-T follow.
  if (res.grouped) {
    for (size_t j = 0; j < cols; j++) line += "\t" + name("share_", res, j);
    line += "\tp_group_maxt";
  }
  // With --model dm, the model's shares, z and max-T (run/output/modelout.h).
  bool model = res.modeled && res.model.cats.size() == res.cats.size();
  if (model) {
    for (size_t j = 0; j < cols; j++)
      line += "\t" + name("model_share_", res, j);
    for (size_t j = 0; j < cols; j++) line += "\t" + name("model_z_", res, j);
    line += "\tp_model_maxt";
  }
  line += "\n";
  plat()->write(line.data(), line.size());
  for (size_t i = 0; i < res.cats.size(); i++) {
    const catrow& c = res.cats[i];
    line = field(c.label);
    for (int64_t k : c.counts) line += "\t" + std::to_string(k);
    for (double e : c.expected) line += "\t" + number(e);
    line += "\t" + number(c.contribution);
    for (double r : c.residual) line += "\t" + number(r);
    line += "\t" + number(c.pexact) + "\t" + number(c.pholm) + "\t" +
            number(c.pbh) + "\t" + number(c.pmaxt) + "\t" + number(c.pmaxtlo) +
            "\t" + number(c.pmaxthi) + "\t" +
            (c.exactwhy != 0 ? c.why() : "NA");
    if (res.grouped) {
      for (double v : c.share) line += "\t" + number(v);
      line += "\t" + number(c.pgroupmaxt);
    }
    if (model) {
      const dmcategory& m = res.model.cats[i];
      for (size_t j = 0; j < cols; j++)
        line += "\t" + number(j < m.share.size() ? m.share[j] : NAN);
      for (size_t j = 0; j < cols; j++)
        line += "\t" + number(j < m.z.size() ? m.z[j] : NAN);
      line += "\t" + number(m.p);
    }
    line += "\n";
    plat()->write(line.data(), line.size());
  }
}
