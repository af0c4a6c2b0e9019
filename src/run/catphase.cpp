#include "run/catphase.h"

#include <cmath>

#include "run/result.h"
#include "stats/categories.h"
#include "stats/fisher.h"
#include "stats/maxt.h"
#include "stats/padjust.h"

void catfigures(const cattable& ct, result* res) {
  catstat cs;
  catstats(ct.counts.data(), ct.rows, ct.cols, &cs);
  std::vector<double> pexact(ct.rows), pholm(ct.rows), pbh(ct.rows);
  fisherall(ct.counts.data(), ct.rows, ct.cols, pexact.data());
  padjustholm(pexact.data(), ct.rows, pholm.data());
  padjustbh(pexact.data(), ct.rows, pbh.data());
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
