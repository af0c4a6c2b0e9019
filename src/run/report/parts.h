// What the files of the HTML report share, behind htmlreport.h's public
// contract: the figures as the page prints them, the substitution
// classes, the order of the categories in the chart, and the page's
// sections, each appended to the page as a string. Only htmlreport.cpp and
// the report_* files include this header (namespace reportimpl); nothing
// here is promised to other callers.
//
//   htmlreport.cpp     the page's frame: head, style, header, result, and
//                      the writing of the file
//   report_escape.cpp  the escaping of users' texts (htmlescape), their
//                      shortening, and the contexts' order (contextrank)
//   report_format.cpp  numbers and names as the page prints them
//   report_spectra.cpp the bars of the spectra and the residual panel
//   report_null.cpp    the histogram of the random tables' statistics with
//                      the chi-square density
//   report_table.cpp   the per-category table and its sort script
//   groupchart.cpp     samples as the units: the design, the group test,
//                      the groups' panels with a line a sample
//   modelchart.cpp     the Dirichlet-multinomial model's fit and test
//
// Every section writes only escaped user text (htmlescape) and figures the
// page formats itself; the bytes of the page depend on the input alone.
#ifndef MCSPECTRA_RUN_REPORT_PARTS_H_
#define MCSPECTRA_RUN_REPORT_PARTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "run/report/htmlreport.h"

namespace reportimpl {

// ---- Text (report_escape.cpp) --------------------------------------------

// The first `most` characters of text (UTF-8 sequences kept whole), with
// an ellipsis when it is longer.
std::string shorten(const std::string& text, size_t most);

// The six substitution classes, C>A to T>G, in the contexts' order.
extern const char* const kClasses[6];

// ---- Figures (report_format.cpp) -----------------------------------------

// Appends printf-style text to *o, of any length.
void addf(std::string* o, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// One value through a printf format.
std::string fmt(const char* f, double v);

// What stands for a figure not computed: an en dash.
extern const char kDash[];

// A p value as the page prints it: three significant digits, powers of
// ten below 0.0001; a dash when it was not computed.
std::string ptext(double p);

// Other figures: format f (%.4g when none is given), a dash for NaN.
std::string gtext(double v, const char* f = "%.4g");

std::string itext(int64_t v);

// The smallest round step (1, 2 or 5 times a power of ten) at least r;
// 1 when r is not a positive finite number.
double roundstep(double r);

// A tick value without trailing noise ("0.1", not "0.1000000001").
std::string ticktext(double v);

// One spectrum's name, or "spectrum N" when the file gives none.
std::string spectrumname(const reportinput& in, size_t j);

// Whether a category is marked as differing: its max-T or Holm adjusted
// p value below 0.05 (false for NaN).
bool marked(const catrow& c);

// ---- The categories in the chart (report_spectra.cpp) --------------------

struct layout {
  size_t n, k;                // categories, spectra
  std::vector<size_t> order;  // file indices in the chart's order
  bool contexts;              // grouped by substitution class
  std::vector<int> cls;       // each shown column's class (contexts)
  std::vector<std::vector<double>> share;  // [j][i], file order
};

// The chart's order: the file's, or, when every label is a trinucleotide
// context, the contexts' usual order (stable); and each spectrum's share
// of its mutants in each category (0 when its total is 0).
layout plan(const reportinput& in);

// ---- How far the page is made --------------------------------------------

// The work of making a page, in units of a category's figures for one
// spectrum: its bar, its residual, its cells in the table. tick, when
// set, is told the share done after each spectrum's bars and residuals
// and each row of the table.
struct pagework {
  void (*tick)(void* ctx, double done);
  void* ctx;
  uint64_t all, done;
};

// The units of `in`'s page, for pagework::all.
uint64_t pageunits(const reportinput& in);

// Adds units done to *w (which may be null) and tells its tick.
void worked(pagework* w, uint64_t units);

// ---- The sections, appended to *o ----------------------------------------

// The page's start, up to and with <body>: the head with its content
// security policy (no fetch; the one script of hash scripthash, or none
// when it is null), the style, the generator's version and the title
// (text already escaped) (htmlreport.cpp).
void pageopen(std::string* o, const std::string& version,
              const std::string& title, const char* scripthash);

// The bars of every spectrum and the residuals, in one SVG
// (report_spectra.cpp).
void spectrasection(std::string* o, const reportinput& in, const layout& L,
                    pagework* w);

// The histogram of the random tables' statistics with the observed one
// and the chi-square density (report_null.cpp).
void nullsection(std::string* o, const reportinput& in);

// With samples as the units: the design and the group test, each group's
// bar with a line a sample over it, and the reassignments' distribution
// (groupchart.cpp). Nothing when not grouped.
void groupsection(std::string* o, const reportinput& in, const layout& L);

// A panel a group of shares in each category, in the chart's order of
// columns: the group's bars (one path, barshare[g][i] in the file's
// order) and a line a sample at that sample's own share over them (one
// path a sample), in one SVG whose id, title and classes of bars and
// lines are as named (texts the caller made safe) (groupchart.cpp).
struct panelnames {
  const char* id;
  const char* title;
  const char* bars;
  const char* lines;
};
void sharepanels(std::string* o, const reportinput& in, const layout& L,
                 const std::vector<std::vector<double>>& barshare,
                 const panelnames& names);

// With --model dm: the model's fit and test in words, each group's fitted
// mean spectrum as bars with its samples' lines, and the categories its
// max-T marks (modelchart.cpp). Nothing when not modelled.
void modelsection(std::string* o, const reportinput& in, const layout& L);

// The per-category table in the file's order (report_table.cpp).
void tablesection(std::string* o, const reportinput& in, const layout& L,
                  pagework* w);

// The table's sort script, and its SHA-256 as the page's content security
// policy names it (report_table.cpp).
extern const char kSortScript[];
extern const char kSortHash[];

}  // namespace reportimpl

#endif  // MCSPECTRA_RUN_REPORT_PARTS_H_
