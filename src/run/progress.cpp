#include "run/progress.h"

#include <cstdio>

#include "platform/platform.h"
#include "run/report.h"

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
  err_printf("\rmcspectra: %lu of %lu iterations done (%.0f%%), about %s "
             "left\x1b[K",
             static_cast<unsigned long>(done), static_cast<unsigned long>(all),
             100.0 * done / all, when);
  p->shown = true;
}

double exactnow(void* ctx) {
  exactclockctx* c = static_cast<exactclockctx*>(ctx);
  int32_t now = plat()->monoticks();
  if (c->show && elapsedticks(c->last, now) >= 5) {
    c->last = now;
    err_printf("\rmcspectra: exact p value, %.0f of %.0f s, between %.6g and "
               "%.6g\x1b[K",
               elapsedseconds(c->start, now), c->limit, c->lower, c->upper);
    c->shown = true;
  }
  return elapsedseconds(c->start, now);
}

void exactbounds(void* ctx, double, double lower, double upper) {
  exactclockctx* c = static_cast<exactclockctx*>(ctx);
  c->lower = lower;
  c->upper = upper;
}

void endprogress(bool shown) {
  if (shown) err_printf("\r\x1b[K");
}
