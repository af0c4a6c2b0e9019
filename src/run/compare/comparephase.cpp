#include "run/compare/comparephase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/team.h"
#include "core/text.h"
#include "core/version.h"
#include "input/labelled.h"
#include "input/samplesheet.h"
#include "platform/platform.h"
#include "run/compare/comparelist.h"
#include "run/compare/runwords.h"
#include "run/output/compareout.h"
#include "run/output/comparereport.h"
#include "stats/compare/compare.h"
#include "stats/compare/effect.h"
#include "stats/compare/runner.h"
#include "stats/compare/seqcompare.h"
#include "stats/montecarlo/chisq.h"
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

// Comparison k's table: its sides' counts summed, rows of two zeros left
// out (as --columns A,B leaves them out).
void tableof(const labelled& lt, const compareside& a, const compareside& b,
             comparework* w, compareline* c) {
  w->cells.clear();
  w->rowof.clear();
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
    w->rowof.push_back(i);
  }
  w->rows = static_cast<int32_t>(w->cells.size() / 2);
}

// Comparison k's line as far as the table gives it (its sides' names, its
// seed, its mutants), and its table and seed in w.
void describe(const comparelist& l, const labelled& lt, int64_t k, int32_t seed,
              comparework* w, compareline* c) {
  compareside a, b;
  comparisonat(l, k, &a, &b);
  c->index = k;
  c->a = a.name;
  c->b = b.name;
  c->single = !l.units.size() && a.spectra.size() == 1 &&
              b.spectra.size() == 1 && lt.spectra[a.spectra[0]] == a.name &&
              lt.spectra[b.spectra[0]] == b.name;
  c->seed = compareseed(seed, a.name, b.name);
  tableof(lt, a, b, w, c);
  w->seed = c->seed;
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
  c->exactmade = w.exactmade;
  c->exactgiven = w.exactmade && w.ex.exact;
  c->pexact = w.ex.p;
  c->exactlo = w.ex.lower;
  c->exacthi = w.ex.upper;
}

// The exact p value's clock: seconds from any fixed moment, from any
// thread.
double exactclocknow(void*) { return plat()->monoseconds(); }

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

// The writing of the lines, as the format asks: a shard's as they come;
// a whole run's at the end, when the q values are known, from what cannot
// be made again cheaply (kept: the statistic, the count, the exact p
// value's and the intervals' figures, a few numbers a comparison), the
// rest of each line made again from the table (its names, seed, mutants
// and effect sizes, the p value's limits from the count); the text's
// lines held whole, to be sorted.
struct writer {
  const compareasked* o;
  const comparelist* l;
  const labelled* lt;
  comparehead h;
  std::vector<compareline> held;
  std::vector<double> kept;
  int64_t written = 0, mine = 0;
  std::unique_ptr<Chisq> x;  // pvalue()'s room (large: made once)
  const std::vector<std::string>* names = nullptr;  // the units compared

  // A whole run keeps a few numbers a comparison and makes its lines again
  // at the end; the text, the report and --alpha's decisions hold the
  // lines themselves.
  bool whole() const {
    return h.shardn == 0 && o->format != kCompareText && o->report == nullptr &&
           !o->sequential && o->sink == nullptr;
  }
  size_t stride() const {
    return 2 + (o->exact ? 5 : 0) + (o->intervals ? 8 : 0);
  }
  void start() {
    if (h.categories && o->format == kCompareTsv)
      compareout(comparecattsvheader());
    if (h.categories && o->format == kCompareJson)
      compareout(comparejsonhead(h));
    if (h.shardn == 0 || h.categories) return;
    if (o->format == kCompareTsv) compareout(comparetsvheader(h));
    if (o->format == kCompareJson) compareout(comparejsonhead(h));
  }
  void add(compareline&& c, const comparework& w) {
    if (h.categories) {
      written++;
      compareout(o->format == kCompareTsv
                     ? comparecattsvlines(h, c)
                     : comparecatjsonlines(h, c, written == mine));
      return;
    }
    if (whole()) {
      double v[] = {w.x2,
                    w.count,
                    c.exactmade ? 1.0 : 0.0,
                    c.exactgiven ? 1.0 : 0.0,
                    c.pexact,
                    c.exactlo,
                    c.exacthi,
                    c.nulllo[0],
                    c.nullhi[0],
                    c.nulllo[1],
                    c.nullhi[1],
                    c.bootlo[0],
                    c.boothi[0],
                    c.bootlo[1],
                    c.boothi[1]};
      kept.insert(kept.end(), v, v + 2);
      if (o->exact) kept.insert(kept.end(), v + 2, v + 7);
      if (o->intervals) kept.insert(kept.end(), v + 7, v + 15);
      return;
    }
    if (h.shardn == 0) {
      held.push_back(std::move(c));
      return;
    }
    written++;
    compareout(o->format == kCompareTsv
                   ? comparetsvline(h, c)
                   : comparejsonline(h, c, written == mine));
  }
  // Line k of a whole run, made again from the table and what was kept.
  void remake(int64_t k, comparework* w, compareline* c) {
    *c = compareline();
    describe(*l, *lt, k, h.seed, w, c);
    const double* v = &kept[static_cast<size_t>(k) * stride()];
    w->x2 = v[0];
    w->count = v[1];
    effectsizes(w->cells.data(), w->rows, &w->cosine, &w->tvd);
    if (o->iterations > 0) {
      if (!x) x.reset(new Chisq());
      x->axpval = w->count;
      pvalue(x.get(), o->iterations);
      w->p = x->axrat;
      w->lower = x->lowerConfid;
      w->upper = x->upperConfid;
    }
    v += 2;
    if (o->exact) {
      w->exactmade = v[0] != 0;
      w->ex.exact = v[1] != 0;
      w->ex.p = v[2], w->ex.lower = v[3], w->ex.upper = v[4];
      v += 5;
    }
    if (o->intervals) {
      for (int m = 0; m < 2; m++) {
        w->nulllo[m] = v[2 * m], w->nullhi[m] = v[2 * m + 1];
        w->bootlo[m] = v[4 + 2 * m], w->boothi[m] = v[5 + 2 * m];
      }
    }
    fillline(*w, c, o->iterations);
  }
  static double testp(const compareline& c) {
    return comparetestp(c.pplusone, c.exactmade, c.exactgiven, c.pexact,
                        c.exacthi);
  }
  // What comparison k's q values are over, from what was kept.
  double testpat(int64_t k) const {
    const double* v = &kept[static_cast<size_t>(k) * stride()];
    double pplusone =
        o->iterations == 0
            ? 1
            : (v[1] + 1) / (static_cast<double>(o->iterations) + 1);
    if (!o->exact) return pplusone;
    return comparetestp(pplusone, v[2] != 0, v[3] != 0, v[4], v[6]);
  }
  void finishwhole() {
    std::vector<double> p, q, holm;
    for (int64_t k = 0; k < h.count; k++) p.push_back(testpat(k));
    compareadjust(p, &q, &holm);
    comparework w;
    compareline c;
    bool tsv = o->format == kCompareTsv;
    std::string s = tsv ? comparetsvheader(h) : comparejsonhead(h);
    int64_t differ = 0;
    for (int64_t k = 0; k < h.count; k++) {
      remake(k, &w, &c);
      c.adjusted = true;
      c.q = q[k];
      c.holm = holm[k];
      differ += c.q <= kCompareLevel;
      s += tsv ? comparetsvline(h, c) : comparejsonline(h, c, k + 1 == h.count);
      if (s.size() > (size_t{1} << 16)) compareout(s), s.clear();
    }
    compareout(s);
    const int64_t none[3] = {0, 0, 0};
    if (!tsv) compareout(comparejsonfoot(h, differ, none));
  }
  int finish(status* fail) {
    const int64_t none[3] = {0, 0, 0};
    if (h.categories) {
      if (o->format == kCompareJson) compareout(comparejsonfoot(h, 0, none));
      return 0;
    }
    if (whole()) {
      finishwhole();
      return 0;
    }
    if (h.shardn == 0) {
      std::vector<double> p, q, holm;
      for (const compareline& c : held) p.push_back(testp(c));
      compareadjust(p, &q, &holm);
      for (size_t k = 0; k < held.size(); k++) {
        held[k].adjusted = true;
        held[k].q = q[k];
        held[k].holm = holm[k];
      }
    }
    if (o->sink != nullptr) {
      o->sink->head = h;
      o->sink->lines = std::move(held);
      return 0;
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
  if (o->categories && o->format == kCompareText)
    return fault(fail, 64,
                 "--categories with --compare writes its lines as --format "
                 "tsv or json");
  if (o->categories && o->shardn > 0)
    return fault(fail, 64,
                 "--categories with --compare takes no --shard (the merge "
                 "reads the comparisons' lines)");
  if (o->sink != nullptr &&
      (o->categories || o->shardn > 0 || o->report != nullptr))
    return fault(fail, 64, "the lines kept are a whole run's comparisons");
  // A shard's lines are for the merge, which reads TSV and JSON.
  if (o->shardn > 0 && o->format == kCompareText)
    return fault(fail, 64,
                 "--shard writes lines for 'mcspectra merge': give --format "
                 "tsv or json");
  comparelist l;
  uint64_t filehash;
  int code = buildcomparelist(o, lt, &l, &filehash, fail);
  if (code != 0) return code;
  int32_t seed = o->seed;
  writer wr = {o, &l, &lt, {}, {}, {}, 0, 0, nullptr};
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
  h.exact = o->exact;
  h.categories = o->categories;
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
  co.exact = o->exact;
  co.categories = o->categories;
  co.exactseconds = o->exactseconds;
  co.now = exactclocknow;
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
      compareline& c = lines[n];
      describe(l, lt, k, seed, &work[n], &c);
      if (c.mutantsa == 0 || c.mutantsb == 0) {
        return fault(fail, 65,
                     "the comparison of \"" + printable(c.a) + "\" and \"" +
                         printable(c.b) + "\" has a side without mutants");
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
      lines[i].cats = std::move(work[i].cats);
      for (size_t r = 0; r < lines[i].cats.size(); r++)
        lines[i].cats[r].label = lt.labels[work[i].rowof[r]];
      wr.add(std::move(lines[i]), work[i]);
    }
  }
  // (A comparison that could not be decided cannot be made either: the
  // loop above has said which.)
  if (undecidable != 0) return fault(fail, 70, "the decisions failed");
  return wr.finish(fail);
}
