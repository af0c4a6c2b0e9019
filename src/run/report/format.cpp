// Numbers and names as the report prints them: p values to three
// significant digits (powers of ten below 0.0001), other figures by a
// printf format, a dash for any figure not computed (NaN), round steps and
// clean tick values for the charts' axes, a spectrum's name or its number,
// and which categories the page marks. The text is the C library's printf
// in the "C" locale the program runs in; nothing here reads the system.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "run/report/parts.h"

namespace reportimpl {

void addf(std::string* o, const char* fmt, ...) {
  char buf[160];
  va_list ap, again;
  va_start(ap, fmt);
  va_copy(again, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
    o->append(buf, static_cast<size_t>(n));
  } else if (n > 0) {  // a long text: written in place
    size_t at = o->size();
    o->resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(&(*o)[at], static_cast<size_t>(n) + 1, fmt, again);
    o->resize(at + static_cast<size_t>(n));
  }
  va_end(again);
}

std::string fmt(const char* f, double v) {
  std::string s;
  addf(&s, f, v);
  return s;
}

const char kDash[] = "\u2013";

std::string ptext(double p) {
  if (std::isnan(p)) return kDash;
  if (p == 0) return "0";
  return fmt(p < 1e-4 ? "%.2e" : "%.3g", p);
}

std::string gtext(double v, const char* f) {
  if (std::isnan(v)) return kDash;
  return fmt(f, v);
}

std::string itext(int64_t v) { return std::to_string(v); }

double roundstep(double r) {
  if (!(r > 0) || !std::isfinite(r)) return 1;
  double p = std::pow(10.0, std::floor(std::log10(r)));
  static const double kSteps[] = {1, 2, 5, 10, 20};
  for (double m : kSteps) {
    if (m * p >= r * (1 - 1e-12)) return m * p;
  }
  return 20 * p;
}

std::string ticktext(double v) {
  if (std::fabs(v) < 1e-12) v = 0;
  return fmt("%.6g", v);
}

std::string spectrumname(const reportinput& in, size_t j) {
  if (j < in.spectra.size() && !in.spectra[j].empty()) return in.spectra[j];
  return "spectrum " + std::to_string(j + 1);
}

bool marked(const catrow& c) {
  return c.pmaxt < 0.05 || c.pholm < 0.05;  // false for NaN
}

}  // namespace reportimpl
