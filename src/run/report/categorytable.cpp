// The report's per-category table: one row per category in the file's
// order, its counts, expected counts, contribution, residuals (one column
// for two spectra, the second's being its negative), exact, Holm, BH and
// max-T p values with the max-T limits; rows marked as differing carry
// class "sig"; the categories left out for having no mutants are named
// under it. The table reads whole without script; the sort script sorts
// it by a click (or Enter or Space) on a heading, numbers as numbers with
// dashes last, labels as text.
//
// The page's content security policy lets no script run but the one whose
// SHA-256 is kSortHash: any change to kSortScript needs the hash made
// again, as
//   printf '%s' "$script" | openssl dgst -sha256 -binary | base64
// (the browser test sees whether the script ran).
#include <cmath>
#include <string>

#include "run/report/parts.h"

namespace reportimpl {

const char kSortScript[] =
    "(function(){var t=document.getElementById('cats');if(!t)return;"
    "var hs=t.tHead.rows[0].cells;"
    "function sorter(i){var h=hs[i],num=h.className.indexOf('l')<0;"
    "return function(){var b=t.tBodies[0],"
    "rs=Array.prototype.slice.call(b.rows),"
    "d=h.getAttribute('aria-sort')==='ascending'?-1:1;"
    "rs.sort(function(x,y){var a=x.cells[i].textContent,"
    "c=y.cells[i].textContent;if(num){a=parseFloat(a);c=parseFloat(c);"
    "var an=isNaN(a),cn=isNaN(c);if(an||cn)return an-cn;return(a-c)*d;}"
    "return a.localeCompare(c)*d;});"
    "for(var j=0;j<hs.length;j++)hs[j].removeAttribute('aria-sort');"
    "h.setAttribute('aria-sort',d>0?'ascending':'descending');"
    "var f=document.createDocumentFragment();"
    "rs.forEach(function(r){f.appendChild(r);});b.appendChild(f);};}"
    "for(var i=0;i<hs.length;i++){var go=sorter(i);hs[i].tabIndex=0;"
    "hs[i].addEventListener('click',go);"
    "hs[i].addEventListener('keydown',(function(go){return function(e){"
    "if(e.key==='Enter'||e.key===' '){e.preventDefault();go();}};})(go));}"
    "document.documentElement.setAttribute('data-sortable','1');})();";
const char kSortHash[] = "sha256-6znokJoF2Fo0CBW+I7KFmTIwoZKBNMAsVoxv44v5xkQ=";

namespace {

// The caption and the headings.
void tablehead(std::string* o, const reportinput& in, const layout& L) {
  bool two = L.k == 2;
  // The columns are explained above the table's box, not in its caption,
  // which is as wide as the table and scrolls away with it.
  *o += "<p class=\"note\">Residual: the adjusted standardized residual";
  *o += two ? " of the first spectrum (the second's is its negative)" : "";
  *o +=
      "; exact p: Fisher's exact test of the category against all others; "
      "Holm and BH: its Holm and Benjamini-Hochberg adjustments; max-T: "
      "the Monte Carlo family-wise adjusted p value, with its 95% limits. "
      "A table wider than the page scrolls in its box.</p>\n"
      "<div class=\"tablewrap\"><table id=\"cats\"><caption>One row per "
      "category in the file's order (a click on a heading sorts by it)."
      "</caption>\n<thead><tr><th scope=\"col\">#<th scope=\"col\" "
      "class=\"l\">Category";
  for (size_t j = 0; j < L.k; j++) {
    *o += "<th scope=\"col\">" + htmlescape(spectrumname(in, j));
  }
  for (size_t j = 0; j < L.k; j++) {
    *o += "<th scope=\"col\">Expected " + htmlescape(spectrumname(in, j));
  }
  *o += "<th scope=\"col\">Contribution";
  if (two) {
    *o += "<th scope=\"col\">Residual";
  } else {
    for (size_t j = 0; j < L.k; j++) {
      *o += "<th scope=\"col\">Residual " + htmlescape(spectrumname(in, j));
    }
  }
  *o +=
      "<th scope=\"col\">Exact p<th scope=\"col\">Holm<th scope=\"col\">BH"
      "<th scope=\"col\">max-T p<th scope=\"col\" class=\"l\">max-T limits"
      "</tr></thead>\n<tbody>\n";
}

// Category i's row (number i + 1).
void tablerow(std::string* o, const reportinput& in, const layout& L,
              size_t i) {
  bool two = L.k == 2;
  const catrow& c = in.categories[i];
  *o += marked(c) ? "<tr class=\"sig\"><td>" : "<tr><td>";
  *o += itext(static_cast<int64_t>(i + 1));
  *o += "<td class=\"l\">" + htmlescape(c.label);
  for (size_t j = 0; j < L.k; j++) {
    *o += "<td>";
    *o += j < c.counts.size() ? itext(c.counts[j]) : kDash;
  }
  for (size_t j = 0; j < L.k; j++) {
    *o += "<td>" + gtext(j < c.expected.size() ? c.expected[j] : NAN, "%.2f");
  }
  *o += "<td>" + gtext(c.contribution, "%.3f");
  for (size_t j = 0; j < (two ? 1 : L.k); j++) {
    *o += "<td>" + gtext(j < c.residual.size() ? c.residual[j] : NAN, "%.2f");
  }
  *o += "<td>" + ptext(c.pexact) + "<td>" + ptext(c.pholm) + "<td>" +
        ptext(c.pbh) + "<td>" + ptext(c.pmaxt) + "<td class=\"l\">";
  if (std::isnan(c.pmaxtlo) || std::isnan(c.pmaxthi)) {
    *o += kDash;
  } else {
    *o += ptext(c.pmaxtlo) + " to " + ptext(c.pmaxthi);
  }
  *o += "\n";
}

}  // namespace

void tablesection(std::string* o, const reportinput& in, const layout& L,
                  pagework* w) {
  *o += "<section id=\"table\"><h2>Per category</h2>\n";
  tablehead(o, in, L);
  for (size_t i = 0; i < L.n; i++) {
    tablerow(o, in, L, i);
    worked(w, L.k);
  }
  *o += "</tbody></table></div>\n";
  if (!in.leftout.empty()) {
    size_t k = in.leftout.size();
    *o += "<p class=\"note\" id=\"leftout\">Left out: " + std::to_string(k) +
          (k == 1 ? " category" : " categories") +
          " with no mutants in any spectrum compared, not in the table or "
          "the test: ";
    for (size_t i = 0; i < k; i++) {
      *o += (i ? ", " : "") + std::string("<code>") +
            htmlescape(in.leftout[i]) + "</code>";
    }
    *o += ".</p>\n";
  }
  *o += "</section>\n";
}

}  // namespace reportimpl
