/*
 * Lays a two-column table out in flat vectors with row pointers into them, and points a Table's
 * fields at that storage. loadroom() clears the room, fills in counts and column totals, and then
 * has the observed figures computed.
 */
#include "stats/compare/classicroom.h"

void clearroom(classicroom* r, int32_t rows) {
  size_t n = static_cast<size_t>(rows);
  r->cells.assign(2 * n, 0);
  r->ycells.assign(2 * n, 0);
  r->ecells.assign(2 * n, 0);
  r->itab.resize(n);
  r->y.resize(n);
  r->e.resize(n);
  // Resizing may have moved the storage, so the row pointers are made again each time; row 3
  // starts at entry 6.
  for (size_t i = 0; i < n; i++) {
    r->itab[i] = &r->cells[2 * i];
    r->y[i] = &r->ycells[2 * i];
    r->e[i] = &r->ecells[2 * i];
  }
  r->iwork.assign(2, 0);
  r->icol.assign(2, 0);
  r->irow.assign(n, 0);
  r->nrowt.assign(n, 0);
  r->ncolt.assign(2, 0);
  r->nsubt.assign(2, 0);
  r->n.assign(2, 0);
  r->rowsum.assign(n, 0);
  Table& t = r->t;
  t = Table{};
  t.rows = static_cast<uint16_t>(rows);
  t.cols = 2;
  t.itab = r->itab.data();
  t.y = r->y.data();
  t.e = r->e.data();
  t.iwork = r->iwork.data();
  t.icol = r->icol.data();
  t.irow = r->irow.data();
  t.rc_nrowt = r->nrowt.data();
  t.rc_ncolt = r->ncolt.data();
  t.rc_nsubt = r->nsubt.data();
  t.n = r->n.data();
  t.rowsum = r->rowsum.data();
  *r->x = Chisq{};
  *r->w = rcwork{};
  *r->labels = a1{};
}

void loadroom(classicroom* r, const int64_t* cells, int32_t rows,
              const mcstatistic* statistic) {
  clearroom(r, rows);
  Table* t = &r->t;
  for (int32_t i = 0; i < rows; i++) {
    t->y[i][0] = static_cast<double>(cells[2 * i]);
    t->y[i][1] = static_cast<double>(cells[2 * i + 1]);
    // Adds onto the zeros clearroom() left; without them the previous table's totals would carry
    // over.
    t->n[0] += t->y[i][0];
    t->n[1] += t->y[i][1];
  }
  observed(t, r->x.get());
  if (statistic != nullptr) statistic->observed(t, r->x.get());
}
