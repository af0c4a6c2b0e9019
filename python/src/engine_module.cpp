// The extension module mcspectra._engine: the engine (src/engine) for
// Python. run() takes the table as plain lists and a numpy array (the
// package's Python side makes them from a DataFrame, an array or a long
// table) and returns the program's JSON object as a text, which the
// Python side reads into the result: the figures are the JSON's, so they
// are the program's bit for bit (a double printed with 17 digits reads
// back as itself). With compare it returns the comparisons' lines as
// columns (enginecolumns()) instead.
//
// The engine runs on a thread of its own, without the GIL; this thread
// waits for it, and every 50 ms takes the GIL to let Python's signal
// handlers run: a KeyboardInterrupt (Ctrl-C) asks the engine to stop
// (enginecancel()), which its Monte Carlo loops see within a fraction of
// a second, and is raised once the engine is done.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"

namespace py = pybind11;

namespace {

struct outcome {
  bool ok;
  result res;
  comparesink many;
  status err;
};

// The comparisons' lines as the TSV's columns ({name: list}, NaN for NA,
// in their order) and the run's seed and tables.
py::dict comparisons(const comparesink& many) {
  py::dict columns;
  for (const enginecolumn& c : enginecolumns(many)) {
    if (c.text) {
      columns[py::str(c.name)] = py::cast(c.texts);
    } else {
      columns[py::str(c.name)] = py::cast(c.numbers);
    }
  }
  py::dict out;
  out["columns"] = columns;
  out["seed"] = many.head.seed;
  out["iterations"] = many.head.iterations;
  return out;
}

// The error of a failed run: ValueError for a table, a design or options
// that do not fit, MemoryError, RuntimeError else; its text the message
// with its place.
[[noreturn]] void raise(const status& err) {
  std::string m = err.message;
  if (err.line > 0) {
    m += std::string(" (") + (err.file != nullptr ? err.file : "table") +
         " row " + std::to_string(err.line);
    if (err.column > 0) m += ", column " + std::to_string(err.column);
    m += ")";
  } else if (err.column > 0) {
    m += " (column " + std::to_string(err.column) + ")";
  }
  if (err.code == kStatusNoMemory) throw std::bad_alloc();
  if (err.code == kStatusUsage || err.code == kStatusData)
    throw py::value_error(m);
  throw std::runtime_error(m);
}

py::object run(py::array_t<int64_t, py::array::c_style | py::array::forcecast>
                    counts,
                std::vector<std::string> labels,
                std::vector<std::string> spectra,
                std::vector<std::string> samples,
                std::vector<std::string> groups,
                std::vector<std::string> strata, uint32_t iterations,
                py::object seed, int32_t jobs, bool exact, double exactseconds,
                bool categories, bool model, int spectratype,
                std::string statistic, py::object alpha, double risk,
                std::string compare, std::string name) {
  if (counts.ndim() != 2)
    throw py::value_error("the table is not two-dimensional");
  enginetable t;
  enginecounts(&t, counts.data(), static_cast<int32_t>(counts.shape(0)),
               static_cast<int32_t>(counts.shape(1)));
  t.labels = std::move(labels);
  t.spectra = std::move(spectra);
  t.samples = std::move(samples);
  t.groups = std::move(groups);
  t.strata = std::move(strata);
  engineopts o;
  o.iterations = iterations;
  o.seeded = !seed.is_none();
  if (o.seeded) {
    long long s = seed.cast<long long>();
    if (s < 0 || s > INT32_MAX)
      throw py::value_error("invalid seed " + std::to_string(s) +
                            " (a whole number from 0 to 942377567)");
    o.seed = static_cast<int32_t>(s);
  }
  o.jobs = jobs;
  o.exact = exact;
  o.exactseconds = exactseconds;
  o.categories = categories;
  o.model = model;
  o.spectratype = static_cast<int16_t>(spectratype);
  o.statistic = statistic.c_str();
  o.sequential = !alpha.is_none();
  if (o.sequential) o.alpha = alpha.cast<double>();
  o.risk = risk;
  if (!compare.empty()) o.compare = compare.c_str();
  o.name = name.c_str();

  outcome out;
  bool interrupted = false;
  {
    py::gil_scoped_release free;
    std::packaged_task<void()> task(
        [&] {
          out.ok = o.compare != nullptr
                       ? enginecompare(t, o, &out.many, &out.err)
                       : enginerun(t, o, &out.res, &out.err);
        });
    std::future<void> done = task.get_future();
    std::thread th(std::move(task));
    while (done.wait_for(std::chrono::milliseconds(50)) !=
           std::future_status::ready) {
      if (interrupted) continue;
      py::gil_scoped_acquire held;
      if (PyErr_CheckSignals() != 0) {
        interrupted = true;
        enginecancel();
      }
    }
    th.join();
    done.get();  // what the engine threw, if anything
  }
  if (interrupted) throw py::error_already_set();
  if (!out.ok) raise(out.err);
  if (o.compare != nullptr) return comparisons(out.many);
  out.res.file = o.name;
  return py::str(enginejson(out.res));
}

std::vector<py::object> widen(std::vector<std::string> sample,
                              std::vector<std::string> category,
                              std::vector<int64_t> count) {
  enginetable t;
  status err;
  if (!enginewiden(sample, category, count, &t, &err)) raise(err);
  py::array_t<int64_t> counts({static_cast<py::ssize_t>(t.rows),
                               static_cast<py::ssize_t>(t.cols)});
  std::copy(t.counts.begin(), t.counts.end(), counts.mutable_data());
  return {counts, py::cast(t.labels), py::cast(t.spectra)};
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
  m.doc() = "The mcspectra engine (the program's own).";
  m.def("run", &run,
        "Runs a comparison; returns the program's JSON object (with "
        "compare, a dict of the comparisons' columns, seed, iterations).");
  m.def("widen", &widen,
        "A long table's samples, categories and counts as a wide table: "
        "(counts, labels, spectra), in the order of their first line.");
  m.def("cancel", &enginecancel,
        "Asks the run in progress, on any thread, to stop: it then raises "
        "RuntimeError('interrupted').");
}
