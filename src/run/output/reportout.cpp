/*
 * Turns a finished result record into the report's page. reportresult() copies the run's figures
 * into a plain input; for a grouped run groupinput() adds the samples and the group test, and
 * through modelinput() the model's fit if there is one. writereport() then makes the whole page in
 * memory and hands it to the platform in one call, whose success or reason goes back to the
 * caller.
 */
#include "run/output/reportout.h"

#include <cmath>
#include <ctime>

#include "core/version.h"
#include "platform/platform.h"
#include "run/output/progress.h"
#include "run/output/result.h"
#include "run/report/htmlreport.h"
#include "stats/montecarlo/histogram.h"

std::string reportdate() {
  std::time_t t = std::time(nullptr);
  std::tm parts{};
#if defined(_WIN32)
  gmtime_s(&parts, &t);
#else
  gmtime_r(&t, &parts);
#endif
  char buf[40];
  // strftime() returns 0 when the text does not fit, and the buffer's content is then unspecified,
  // so it must not be returned.
  if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &parts) == 0) {
    return "";
  }
  return buf;
}

// The model's fit and test (--model dm), for the page's section: each
// group's fitted mean over the file's categories (0 where none has
// mutants).
void modelinput(const result& res, reportmodel* M) {
  const dmtest& m = res.model;
  M->modeled = true;
  size_t G = res.spectra.size(), n = res.design.rows;
  M->theta = m.alt.theta;
  for (const groupspread& h : res.spreads) M->calphap.push_back(h.calphap);
  // Zero-filled first, so a group or category without a share in the model stays 0. pmaxt grows
  // only with the model's categories and can be shorter than a row of mean.
  M->mean.assign(G, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n && i < m.cats.size(); i++) {
    for (size_t g = 0; g < G && g < m.cats[i].share.size(); g++)
      M->mean[g][i] = m.cats[i].share[g];
    M->pmaxt.push_back(m.cats[i].p);
  }
  M->converged = m.null.converged && m.alt.converged;
  M->lrt = m.lrt;
  M->df = m.df;
  M->p = m.pplusone;
  M->cplower = m.cplower;
  M->cpupper = m.cpupper;
  M->pchisq = m.pchisq;
  M->count = m.count;
  M->bootstrap = m.bootstrap;
}
namespace {

// The samples and the group test, for the page's section.
void groupinput(const result& res, reportgroups* G) {
  const groupdesign& d = res.design;
  G->grouped = true;
  // next[g] is the next unused name of group g. Samples in groups 0, 1, 0 take the names [0][0],
  // [1][0], [0][1], so each group's names must stand in the design's order.
  std::vector<size_t> next(res.groupsamples.size(), 0);
  for (int32_t s = 0; s < d.samples; s++) {
    int32_t g = d.group[s];
    G->samples.push_back(res.groupsamples[g][next[g]++]);
    G->group.push_back(g);
  }
  G->counts = d.counts;
  G->strata = res.strata.size();
  const grouptest& t = res.gtest;
  G->exact = t.exact;
  G->timedout = t.timedout;
  G->reassignments = t.reassignments;
  G->observed = t.observed;
  G->p = t.p;
  G->pplusone = t.pplusone;
  G->cplower = t.cplower;
  G->cpupper = t.cpupper;
  G->smallestp = t.smallestp;
  G->count = t.count;
  G->iterations = t.iterations;
  for (const groupspread& h : res.spreads) {
    G->hetp.push_back(h.p);
    G->theta.push_back(h.dispersion);
  }
  G->hashistogram = res.hasghist && t.iterations > 0;
  if (G->hashistogram) G->hist = res.ghist;
  if (res.modeled) modelinput(res, &G->model);
}

}  // namespace

bool writereport(const char* path, const reportinput& in, std::string* why) {
  bool show = plat()->errterminal();
  double start = show ? plat()->monoseconds() : 0;
  reportprogress progress = {start, start, false};
  std::string page = reportpage(in, show ? onreportwork : nullptr, &progress);
  bool done = plat()->filereplace(path, page.data(), page.size());
  // Erased before either return, so that an error message does not land behind the progress line.
  endprogress(progress.shown);
  if (done) return true;
  if (why != nullptr) *why = plat()->filereason();
  return false;
}

bool reportresult(const result& res, const histogram* hist, const char* path,
                  const std::string& command, std::string* why) {
  reportinput in;
  in.file = res.file;
  in.leftout = res.leftout;
  // Counted from mutants because spectra is empty for a classic data file; its columns get empty
  // names.
  size_t cols = res.mutants.size();
  for (size_t j = 0; j < cols; j++) {
    in.spectra.push_back(j < res.spectra.size() ? res.spectra[j] : "");
    in.totals.push_back(static_cast<int64_t>(res.mutants[j]));
  }
  in.kind = res.spectratype == 1   ? "PositionAndType"
            : res.spectratype == 2 ? "Position"
                                   : "";
  in.date = reportdate();
  std::string version = kVersionLine;
  while (!version.empty() && version.back() == '\n') version.pop_back();
  in.version = version;
  in.command = command;
  in.seed = res.seed;
  in.iterations = res.iterations;
  in.chisq = res.chisq;
  // 96 categories and 2 spectra give 95 * 1 = 95.
  in.df = static_cast<double>(res.rows - 1) * static_cast<double>(cols - 1);
  in.count = res.count;
  bool ran = res.iterations > 0;
  // With no iteration res.p is 0, which would read as a real p value of zero, so NAN is passed
  // instead.
  in.p = ran ? res.p : NAN;
  in.lower = ran ? res.lower : NAN;
  in.upper = ran ? res.upper : NAN;
  // The order matters: res.exact means something only once exactdone is set.
  in.exact = !res.exactasked   ? kExactNotAsked
             : !res.exactdone  ? kExactUnavailable
             : res.exact.exact ? kExactValue
                               : kExactBounds;
  in.exact_p = res.exact.p;
  in.exact_lower = res.exact.lower;
  in.exact_upper = res.exact.upper;
  in.categories = res.cats;
  in.hashistogram = hist != nullptr && ran;
  if (in.hashistogram) in.hist = *hist;
  if (res.grouped) groupinput(res, &in.groups);
  return writereport(path, in, why);
}
