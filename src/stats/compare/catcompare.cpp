/*
 * Builds one row of figures per category in two stages: comparecats() fills what follows from the
 * table itself, and comparecatsmaxt() then overwrites the NaN max-T values in the same rows.
 * comparecats() has to run first, since it replaces the whole vector and the second stage takes
 * its row count from it.
 */
#include "stats/compare/catcompare.h"

#include <cmath>

#include "stats/categories/budget.h"
#include "stats/categories/fisher.h"
#include "stats/categories/padjust.h"

void comparecats(const int64_t* cells, int32_t rows,
                 std::vector<catrow>* cats) {
  catstat cs;
  catstats(cells, rows, 2, &cs);
  fishertable ft;
  fisherprep(cells, rows, 2, &ft);
  const fisherlimits lim = {kCatRowSteps, kCatRowBytes};
  std::vector<double> pexact(rows, NAN), pholm(rows), pbh(rows);
  std::vector<int32_t> why(rows);
  int64_t spent = 0;
  for (int32_t i = 0; i < rows; i++) {
    fisherplan plan = fisherplanrow(&ft, i, &lim);
    why[i] = plan.status;
    if (plan.status != kFisherDone) continue;
    // Compared with what is left, so no sum can overflow. A test over the budget is passed by, and
    // a later, cheaper one may still fit.
    if (plan.steps > kCatAllSteps - spent) {
      why[i] = kFisherTime;
      continue;
    }
    spent += plan.steps;
    fisherresult r = fishercat(&ft, i, &lim);
    why[i] = r.status;
    if (r.status == kFisherDone) pexact[i] = r.p;
  }
  // pexact keeps NaN as the mark of a test not made; the copy holds 1 there, so the test still
  // counts among the rows adjusted for.
  std::vector<double> known(pexact);
  for (double& p : known) {
    if (std::isnan(p)) p = 1;
  }
  padjustholm(known.data(), rows, pholm.data());
  padjustbh(known.data(), rows, pbh.data());
  cats->assign(rows, catrow());
  for (int32_t i = 0; i < rows; i++) {
    catrow& c = (*cats)[i];
    c.counts = {cells[2 * i], cells[2 * i + 1]};
    c.expected = {cs.expected[2 * i], cs.expected[2 * i + 1]};
    c.residual = {cs.residual[2 * i], cs.residual[2 * i + 1]};
    c.contribution = cs.contribution[i];
    c.pexact = pexact[i];
    bool made = !std::isnan(pexact[i]);
    c.pholm = made ? pholm[i] : NAN;
    c.pbh = made ? pbh[i] : NAN;
    c.exactwhy = why[i];
    c.pmaxt = c.pmaxtlo = c.pmaxthi = NAN;
  }
}

// acc must be prepared from a table of as many rows as cats holds, as maxtresult() writes one
// entry per row.
void comparecatsmaxt(const maxtacc& acc, std::vector<catrow>* cats) {
  size_t n = cats->size();
  std::vector<double> p(n), lo(n), hi(n);
  maxtresult(&acc, p.data(), lo.data(), hi.data());
  for (size_t i = 0; i < n; i++) {
    (*cats)[i].pmaxt = p[i];
    (*cats)[i].pmaxtlo = lo[i];
    (*cats)[i].pmaxthi = hi[i];
  }
}
