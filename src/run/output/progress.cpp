#include "run/output/progress.h"

#include <cstdio>
#include <string>

#include "core/ticks.h"
#include "platform/platform.h"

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
  plat()->errinplace(shownwidth > line.size() ? shownwidth : line.size(), dumb);
  if (dumb) {
    std::string pad = shownwidth > line.size()
                          ? std::string(shownwidth - line.size(), ' ')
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

void onreportwork(void* ctx, double done) {
  reportprogress* p = static_cast<reportprogress*>(ctx);
  double now = plat()->monoseconds();
  if (now - p->last < 0.25) return;
  p->last = now;
  char line[96];
  std::snprintf(line, sizeof line, "mcspectra: writing the report, %.0f%% done",
                100.0 * done);
  showline(line);
  p->shown = true;
}

void oncatdone(catprogress* p, int32_t done) {
  if (!p->show) return;
  double now = plat()->monoseconds();
  if (now - p->start < 1 || now - p->last < 0.25) return;
  p->last = now;
  char line[160];
  std::snprintf(line, sizeof line,
                "mcspectra: categories, %ld of %ld exact tests done, %.0f s",
                static_cast<long>(done), static_cast<long>(p->all),
                now - p->start);
  showline(line);
  p->shown = true;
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
