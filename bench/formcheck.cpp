// Checks the closed form of the generator's correction term c, range of B
// after range, against amrand_'s double steps at every draw from the first
// to UPTO (default 2^42, past the 4.3e12 draws of the longest run), on
// THREADS threads, in segments of SEGMENT draws. Each segment starts from
// amcorrection (the jump of stats/rng/ranjump.h), steps the doubles, and at
// every step holds the new c to the form's step from the c before (A down
// by 7654321 modulo 16777213, B up by formgrowth(A), and where B reaches
// 2^30, A one higher and B less 2^30); at its end c must be amcorrection's
// again. As each segment starts where the one before ends, all of them
// passing means the form holds at every draw. Steps from a B of 2^30 - 1
// (which the jump makes with the double steps) are counted apart.
//
//   formcheck [UPTO [SEGMENT [THREADS]]]   (about 25 minutes on 10 threads)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "stats/rng/ranjump.h"
#include "stats/rng/ranlag.h"

namespace {

const double kCd = 0x1.D32EC3FFFFFFFp-2;  // amrset_'s
const double kCm = 16777213 * 0x1p-24;

struct tally {
  long long wrong = 0, fromtop = 0, carried = 0, carriedwrong = 0, endwrong = 0,
            beyond = 0;
  void add(const tally& o) {
    wrong += o.wrong, fromtop += o.fromtop, carried += o.carried;
    carriedwrong += o.carriedwrong, endwrong += o.endwrong, beyond += o.beyond;
  }
};

struct chain {
  double c;
  int32_t a, b;
  int64_t k;  // the draw whose c this is
};

void split(double c, int32_t* a, int32_t* b) {
  int64_t C = static_cast<int64_t>(c * 0x1p54);
  *a = static_cast<int32_t>(C >> 30);
  *b = static_cast<int32_t>(C & ((1 << 30) - 1));
}

inline __attribute__((always_inline)) void step(chain& ch, tally& t) {
  double d = ch.c - kCd;
  double c = d + (d < 0.0 ? kCm : 0.0);
  int32_t a2, b2;
  split(c, &a2, &b2);
  if (static_cast<uint32_t>(a2) >= static_cast<uint32_t>(kFormModulus))
    t.beyond++;
  if (ch.b <= kFormBTop) {
    int32_t ap = ch.a - kFormStep;
    if (ap < 0) ap += kFormModulus;
    int32_t bp = ch.b + formgrowth(ap);
    if (bp <= kFormBTop) {
      if (ap != a2 || bp != b2) {
        if (t.wrong++ < 10)
          std::fprintf(stderr, "draw %lld: a %d b %d, then %d %d, not %d %d\n",
                       static_cast<long long>(ch.k + 1), ch.a, ch.b, a2, b2, ap,
                       bp);
      }
    } else {
      t.carried++;
      if (bp >= (1 << 30)) bp -= 1 << 30, ap += 1;
      if (ap != a2 || bp != b2) t.carriedwrong++;
    }
  } else {
    t.fromtop++;
  }
  ch.c = c, ch.a = a2, ch.b = b2, ch.k++;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t upto = argc > 1 ? std::atoll(argv[1]) : kFormReach;
  const int64_t seg = argc > 2 ? std::atoll(argv[2]) : int64_t{1} << 32;
  const int threads = argc > 3 ? std::atoi(argv[3]) : 10;
  const int64_t nseg = (upto - 1 + seg - 1) / seg;
  std::atomic<int64_t> next{0};
  std::mutex mu;
  tally all;
  auto work = [&]() {
    tally t;
    const int W = 4;  // chains stepped side by side
    for (;;) {
      const int64_t first = next.fetch_add(W);
      if (first >= nseg) break;
      chain ch[W];
      int64_t end[W];
      for (int j = 0; j < W; j++) {
        const int64_t s = 1 + (first + j) * seg;
        ch[j].k = s;
        end[j] = first + j < nseg ? (s + seg < upto ? s + seg : upto) : s;
        ch[j].c = amcorrection(s);
        split(ch[j].c, &ch[j].a, &ch[j].b);
      }
      int64_t len = end[0] - ch[0].k;
      for (int j = 1; j < W; j++)
        if (end[j] - ch[j].k < len) len = end[j] - ch[j].k;
      for (int64_t i = 0; i < len; i++) {
        step(ch[0], t), step(ch[1], t), step(ch[2], t), step(ch[3], t);
      }
      for (int j = 0; j < W; j++) {
        while (ch[j].k < end[j]) step(ch[j], t);
        if (first + j >= nseg) continue;
        const double want = amcorrection(end[j]);
        if (std::memcmp(&want, &ch[j].c, sizeof want) != 0) t.endwrong++;
      }
    }
    std::lock_guard<std::mutex> l(mu);
    all.add(t);
  };
  std::vector<std::thread> ts;
  for (int i = 0; i < threads; i++) ts.emplace_back(work);
  for (std::thread& th : ts) th.join();
  std::printf(
      "draws 1 to %lld: %lld steps unlike the form, %lld segment ends "
      "unlike the jump, %lld c past the modulus; %lld steps into the "
      "next range of B (%lld unlike the form), %lld from B = 2^30 - 1\n",
      static_cast<long long>(upto), all.wrong, all.endwrong, all.beyond,
      all.carried, all.carriedwrong, all.fromtop);
  return all.wrong || all.endwrong || all.beyond || all.carriedwrong ? 1 : 0;
}
