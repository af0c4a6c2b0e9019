#include "run/storage.h"

#include "core/errors.h"
#include "core/matrix.h"
#include "platform/platform.h"
#include "run/run.h"

namespace {
template <typename T>
T* zvector(Run* r, long count) {
  T* v = static_cast<T*>(plat()->zalloc(static_cast<size_t>(count), sizeof(T)));
  if (v == nullptr) r->loMem = 1;
  return v;
}
}  // namespace

// The order of the allocations is part of the program's behaviour: when
// memory runs short, it decides which block fails first, and so whether
// the run ends with a matrix's own message or with code 1.
int16_t allocstorage(Run* r) {
  Table* t = &r->t;
  int16_t rows = static_cast<int16_t>(t->rows);
  t->itab = idim2int(rows, t->cols);
  t->y = idim2double(rows, t->cols);
  t->e = idim2double(rows, t->cols);
  r->loMem = 0;
  t->iwork = zvector<int16_t>(r, t->cols);
  t->icol = zvector<int16_t>(r, t->cols);
  t->irow = zvector<int16_t>(r, t->rows);
  t->rc_nrowt = zvector<int16_t>(r, t->rows);
  t->rc_ncolt = zvector<int16_t>(r, t->cols);
  t->rc_nsubt = zvector<int16_t>(r, t->cols);
  t->n = zvector<double>(r, t->cols);
  t->rowsum = zvector<double>(r, t->rows);
  return r->loMem == 1 ? E_MEMORY : E_OK;
}

void freestorage(Run* r) {
  Table* t = &r->t;
  ifree2int(t->itab);
  ifree2double(t->y);
  ifree2double(t->e);
  plat()->release(t->iwork);
  plat()->release(t->icol);
  plat()->release(t->irow);
  plat()->release(t->rc_nrowt);
  plat()->release(t->rc_ncolt);
  plat()->release(t->rc_nsubt);
  plat()->release(t->n);
  plat()->release(t->rowsum);
}
