#include "core/matrix.h"

#include <new>

#include "platform/platform.h"

namespace {

// Element count of a row by col matrix. The program's own count is a 16-bit
// product; one that does not fit would index past the block, so it is
// refused like an exhausted heap.
long elements(int16_t row, int16_t col) {
  long count = static_cast<long>(row) * col;
  if (count <= 0 || count > INT16_MAX) return 0;
  return count;
}

bool throwing = false;  // idim2throw(): a failure is std::bad_alloc

[[noreturn]] void nomem(const char* what) {
  if (throwing) throw std::bad_alloc();
  con_printf("Not enough memory (low heap space for %s), exiting ....\n", what);
  endprocess(1);
}

template <typename T>
T** dim2(int16_t row, int16_t col, const char* pdata_msg,
         const char* prow_msg) {
  long count = elements(row, col);
  T* pdata = static_cast<T*>(
      count > 0 ? plat()->zalloc(static_cast<size_t>(count), sizeof(T))
                : nullptr);
  if (pdata == nullptr) nomem(pdata_msg);
  T** prow = static_cast<T**>(
      row > 0 ? plat()->zalloc(static_cast<size_t>(row), sizeof(T*)) : nullptr);
  if (prow == nullptr) nomem(prow_msg);
  for (int16_t i = 0; i < row; i++)
    prow[i] = pdata + static_cast<long>(i) * col;
  return prow;
}

}  // namespace

int16_t** idim2int(int16_t row, int16_t col) {
  return dim2<int16_t>(row, col, "int pdata", "int prow");
}

double** idim2double(int16_t row, int16_t col) {
  return dim2<double>(row, col, "double pdata", "double prow");
}

void ifree2int(int16_t** pa) {
  plat()->release(pa[0]);
  plat()->release(pa);
}

void ifree2double(double** pa) {
  plat()->release(pa[0]);
  plat()->release(pa);
}

void idim2throw(bool on) { throwing = on; }
