// The page of many comparisons (comparepage.h): the frame of the single
// test's page, the header and summary written here, the map and the
// table by pairmap.cpp.
#include "run/report/comparepage.h"

#include <string>

#include "run/report/htmlreport.h"
#include "run/report/pairmap.h"
#include "run/report/parts.h"

using reportimpl::gtext;
using reportimpl::itext;

namespace {

// "pairs" or "comparisons", after a count.
std::string counted(int64_t n, bool pairs) {
  // A count of exactly 1 takes the singular and 0 the plural: "1 pair", but "0 pairs" and "0
  // comparisons".
  return itext(n) + (pairs    ? n == 1 ? " pair" : " pairs"
                     : n == 1 ? " comparison"
                              : " comparisons");
}

// The dt and dd elements carry no end tags, which HTML lets a writer leave out inside a dl. The
// strings of the input go through htmlescape here, while numbers go in as they are, so a new text
// row needs the same call.
void header(std::string* o, const comparepageinput& in) {
  const int64_t n = static_cast<int64_t>(in.comparisons.size());
  *o +=
      "<header><h1>Many comparisons of mutational spectra</h1>\n<dl "
      "class=\"meta\">";
  *o += "<dt>File<dd>" + htmlescape(in.file);
  *o += "<dt>Comparisons<dd>" + counted(n, in.pairs) + " (--compare " +
        htmlescape(in.mode) + ")";
  *o += "<dt>Random tables<dd>";
  *o += in.sequential ? "at most " + itext(in.iterations) +
                            " a comparison, drawn until BH at level " +
                            gtext(in.alpha, "%g") + " decides it to the risk " +
                            gtext(in.risk, "%g")
                      : itext(in.iterations) + " a comparison";
  if (!in.statistic.empty()) {
    *o += "<dt>Statistic<dd>" + htmlescape(in.statistic) +
          " (what orders the random tables)";
  }
  *o += "<dt>Date<dd>" + htmlescape(in.date);
  *o += "<dt>Program<dd>" + htmlescape(in.version);
  *o += "<dt>Seed<dd>" + std::to_string(in.seed) +
        " (each comparison's own seed derives from it and the two names)";
  if (!in.command.empty()) {
    *o += "<dt>Command<dd><code>" + htmlescape(in.command) + "</code>";
  }
  *o += "</dl></header>\n";
}

// The verdict paragraph is opened before the branch and closed inside each arm, so a new arm has
// to close it too. The counts are printed as the caller gave them: the 0.05 in the text is a fixed
// word, and changing it here would not change what in.differ counted.
void summary(std::string* o, const comparepageinput& in) {
  const int64_t n = static_cast<int64_t>(in.comparisons.size());
  *o +=
      "<section id=\"result\"><h2>Result</h2>\n<p class=\"verdict\" "
      "id=\"summary\">";
  // A sequential run shows its three decision counts and leaves in.differ out, since its q values
  // are only a rough guide.
  if (in.sequential) {
    *o += itext(in.below) + " of " + counted(n, in.pairs) +
          " differ at BH level " + gtext(in.alpha, "%g") + "; " +
          itext(in.above) + " do not; " + itext(in.undecided) +
          " undecided</p>\n";
  } else {
    *o += itext(in.differ) + " of " + counted(n, in.pairs) +
          " differ at q &lt;= 0.05</p>\n";
  }
  *o +=
      "<p>q: the Benjamini-Hochberg q value of each comparison's p value "
      "(b + 1) / (B + 1) over all the run's comparisons.";
  // Carries on the paragraph about q, which is closed after this block in both cases.
  if (in.sequential) {
    *o +=
        " The decisions are those of Benjamini-Hochberg on the exact p "
        "values, each wrong with a chance of at most the risk over the "
        "whole run; the q values come from the tables each comparison "
        "drew before it was decided, and are a rough guide only.";
  }
  *o += "</p>\n</section>\n";
}

}  // namespace

// The parts are appended to one string in page order: pageopen comes first, and the body and html
// elements are closed by hand at the end, so a new section belongs before that last line.
std::string comparepage(const comparepageinput& in) {
  std::string o;
  // A first guess at the size that only saves regrowth: 100 comparisons reserve 4096 + 16000 =
  // 20096 bytes, and a longer page still fits because the string grows.
  o.reserve(4096 + in.comparisons.size() * 160);
  reportimpl::pageopen(&o, in.version,
                       "Spectra compared: " + htmlescape(in.file), nullptr);
  header(&o, in);
  summary(&o, in);
  if (in.pairs) {
    o += "<section id=\"map\"><h2>Heat map</h2>\n<p class=\"note\">Each "
         "square a pair, shaded by -log10 q, outlined at q &lt;= 0.05, with "
         "the pair, q and the cosine similarity on hover; the samples "
         "ordered by clustering of their cosine distances.</p>\n<div "
         "class=\"scroll\">";
    // The map and the table below get the same names and comparisons, so an index into names means
    // the same sample in both.
    pairmapsvg(&o, in.names, in.comparisons);
    o += "</div>\n</section>\n";
  }
  o += "<section id=\"comparisons\"><h2>The comparisons</h2>\n";
  if (!in.pairs) {
    o += "<p class=\"note\">No heat map: it is drawn when every pair is "
         "compared (--compare pairs).</p>\n";
  }
  // Written for both kinds of run; without pairs it is the only view of the single comparisons.
  pairtablehtml(&o, in.names, in.comparisons);
  o += "</section>\n</body></html>\n";
  return o;
}
