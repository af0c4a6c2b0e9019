// The report's spectra chart, shared by its two files: the plan of its
// form, geometry and scales (spectraplan.cpp) and its drawing
// (spectrachart.cpp). Internal to run/report.
#ifndef MCSPECTRA_RUN_REPORT_SPECTRACHART_H_
#define MCSPECTRA_RUN_REPORT_SPECTRACHART_H_

#include <cstddef>
#include <vector>

#include "run/report/parts.h"

namespace reportimpl {

const char* const kClassColour[6] = {"#1ebff0", "#050708", "#e62725",
                                     "#cbcacb", "#a1cf64", "#edc8c5"};
// A class band's text: white on the dark ones.
const char* const kClassInk[6] = {"#000", "#fff", "#fff",
                                  "#000", "#000", "#000"};

// Two spectra: the first blue, the second orange (the side of the axis
// tells them apart as well).
const char* const kPairColour[2] = {"#3a6fb0", "#d9822b"};

// Three or more: Paul Tol's "muted" scheme, its nine colours in the order
// that keeps the first few furthest apart, and black as a tenth. Every
// two stay at least 15 CIELAB units apart in common vision and under
// simulated protanopia, deuteranopia and tritanopia, and at least 25 from
// the white page (the browser test measures it). An eleventh spectrum
// takes the first colour again: only panels, each named, show so many.
const char* const kPalette[10] = {"#332288", "#ddcc77", "#88ccee", "#882255",
                                  "#117733", "#999933", "#cc6677", "#aa4499",
                                  "#44aa99", "#000000"};

const double ml = 62, mr = 16;  // the chart's margins left and right
// The widest chart the page holds: the body's 1100 px less its padding
// and the scroll box's border; and the columns' room in it.
const double kPageWidth = 1050;
const double kFitPlot = kPageWidth - ml - mr;

enum chartkind { kMirror, kGrouped, kPanels };

// Grouped bars or panels. In grouped bars the reader tells the spectra
// apart by colour alone, bar by bar, and a bar much under 2.5 px is
// mostly its smoothed edges, its colour mixed with its neighbours'; and
// the palette tells 10 apart, no more. So the bars are grouped while, in
// a chart of the page's width (972 px of columns), each of the k bars
// sharing nine tenths of a column is about 2.5 px wide at least, which is
// categories times spectra up to 972 * 0.9 / 2.5 = 350, and k is at most
// 10: 96 contexts of 3 spectra stay grouped (bars of 3 px), 4 or more go
// to panels, where each bar is a whole column's (10 px for the 96) and
// the panel's name says whose it is.
const size_t kMostBars = 350;
const size_t kMostGrouped = 10;

// One strip of the chart: its bars and its residuals.
struct panel {
  size_t first, count;          // the spectra drawn in it
  double title;                 // its name's baseline (panels only)
  double top;                   // the bars' top
  double axis;                  // the bars' axis
  double barsbottom;            // the bars' bottom
  double band;                  // its class band's top, or -1 for none
  double rtop, rzero, rbottom;  // its residuals
};

// The chart's geometry and scales.
struct spectrachart {
  chartkind kind;
  bool mirror;   // two spectra, the second below the axis
  bool byclass;  // bars in their class's colour (the mirror's)
  double cw;     // a column's width
  double plotw, width, height;
  bool fits;  // as wide as the page at most
  std::vector<panel> panels;
  double top, bottom;               // the first panel's top, the last's bottom
  double bandh;                     // a class band's height
  size_t step;                      // one label in step is shown
  double ystep, ytop, half, scale;  // the share axis; pixels per unit
  double rlim, rhalf, rscale;       // the residuals drawn up to +-rlim
  std::vector<size_t> sig;          // the marked categories, file indices
  std::vector<size_t> where;        // display column of each file index

  // Display column c starts at colx(c).
  double colx(size_t c) const { return ml + cw * static_cast<double>(c); }
  // The panel spectrum j is drawn in.
  const panel& of(size_t j) const {
    return kind == kPanels ? panels[j] : panels[0];
  }
};

// The chart's form for the layout (see kMostBars).
chartkind choose(const layout& L);

// Spectrum j's colour.
const char* spectrumcolour(const layout& L, size_t j);

// The chart's geometry and scales for the page of `in`.
spectrachart planchart(const reportinput& in, const layout& L);

// The end of the run of columns from c drawn as one path: the end of its
// substitution class when the bars take their class's colour, else of all
// the columns.
size_t runend(const layout& L, const spectrachart& C, size_t c);

// Spectrum j's bars in a column: their width and their offset from the
// column's left.
void barplace(const layout& L, const spectrachart& C, size_t j, double* bw,
              double* off);

}  // namespace reportimpl

#endif  // MCSPECTRA_RUN_REPORT_SPECTRACHART_H_
