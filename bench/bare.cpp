#include "bare.h"

#include <cstring>

#include "stats/ranmar.h"

namespace {
// The lag table laid out in draw order, as the table generator keeps it,
// refilled every block of draws.
const int kBlock = 1000;
double lag[97 + kBlock];
double c, cd, cm;
}  // namespace

void bareseed(int seed) {
  amrset_(seed);
  amlagopen_(lag);
  c = raset1_.c;
  cd = raset1_.cd;
  cm = raset1_.cm;
}

double baredraws(long n) {
  ranreg cc = rr(c), sum = rr(0);
  const ranreg d = rr(cd), m = rr(cm), one = rr(1.0);
  while (n > 0) {
    int block = n < kBlock ? static_cast<int>(n) : kBlock;
    for (int k = 0; k < block; k++) {
      ranreg uni = rwrap(rsub(rload(lag + k), rload(lag + k + 64)), one);
      rstore(lag + k + 97, uni);
      cc = rwrap(rsub(cc, d), m);
      sum = rsub(sum, rwrap(rsub(uni, cc), one));
    }
    std::memmove(lag, lag + block, 97 * sizeof(double));
    n -= block;
  }
  c = rd(cc);
  return -rd(sum);
}
