#include "run/compare/comparephase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/team.h"
#include "core/text.h"
#include "core/version.h"
#include "input/labelled.h"
#include "input/samplesheet.h"
#include "run/output/compareout.h"
#include "run/output/comparereport.h"
#include "stats/compare/compare.h"
#include "stats/compare/runner.h"
#include "stats/compare/seqcompare.h"
#include "stats/montecarlo/statistics.h"

namespace {

// Comparisons made between writing: enough to keep every worker busy
// for a while, few enough that their tables take little memory.
constexpr int64_t kChunkPerWorker = 32;

int fault(status* fail, int code, const std::string& message,
          const char* file = nullptr, long line = 0, long column = 0) {
  failwith(fail, code, message, line, column);
  fail->file = file;
  return code;
}

// The spectra and the sample sheet's groups, by name, as sides take them.
struct names {
  const labelled* lt;
  sheetdesign sd;
  bool grouped = false;
};

// A side of a contrasts file: a spectrum, a group, or several joined by
// '+' (a name that holds '+' itself is taken whole first).
bool resolveside(const names& nm, const std::string& text, compareside* side) {
  side->name = text;
  side->spectra.clear();
  std::vector<std::string> parts;
  const std::vector<std::string>& sp = nm.lt->spectra;
  size_t start = 0;
  bool whole = false;
  for (const std::string& s : sp) whole = whole || s == text;
  if (whole || nm.grouped) {
    for (const std::string& g : nm.sd.groups) whole = whole || g == text;
  }
  if (whole) {
    parts.push_back(text);
  } else {
    for (size_t at; (at = text.find('+', start)) != std::string::npos;) {
      parts.push_back(text.substr(start, at - start));
      start = at + 1;
    }
    parts.push_back(text.substr(start));
  }
  for (const std::string& part : parts) {
    size_t c = 0;
    while (c < sp.size() && sp[c] != part) c++;
    if (c < sp.size()) {
      side->spectra.push_back(static_cast<int32_t>(c));
      continue;
    }
    size_t g = 0;
    while (nm.grouped && g < nm.sd.groups.size() && nm.sd.groups[g] != part)
      g++;
    if (!nm.grouped || g == nm.sd.groups.size()) return false;
    for (size_t k = 0; k < nm.sd.samples.size(); k++) {
      if (nm.sd.group[k] == static_cast<int32_t>(g))
        side->spectra.push_back(nm.sd.column[k]);
    }
  }
  std::sort(side->spectra.begin(), side->spectra.end());
  return true;
}

// The list of --compare, with what the fingerprint takes from its files.
int buildlist(const compareasked* o, const labelled& lt, comparelist* l,
              uint64_t* filehash, status* fail) {
  if (o->columns != nullptr && o->groups != nullptr)
    return fault(fail, 64, "--compare takes --columns or --groups, not both");
  names nm;
  nm.lt = &lt;
  *filehash = kFnvBasis;
  if (o->groups != nullptr) {
    std::string bytes;
    samplesheet sh;
    status e;
    if (!readbytes(o->groups, &bytes, &e) || !parsesheet(bytes, &sh, &e) ||
        !matchsheet(sh, lt, &nm.sd, &e)) {
      return fault(fail, e.code, e.message, o->groups, e.line, e.column);
    }
    nm.grouped = true;
    *filehash = fnv1a64(bytes.data(), bytes.size(), *filehash);
  }
  // pairs, rest and vs compare the spectra, or with --groups the groups.
  if (nm.grouped) {
    l->names = nm.sd.groups;
    l->units.assign(nm.sd.groups.size(), std::vector<int32_t>());
    for (size_t k = 0; k < nm.sd.samples.size(); k++)
      l->units[nm.sd.group[k]].push_back(nm.sd.column[k]);
  } else {
    l->names = lt.spectra;
  }
  const char* v = o->compare;
  if (std::strcmp(v, "pairs") == 0 || std::strcmp(v, "rest") == 0) {
    l->mode = v[0] == 'p' ? kComparePairs : kCompareRest;
  } else if (std::strncmp(v, "vs=", 3) == 0) {
    l->mode = kCompareVs;
    size_t k = 0;
    while (k < l->names.size() && l->names[k] != v + 3) k++;
    if (k == l->names.size()) {
      return fault(fail, 64,
                   "--compare vs=" + printable(v + 3) + ": no " +
                       (nm.grouped ? "group" : "spectrum") + " of that name");
    }
    l->reference = static_cast<int32_t>(k);
  } else {
    l->mode = kCompareList;
    std::string bytes;
    std::vector<contrastrow> rows;
    status e;
    if (!readbytes(v, &bytes, &e) || !parsecontrasts(bytes, &rows, &e))
      return fault(fail, e.code, e.message, v, e.line, e.column);
    *filehash = fnv1a64(bytes.data(), bytes.size(), *filehash);
    for (const contrastrow& r : rows) {
      compareside a, b;
      const std::string* texts[] = {&r.a, &r.b};
      compareside* sides[] = {&a, &b};
      for (int s = 0; s < 2; s++) {
        if (!resolveside(nm, *texts[s], sides[s])) {
          return fault(fail, 65,
                       "\"" + printable(*texts[s]) + "\" names no spectrum" +
                           (nm.grouped ? " or group" : "") + " of the table",
                       v, r.line, s == 0 ? r.acol : r.bcol);
        }
      }
      l->given.push_back(a);
      l->given.push_back(b);
    }
  }
  if (comparecount(*l) == 0)
    return fault(fail, 65, "the table gives no comparison to make");
  return 0;
}

// --alpha and --risk as the command line gives them back, exactly.
std::string alphawords(const compareasked* o) {
  char buf[80];
  std::snprintf(buf, sizeof buf, " --alpha %.17g --risk %.17g", o->alpha,
                o->risk);
  return buf;
}

// The run's fingerprint: the table's bytes, the files of --groups and
// --compare, the options that decide the results, the seed and the
// program's version, hashed (FNV-1a 64) into 16 hex digits.
std::string fingerprint(const compareasked* o, uint64_t tablehash,
                        uint64_t filehash, int32_t seed) {
  std::string what =
      std::string(kVersionLine) + "\n" + std::to_string(tablehash) + "\n" +
      std::to_string(filehash) + "\n" + o->compare + "\n" +
      (o->columns ? o->columns : "") + "\n" + (o->longtable ? "long " : "") +
      (o->longnames ? o->longnames : "") + "\n" +
      std::to_string(o->iterations) + " " + std::to_string(seed) + " " +
      (o->intervals ? "intervals" : "");
  // Pearson's adds nothing, so that the runs made before there was a
  // choice keep their fingerprint.
  if (o->statistic != nullptr)
    what += std::string(" statistic ") + statistickey(o->statistic);
  if (o->sequential) what += alphawords(o);
  char buf[17];
  std::snprintf(
      buf, sizeof buf, "%016llx",
      static_cast<unsigned long long>(fnv1a64(what.data(), what.size())));
  return buf;
}

// Comparison k's table: its sides' counts summed, rows of two zeros left
// out (as --columns A,B leaves them out).
void tableof(const labelled& lt, const compareside& a, const compareside& b,
             comparework* w, compareline* c) {
  w->cells.clear();
  c->mutantsa = c->mutantsb = 0;
  for (int32_t i = 0; i < lt.rows; i++) {
    int64_t x = 0, y = 0;
    for (int32_t j : a.spectra) x += lt.counts[i * lt.cols + j];
    for (int32_t j : b.spectra) y += lt.counts[i * lt.cols + j];
    c->mutantsa += x;
    c->mutantsb += y;
    if (x == 0 && y == 0) continue;
    w->cells.push_back(x);
    w->cells.push_back(y);
  }
  w->rows = static_cast<int32_t>(w->cells.size() / 2);
}

void fillline(const comparework& w, compareline* c, uint32_t iterations) {
  c->statistic = w.x2;
  c->p = w.p;
  c->pplusone = iterations == 0
                    ? 1
                    : (w.count + 1) / (static_cast<double>(iterations) + 1);
  c->lower = w.lower;
  c->upper = w.upper;
  c->cosine = w.cosine;
  c->tvd = w.tvd;
  for (int k = 0; k < 2; k++) {
    c->nulllo[k] = w.nulllo[k];
    c->nullhi[k] = w.nullhi[k];
    c->bootlo[k] = w.bootlo[k];
    c->boothi[k] = w.boothi[k];
  }
}

std::string repeatstart(const compareasked* o) {
  std::string s = "mcspectra -n " + std::to_string(o->iterations) + " -f " +
                  shellword(o->file);
  if (o->longtable)
    s += o->longnames ? " --long=" + shellword(o->longnames) : " --long";
  if (o->statistic != nullptr)
    s += std::string(" --statistic ") + statistickey(o->statistic);
  if (std::strcmp(o->file, "-") == 0) s += " < TABLE";
  return s;
}

// A command line that repeats the whole run, for the report's header.
std::string runline(const compareasked* o, int32_t seed) {
  std::string s = "mcspectra -n " + std::to_string(o->iterations) + " -s " +
                  std::to_string(seed) + " -f " + shellword(o->file);
  if (o->longtable)
    s += o->longnames ? " --long=" + shellword(o->longnames) : " --long";
  if (o->columns != nullptr) s += " --columns " + shellword(o->columns);
  if (o->groups != nullptr) s += " --groups " + shellword(o->groups);
  s += " --compare " + shellword(o->compare);
  if (o->statistic != nullptr)
    s += std::string(" --statistic ") + statistickey(o->statistic);
  if (o->intervals) s += " --effect-intervals";
  if (o->sequential) s += alphawords(o);
  if (std::strcmp(o->file, "-") == 0) s += " < TABLE";
  return s;
}

// Comparison k's table and seed, for the decisions of --alpha.
struct tablesof {
  const labelled* lt;
  const comparelist* l;
  int32_t seed;
};

bool tableat(void* ctx, int64_t k, comparework* w) {
  const tablesof* t = static_cast<const tablesof*>(ctx);
  compareside a, b;
  comparisonat(*t->l, k, &a, &b);
  compareline c;
  tableof(*t->lt, a, b, w, &c);
  w->seed = compareseed(t->seed, a.name, b.name);
  return c.mutantsa > 0 && c.mutantsb > 0;
}

}  // namespace

// The writing of the lines, as the format asks: a shard's as they come,
// a whole run's at the end.
struct writer {
  const compareasked* o;
  comparehead h;
  std::vector<compareline> held;
  int64_t written = 0, mine = 0;
  const std::vector<std::string>* names = nullptr;  // the units compared

  void start() {
    if (h.shardn == 0) return;
    if (o->format == kCompareTsv) compareout(comparetsvheader(h));
    if (o->format == kCompareJson) compareout(comparejsonhead(h));
  }
  void add(compareline&& c) {
    if (h.shardn == 0 || o->format == kCompareText) {
      held.push_back(std::move(c));
      return;
    }
    written++;
    compareout(o->format == kCompareTsv
                   ? comparetsvline(h, c)
                   : comparejsonline(h, c, written == mine));
  }
  int finish(status* fail) {
    if (h.shardn == 0) {
      std::vector<double> p, q, holm;
      for (const compareline& c : held) p.push_back(c.pplusone);
      compareadjust(p, &q, &holm);
      for (size_t k = 0; k < held.size(); k++) {
        held[k].adjusted = true;
        held[k].q = q[k];
        held[k].holm = holm[k];
      }
    }
    // The page first: a run whose page cannot be written ends as a write
    // error, with nothing on standard output that looks like success.
    std::string why;
    if (o->report != nullptr &&
        !comparereport(o->report, h, held, *names, runline(o, h.seed), &why)) {
      return fault(fail, 74, "cannot write the report: " + why, o->report);
    }
    if (o->format == kCompareText) {
      comparetext(h, &held);
      return 0;
    }
    if (h.shardn == 0) {
      std::string s =
          o->format == kCompareTsv ? comparetsvheader(h) : comparejsonhead(h);
      for (size_t k = 0; k < held.size(); k++) {
        s += o->format == kCompareTsv
                 ? comparetsvline(h, held[k])
                 : comparejsonline(h, held[k], k + 1 == held.size());
        if (s.size() > (size_t{1} << 16)) compareout(s), s.clear();
      }
      compareout(s);
    }
    if (o->format == kCompareJson) {
      int64_t decided[3];
      comparedecided(held, decided);
      compareout(comparejsonfoot(h, comparediffer(held), decided));
    }
    return 0;
  }
};

bool parseshard(const char* text, int32_t* k, int32_t* n) {
  int64_t v[2] = {0, 0};
  int part = 0;
  bool digit = false;
  for (const char* p = text;; p++) {
    if (*p >= '0' && *p <= '9') {
      v[part] = v[part] * 10 + (*p - '0');
      digit = true;
      if (v[part] > kMaxShards) return false;
    } else if ((*p == '/' && part == 0) || *p == '\0') {
      if (!digit) return false;
      if (*p == '\0') break;
      part = 1;
      digit = false;
    } else {
      return false;
    }
  }
  if (part != 1 || v[0] < 1 || v[0] > v[1]) return false;
  *k = static_cast<int32_t>(v[0]);
  *n = static_cast<int32_t>(v[1]);
  return true;
}

int comparerun(const compareasked* o, const labelled& lt, uint64_t tablehash,
               status* fail) {
  comparelist l;
  uint64_t filehash;
  int code = buildlist(o, lt, &l, &filehash, fail);
  if (code != 0) return code;
  int32_t seed = o->seed;
  writer wr = {o, {}, {}, 0, 0};
  wr.names = &l.names;
  comparehead& h = wr.h;
  h.file = o->file;
  h.iterations = o->iterations;
  h.seed = seed;
  h.mode = o->compare;
  h.pairs = l.mode == kComparePairs;
  h.count = comparecount(l);
  h.run = fingerprint(o, tablehash, filehash, seed);
  h.shardk = o->shardk;
  h.shardn = o->shardn;
  h.intervals = o->intervals;
  h.statistic = o->statistic != nullptr ? statistickey(o->statistic) : "";
  h.repeat = repeatstart(o);
  h.sequential = o->sequential;
  h.alpha = o->alpha;
  h.risk = o->risk;
  // This shard's comparisons: k = K - 1, K - 1 + N, ...
  int64_t first = h.shardn > 0 ? h.shardk - 1 : 0;
  int64_t step = h.shardn > 0 ? h.shardn : 1;
  wr.mine = first < h.count ? (h.count - 1 - first) / step + 1 : 0;
  wr.start();

  compareopts co;
  co.iterations = o->iterations;
  co.intervals = o->intervals;
  co.statistic = o->statistic;
  lazyteam pool(o->jobs);
  // --alpha: every comparison decided first, its tables drawn while it
  // was open; the lines are then made from what each drew.
  std::vector<manytest> decided;
  int undecidable = 0;
  if (o->sequential) {
    tablesof t = {&lt, &l, seed};
    const manyplan plan = {o->alpha, o->risk, o->iterations, kSeqBatch};
    undecidable =
        decidecomparisons(h.count, tableat, &t, co, plan, pool.get(), &decided);
  }
  const int64_t chunk = kChunkPerWorker * (o->jobs > 1 ? o->jobs : 1);
  std::vector<comparework> work;
  std::vector<compareline> lines;
  for (int64_t k = first; k < h.count;) {
    work.assign(static_cast<size_t>(chunk), comparework());
    lines.assign(static_cast<size_t>(chunk), compareline());
    int64_t n = 0;
    for (; n < chunk && k < h.count; n++, k += step) {
      compareside a, b;
      comparisonat(l, k, &a, &b);
      compareline& c = lines[n];
      c.index = k;
      c.a = a.name;
      c.b = b.name;
      c.single = !l.units.size() && a.spectra.size() == 1 &&
                 b.spectra.size() == 1 && lt.spectra[a.spectra[0]] == a.name &&
                 lt.spectra[b.spectra[0]] == b.name;
      c.seed = compareseed(seed, a.name, b.name);
      tableof(lt, a, b, &work[n], &c);
      work[n].seed = c.seed;
      if (c.mutantsa == 0 || c.mutantsb == 0) {
        return fault(fail, 65,
                     "the comparison of \"" + printable(a.name) + "\" and \"" +
                         printable(b.name) + "\" has a side without mutants");
      }
    }
    if (o->sequential) {
      for (int64_t i = 0; i < n; i++)
        seqcomplete(&work[i], decided[lines[i].index], co);
    } else {
      runcomparisons(work.data(), n, co, n > 1 ? pool.get() : nullptr);
    }
    for (int64_t i = 0; i < n; i++) {
      if (work[i].code != 0) {
        return fault(fail, 65,
                     "the comparison of \"" + printable(lines[i].a) +
                         "\" and \"" + printable(lines[i].b) +
                         "\" cannot be made (a total too large)");
      }
      if (o->sequential) {
        fillline(work[i], &lines[i],
                 static_cast<uint32_t>(decided[lines[i].index].tables));
        lines[i].decision = decided[lines[i].index].decision;
        lines[i].tables = decided[lines[i].index].tables;
      } else {
        fillline(work[i], &lines[i], o->iterations);
      }
      wr.add(std::move(lines[i]));
    }
  }
  // (A comparison that could not be decided cannot be made either: the
  // loop above has said which.)
  if (undecidable != 0) return fault(fail, 70, "the decisions failed");
  return wr.finish(fail);
}
