#include "run/catphase.h"

#include <cmath>

#include "run/result.h"
#include "stats/categories.h"
#include "stats/fisher.h"
#include "stats/maxt.h"
#include "stats/padjust.h"

namespace {

// The tables a run may visit for the exact tests of three or more
// spectra, whose cost grows with how unlikely a category is (about 1e7
// nodes a second): one category at most kRowNodes, all together
// kAllNodes. Two spectra need no limit (the tests of 1536 categories of
// 10^6 mutants take a fraction of a second).
constexpr int64_t kRowNodes = 20000000;
constexpr int64_t kAllNodes = 100000000;

// Each category's exact p value, NaN where its test ran out of nodes.
void exacttests(const cattable& ct, double* p) {
  if (ct.cols == 2) {
    fisherall(ct.counts.data(), ct.rows, ct.cols, p);
    return;
  }
  fishertable ft;
  fisherprep(ct.counts.data(), ct.rows, ct.cols, &ft);
  int64_t left = kAllNodes;
  for (int32_t i = 0; i < ct.rows; i++) {
    int64_t budget = left < kRowNodes ? left : kRowNodes;
    fisherresult r = budget > 0 ? fishercat(&ft, i, budget) : fisherresult{};
    p[i] = r.done ? r.p : NAN;
    left -= r.nodes;
  }
}

}  // namespace

void catfigures(const cattable& ct, result* res) {
  catstat cs;
  catstats(ct.counts.data(), ct.rows, ct.cols, &cs);
  std::vector<double> pexact(ct.rows), pholm(ct.rows), pbh(ct.rows);
  exacttests(ct, pexact.data());
  // A test left undone counts as 1 in the adjustments, which keeps the
  // others' adjusted values at least what they would be (it would rank
  // before them); its own adjusted values are not given.
  std::vector<double> known(pexact);
  for (double& p : known) {
    if (std::isnan(p)) p = 1;
  }
  padjustholm(known.data(), ct.rows, pholm.data());
  padjustbh(known.data(), ct.rows, pbh.data());
  for (int32_t i = 0; i < ct.rows; i++) {
    if (std::isnan(pexact[i])) pholm[i] = pbh[i] = NAN;
  }
  res->cats.assign(ct.rows, catrow());
  for (int32_t i = 0; i < ct.rows; i++) {
    catrow& c = res->cats[i];
    size_t at = static_cast<size_t>(i) * ct.cols;
    c.label = ct.labels[i];
    c.counts.assign(ct.counts.begin() + at, ct.counts.begin() + at + ct.cols);
    c.expected.assign(cs.expected.begin() + at,
                      cs.expected.begin() + at + ct.cols);
    c.residual.assign(cs.residual.begin() + at,
                      cs.residual.begin() + at + ct.cols);
    c.contribution = cs.contribution[i];
    c.pexact = pexact[i];
    c.pholm = pholm[i];
    c.pbh = pbh[i];
    c.pmaxt = c.pmaxtlo = c.pmaxthi = NAN;
  }
}

void catmaxt(const maxtacc& acc, result* res) {
  size_t n = res->cats.size();
  std::vector<double> p(n), lo(n), hi(n);
  maxtresult(&acc, p.data(), lo.data(), hi.data());
  for (size_t i = 0; i < n; i++) {
    res->cats[i].pmaxt = p[i];
    res->cats[i].pmaxtlo = lo[i];
    res->cats[i].pmaxthi = hi[i];
  }
}
