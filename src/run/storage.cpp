#include "run/storage.h"

#include "input/IDM2.h"
#include "platform/platform.h"
#include "run/errors.h"
#include "run/run.h"

namespace {
template <typename T>
T* zvector(Run* r, long count) {
  T* v = static_cast<T*>(plat()->zalloc(static_cast<size_t>(count), sizeof(T)));
  if (v == nullptr) r->loMem = 1;
  return v;
}
}  // namespace

int16_t allocstorage(Run* r) {
  int16_t rows = static_cast<int16_t>(r->rows);
  r->itab = idim2int(rows, r->cols);
  r->y = idim2double(rows, r->cols);
  r->e = idim2double(rows, r->cols);
  r->loMem = 0;
  r->iwork = zvector<int16_t>(r, r->cols);
  r->icol = zvector<int16_t>(r, r->cols);
  r->irow = zvector<int16_t>(r, r->rows);
  r->rc_nrowt = zvector<int16_t>(r, r->rows);
  r->rc_ncolt = zvector<int16_t>(r, r->cols);
  r->rc_nsubt = zvector<int16_t>(r, r->cols);
  r->n = zvector<double>(r, r->cols);
  r->rowsum = zvector<double>(r, r->rows);
  return r->loMem == 1 ? E_MEMORY : E_OK;
}

void freestorage(Run* r) {
  ifree2int(r->itab);
  ifree2double(r->y);
  ifree2double(r->e);
  plat()->release(r->iwork);
  plat()->release(r->icol);
  plat()->release(r->irow);
  plat()->release(r->rc_nrowt);
  plat()->release(r->rc_ncolt);
  plat()->release(r->rc_nsubt);
  plat()->release(r->n);
  plat()->release(r->rowsum);
}
