// The engine (src/engine of the repository) for R: mcs_run() takes the
// table as a count matrix with its names, the design and the options, and
// returns the result record's figures as a list (with the program's JSON
// object as a text); mcs_widen() turns a long table into the wide one.
//
// The engine runs on a thread of its own; R's thread waits for it and
// every 50 ms looks for an interrupt (Ctrl-C, or Esc in the GUI): one asks
// the engine to stop (enginecancel()), which its Monte Carlo loops see
// within a fraction of a second, and is signalled to R once the engine
// is done. Nothing of R's is touched from the engine's thread.
#include <Rcpp.h>

#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "stats/montecarlo/statistics.h"

namespace {

// R_CheckUserInterrupt() leaves by a long jump when an interrupt is pending. Called directly from
// the wait loop in mcs_run(), it would skip the destructors there with the engine's thread still
// running, so it goes through R_ToplevelExec(), which contains the jump.
void checkinterrupt(void*) { R_CheckUserInterrupt(); }

// Whether the user asked to interrupt (the check's jump caught here).
bool interrupted() { return R_ToplevelExec(checkinterrupt, nullptr) == FALSE; }

// An R NULL becomes an empty vector, so an argument that was not given reaches the engine as no
// names at all.
std::vector<std::string> texts(SEXP v) {
  if (Rf_isNull(v)) return {};
  return Rcpp::as<std::vector<std::string>>(v);
}

// A failure as an R error: its message and its place.
[[noreturn]] void fail(const status& err) {
  std::string m = err.message;
  if (err.line > 0) {
    m += std::string(" (") + (err.file != nullptr ? err.file : "table") +
         " row " + std::to_string(err.line);
    if (err.column > 0) m += ", column " + std::to_string(err.column);
    m += ")";
  } else if (err.column > 0) {
    m += " (column " + std::to_string(err.column) + ")";
  }
  // This throws a C++ exception, so fail() may run only between the BEGIN_RCPP and END_RCPP of an
  // entry point, on R's thread.
  Rcpp::stop(m);
}

// R tells NA from an ordinary NaN; a figure the engine left as NaN is handed over as a missing
// value.
double na_if_nan(double v) { return std::isnan(v) ? NA_REAL : v; }

Rcpp::List categories(const result& res) {
  const size_t n = res.cats.size();
  // The width comes from the first category, so the other rows must hold at least as many counts,
  // expected values and residuals. No categories give 0 by 0 matrices.
  const size_t cols = n > 0 ? res.cats[0].counts.size() : 0;
  Rcpp::CharacterVector label(n);
  Rcpp::NumericMatrix counts(n, cols), expected(n, cols), residual(n, cols);
  Rcpp::NumericVector contribution(n), pexact(n), pholm(n), pbh(n), pmaxt(n),
      pmaxtlo(n), pmaxthi(n);
  for (size_t i = 0; i < n; i++) {
    const catrow& c = res.cats[i];
    label[i] = c.label;
    for (size_t j = 0; j < cols; j++) {
      counts(i, j) = static_cast<double>(c.counts[j]);
      expected(i, j) = c.expected[j];
      residual(i, j) = c.residual[j];
    }
    contribution[i] = c.contribution;
    pexact[i] = na_if_nan(c.pexact);
    pholm[i] = na_if_nan(c.pholm);
    pbh[i] = na_if_nan(c.pbh);
    pmaxt[i] = na_if_nan(c.pmaxt);
    pmaxtlo[i] = na_if_nan(c.pmaxtlo);
    pmaxthi[i] = na_if_nan(c.pmaxthi);
  }
  return Rcpp::List::create(
      Rcpp::_["category"] = label, Rcpp::_["counts"] = counts,
      Rcpp::_["expected"] = expected, Rcpp::_["residual"] = residual,
      Rcpp::_["contribution"] = contribution, Rcpp::_["p_exact"] = pexact,
      Rcpp::_["p_holm"] = pholm, Rcpp::_["p_bh"] = pbh,
      Rcpp::_["p_maxt"] = pmaxt, Rcpp::_["p_maxt_lower"] = pmaxtlo,
      Rcpp::_["p_maxt_upper"] = pmaxthi);
}

Rcpp::List figures(const result& res) {
  // With no Monte Carlo tables drawn, the p values and limits below are sent as NA instead of the
  // record's stored numbers.
  bool ran = res.iterations > 0;
  SEXP exact = R_NilValue;
  // Without an exact test the entry stays NULL. When the test ran but its p is not exact, p_value
  // is NA while lower and upper are still filled.
  if (res.exactdone) {
    exact = Rcpp::List::create(
        Rcpp::_["p_value"] = res.exact.exact ? res.exact.p : NA_REAL,
        Rcpp::_["lower"] = res.exact.lower, Rcpp::_["upper"] = res.exact.upper,
        Rcpp::_["seconds"] = res.exactseconds);
  }
  SEXP groups = R_NilValue;
  // The limits belong to a sampled p value, so an exact group test, or one with no iterations,
  // gets NA for both.
  if (res.grouped) {
    const grouptest& t = res.gtest;
    groups = Rcpp::List::create(
        Rcpp::_["observed"] = t.observed, Rcpp::_["exact"] = t.exact,
        Rcpp::_["count"] = static_cast<double>(t.count),
        Rcpp::_["iterations"] = static_cast<double>(t.iterations),
        Rcpp::_["p_value"] = t.p, Rcpp::_["p_value_plus_one"] = t.pplusone,
        Rcpp::_["exact_limits"] = Rcpp::NumericVector::create(
            !t.exact && t.iterations > 0 ? t.cplower : NA_REAL,
            !t.exact && t.iterations > 0 ? t.cpupper : NA_REAL),
        Rcpp::_["timed_out"] = t.timedout);
  }
  SEXP sequential = R_NilValue;
  if (res.sequential) {
    sequential = Rcpp::List::create(
        Rcpp::_["alpha"] = res.alpha, Rcpp::_["risk"] = res.risk,
        Rcpp::_["decision"] = res.decision == kSeqBelow   ? "differ"
                              : res.decision == kSeqAbove ? "not_differ"
                                                          : "undecided",
        Rcpp::_["tables"] = static_cast<double>(res.iterations),
        Rcpp::_["most"] = static_cast<double>(res.most),
        Rcpp::_["stopped_by"] = res.byboundary ? "boundary" : "limit");
  }
  return Rcpp::List::create(
      Rcpp::_["chi_square"] = res.chisq, Rcpp::_["rows"] = res.rows,
      Rcpp::_["mutants"] = res.mutants, Rcpp::_["spectra"] = res.spectra,
      Rcpp::_["left_out"] = res.leftout, Rcpp::_["warnings"] = res.warnings,
      Rcpp::_["seed"] = res.seed,
      Rcpp::_["iterations"] = static_cast<double>(res.iterations),
      Rcpp::_["count"] = res.count, Rcpp::_["p_value"] = ran ? res.p : NA_REAL,
      Rcpp::_["p_value_plus_one"] = ran ? res.pplusone : NA_REAL,
      Rcpp::_["exact_limits"] = Rcpp::NumericVector::create(
          ran ? res.cplower : NA_REAL, ran ? res.cpupper : NA_REAL),
      Rcpp::_["confidence_limits"] = Rcpp::NumericVector::create(
          ran ? res.lower : NA_REAL, ran ? res.upper : NA_REAL),
      Rcpp::_["exact"] = exact, Rcpp::_["group_test"] = groups,
      Rcpp::_["categories"] =
          res.categories ? SEXP(categories(res)) : R_NilValue,
      Rcpp::_["statistic_name"] = statistickey(res.statistic),
      Rcpp::_["statistic_value"] =
          res.statistic != nullptr ? res.statvalue : res.chisq,
      Rcpp::_["sequential"] = sequential, Rcpp::_["json"] = enginejson(res));
}

// The comparisons' lines as the TSV's columns, and the run's seed.
Rcpp::List comparisons(const comparesink& many) {
  std::vector<enginecolumn> cols = enginecolumns(many);
  // The result is a plain named list of equal standing columns, character or numeric, without the
  // data frame class or row names.
  Rcpp::List frame(cols.size());
  Rcpp::CharacterVector names(cols.size());
  for (size_t k = 0; k < cols.size(); k++) {
    names[k] = cols[k].name;
    if (cols[k].text) {
      frame[k] = Rcpp::wrap(cols[k].texts);
    } else {
      Rcpp::NumericVector v(cols[k].numbers.begin(), cols[k].numbers.end());
      for (R_xlen_t i = 0; i < v.size(); i++) v[i] = na_if_nan(v[i]);
      frame[k] = v;
    }
  }
  frame.attr("names") = names;
  const comparehead& h = many.head;
  return Rcpp::List::create(
      Rcpp::_["columns"] = frame, Rcpp::_["seed"] = h.seed,
      Rcpp::_["iterations"] = static_cast<double>(h.iterations),
      Rcpp::_["compare"] = h.mode, Rcpp::_["count"] = static_cast<double>(h.count));
}

}  // namespace

RcppExport SEXP mcs_run(SEXP counts, SEXP labels, SEXP spectra, SEXP samples,
                        SEXP groups, SEXP strata, SEXP options, SEXP name) {
  BEGIN_RCPP
  Rcpp::NumericMatrix m(counts);
  enginetable t;
  t.rows = m.nrow();
  t.cols = m.ncol();
  t.counts.resize(static_cast<size_t>(t.rows) * t.cols);
  for (int i = 0; i < t.rows; i++) {
    for (int j = 0; j < t.cols; j++) {
      double v = m(i, j);
      // NA, NaN and infinities fail isfinite(). The bound of 9e15 lies just under 2^53 (about
      // 9.007e15), up to which a double holds every whole number, so the cast to int64_t is exact.
      if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 9e15)
        Rcpp::stop("the count in row " + std::to_string(i + 1) +
                   ", column " + std::to_string(j + 1) +
                   " is not a whole number");
      // R stores a matrix column by column, this table row by row: with 3 columns, the cell i = 1,
      // j = 2 goes to 1 * 3 + 2 = 5.
      t.counts[static_cast<size_t>(i) * t.cols + j] = static_cast<int64_t>(v);
    }
  }
  t.labels = texts(labels);
  t.spectra = texts(spectra);
  t.samples = texts(samples);
  t.groups = texts(groups);
  t.strata = texts(strata);
  Rcpp::List opt(options);
  engineopts o;
  o.iterations = static_cast<uint32_t>(Rcpp::as<double>(opt["iterations"]));
  o.seeded = !Rf_isNull(opt["seed"]);
  if (o.seeded) o.seed = static_cast<int32_t>(Rcpp::as<double>(opt["seed"]));
  o.jobs = Rcpp::as<int>(opt["jobs"]);
  o.exact = Rcpp::as<bool>(opt["exact"]);
  o.exactseconds = Rcpp::as<double>(opt["exact_seconds"]);
  o.categories = Rcpp::as<bool>(opt["categories"]);
  o.model = Rcpp::as<bool>(opt["model"]);
  o.spectratype = static_cast<int16_t>(Rcpp::as<int>(opt["spectra_type"]));
  std::string statistic = Rcpp::as<std::string>(opt["statistic"]);
  // Only the pointer is stored, so the string must stay alive and unchanged until the engine has
  // returned; the same holds for compare and table below.
  o.statistic = statistic.c_str();
  o.sequential = !Rf_isNull(opt["alpha"]);
  if (o.sequential) o.alpha = Rcpp::as<double>(opt["alpha"]);
  o.risk = Rcpp::as<double>(opt["risk"]);
  std::string compare;
  // A compare option that is not NULL makes the task below call enginecompare() in place of
  // enginerun().
  if (!Rf_isNull(opt["compare"])) {
    compare = Rcpp::as<std::string>(opt["compare"]);
    o.compare = compare.c_str();
  }
  std::string table = Rcpp::as<std::string>(name);
  o.name = table.c_str();

  result res;
  comparesink many;
  status err;
  // Set by the engine's thread through the lambda's reference and read here only after join(), so
  // it needs no lock; the same goes for res, many and err.
  bool ok = false;
  bool stopped = false;
  {
    // The packaged task stores an exception from the engine in the future; let out of a bare
    // thread function, it would end the process.
    std::packaged_task<void()> task([&] {
      ok = o.compare != nullptr ? enginecompare(t, o, &many, &err)
                                : enginerun(t, o, &res, &err);
    });
    std::future<void> done = task.get_future();
    std::thread th(std::move(task));
    while (done.wait_for(std::chrono::milliseconds(50)) !=
           std::future_status::ready) {
      // After the first interrupt R is not asked again, but the wait goes on: the thread uses this
      // frame's variables, so the function may not return before it ends.
      if (!stopped && interrupted()) {
        stopped = true;
        enginecancel();
      }
    }
    th.join();
    // Rethrows on R's thread whatever the engine threw. The join comes first because destroying a
    // joinable thread calls std::terminate().
    done.get();
  }
  // Tested before ok, so that an interrupt wins over whatever the cancelled run returned, be it a
  // failure or a finished result.
  if (stopped) throw Rcpp::internal::InterruptedException();
  if (!ok) fail(err);
  if (o.compare != nullptr) return comparisons(many);
  res.file = o.name;
  return figures(res);
  END_RCPP
}

RcppExport SEXP mcs_widen(SEXP sample, SEXP category, SEXP count) {
  BEGIN_RCPP
  Rcpp::NumericVector n(count);
  std::vector<int64_t> counts(n.size());
  for (R_xlen_t k = 0; k < n.size(); k++) {
    double v = n[k];
    if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 9e15)
      Rcpp::stop("the count of line " + std::to_string(k + 1) +
                 " is not a whole number");
    counts[k] = static_cast<int64_t>(v);
  }
  enginetable t;
  status err;
  if (!enginewiden(texts(sample), texts(category), counts, &t, &err))
    fail(err);
  Rcpp::NumericMatrix m(t.rows, t.cols);
  for (int i = 0; i < t.rows; i++) {
    for (int j = 0; j < t.cols; j++) {
      m(i, j) = static_cast<double>(t.counts[static_cast<size_t>(i) * t.cols + j]);
    }
  }
  // The first entry names the rows and the second the columns, so the order of labels and spectra
  // matters.
  m.attr("dimnames") = Rcpp::List::create(t.labels, t.spectra);
  return m;
  END_RCPP
}

// The numbers are argument counts, which .Call() checks, so they must follow the signatures above.
// The null entry ends the table.
static const R_CallMethodDef calls[] = {
    {"mcs_run", (DL_FUNC)&mcs_run, 8},
    {"mcs_widen", (DL_FUNC)&mcs_widen, 3},
    {nullptr, nullptr, 0}};

// R looks for R_init_ followed by the library's name when loading it, so the two must match. With
// dynamic symbols off, only the registered routines are found by name.
extern "C" void R_init_mcspectra(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, calls, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
