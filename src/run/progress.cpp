#include "run/progress.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "run/report.h"

namespace {

// How many columns the line on screen now takes, for a terminal that
// cannot be told to erase it.
size_t shownwidth = 0;

// The line in place of the last one: cut to fit the terminal's width (a
// line that wraps could not be rewritten in place), and on a terminal
// that takes no escape sequences erased by blanks instead.
void showline(const char* text) {
  std::string line = text;
  int cols = plat()->errcolumns();
  if (cols > 1 && line.size() > static_cast<size_t>(cols - 1)) {
    line.resize(static_cast<size_t>(cols - 1));
  }
  bool dumb = plat()->errdumb();
  // A signal that ends the run while the line is written erases the wider
  // of the old line and the new.
  plat()->errinplace(shownwidth > line.size() ? shownwidth : line.size(),
                     dumb);
  if (dumb) {
    std::string pad =
        shownwidth > line.size() ? std::string(shownwidth - line.size(), ' ')
                                 : "";
    err_printf("\r%s%s", line.c_str(), pad.c_str());
  } else {
    err_printf("\r%s\x1b[K", line.c_str());
  }
  shownwidth = line.size();
  plat()->errinplace(shownwidth, dumb);
}

}  // namespace

void onbatchpass(void* ctx, uint32_t m) {
  batchprogress* p = static_cast<batchprogress*>(ctx);
  if (m % 1024 != 0) return;  // the clock is read only now and then
  int32_t now = plat()->monoticks();
  if (elapsedticks(p->last, now) < 5) return;
  p->last = now;
  uint32_t done = m - 1, all = p->all;
  double secs = elapsedseconds(p->start, now);
  double left = secs * (static_cast<double>(all - done) / done);
  char when[32];
  if (left < 120) {
    std::snprintf(when, sizeof when, "%.0f s", left);
  } else {
    std::snprintf(when, sizeof when, "%.0f min", left / 60);
  }
  char line[160];
  std::snprintf(line, sizeof line,
                "mcspectra: %lu of %lu iterations done (%.0f%%), about %s left",
                static_cast<unsigned long>(done),
                static_cast<unsigned long>(all), 100.0 * done / all, when);
  showline(line);
  p->shown = true;
}

double exactnow(void* ctx) {
  exactclockctx* c = static_cast<exactclockctx*>(ctx);
  double now = plat()->monoseconds();
  if (c->show && now - c->last >= 0.25) {
    c->last = now;
    char line[160];
    std::snprintf(line, sizeof line,
                  "mcspectra: exact p value, %.0f of %.0f s, between %.6g and "
                  "%.6g",
                  now - c->start, c->limit, c->lower, c->upper);
    showline(line);
    c->shown = true;
  }
  return now - c->start;
}

void exactbounds(void* ctx, double, double lower, double upper) {
  exactclockctx* c = static_cast<exactclockctx*>(ctx);
  c->lower = lower;
  c->upper = upper;
}

void endprogress(bool shown) {
  if (!shown) return;
  if (plat()->errdumb()) {
    err_printf("\r%s\r", std::string(shownwidth, ' ').c_str());
  } else {
    err_printf("\r\x1b[K");
  }
  shownwidth = 0;
  plat()->errinplace(0, false);
}
