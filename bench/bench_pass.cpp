// Nanoseconds per label of one Monte Carlo pass (random table plus its
// statistic) on 1000 mutants, next to the floor set by the generator: a
// bare loop that only draws, with branch-free wraps.
#include <benchmark/benchmark.h>

#include <vector>

#include "bare.h"
#include "platform/scripted.h"
#include "run/run.h"
#include "run/storage.h"
#include "stats/montecarlo/chisq.h"
#include "stats/montecarlo/montecarlo.h"
#include "stats/rng/ranmar.h"
#include "stats/tables/boyett.h"

namespace {

// Reports ns/label: nanoseconds per mutant label drawn (and counted).
void perlabel(benchmark::State& state, int64_t labels) {
  state.counters["ns/label"] = benchmark::Counter(
      static_cast<double>(state.iterations() * labels),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A run holding a table of `rows` rows and 1000 mutants, prepared by its
// first pass.
struct Workload {
  ScriptedPlatform sp;
  Run* r = new Run{};
  explicit Workload(int rows) {
    setplat(&sp);
    mcreset();
    Table* t = &r->t;
    t->cols = 2;
    t->rows = static_cast<uint16_t>(rows);
    allocstorage(r);
    for (int k = 0; k < 1000; k++) {
      int row = (k * 7919 + k / 3) % rows;
      t->y[row][k % 2] += 1;
    }
    for (int i = 0; i < rows; i++) {
      if (t->y[i][0] + t->y[i][1] == 0) t->y[i][0] = 1;  // no empty row
      t->n[0] += t->y[i][0];
      t->n[1] += t->y[i][1];
    }
    observed(t, &r->x);
    amrset_(12345);
    if (rcont(t, &r->rc) != 0) std::abort();
  }
  ~Workload() {
    freestorage(r);
    delete r;
    setplat(nullptr);
  }
};

// One pass as the Monte Carlo loop makes it: a table and its count.
void pass(Workload* w) {
  rcont(&w->r->t, &w->r->rc);
  fastcount(&w->r->t, &w->r->x);
}

void BM_Pass(benchmark::State& state) {
  Workload w(static_cast<int>(state.range(0)));
  for (auto _ : state) pass(&w);
  benchmark::DoNotOptimize(w.r->x.axpval);
  perlabel(state, a_1.ntotal);
}
BENCHMARK(BM_Pass)->Arg(50)->Arg(170);

// The same, 50 rows, with each copy of the table drawing this processor
// can run: 0 any x86-64, 1 SSE4.1, 2 FMA.
void BM_PassDrawing(benchmark::State& state) {
  if (!usedrawing(static_cast<Drawing>(state.range(0)))) {
    state.SkipWithError("not on this processor");
    return;
  }
  Workload w(50);
  for (auto _ : state) pass(&w);
  benchmark::DoNotOptimize(w.r->x.axpval);
  perlabel(state, a_1.ntotal);
  usedrawing(bestdrawing());
}
BENCHMARK(BM_PassDrawing)->Arg(kDrawPlain)->Arg(kDrawSSE41)->Arg(kDrawFMA);

void BM_Table(benchmark::State& state) {
  Workload w(static_cast<int>(state.range(0)));
  for (auto _ : state) rcont(&w.r->t, &w.r->rc);
  perlabel(state, a_1.ntotal);
}
BENCHMARK(BM_Table)->Arg(50)->Arg(170);

// The count of a table: the fast sum (Arg 1) or the program's own (0).
void BM_Statistic(benchmark::State& state) {
  Workload w(static_cast<int>(state.range(0)));
  bool fast = state.range(1) != 0;
  for (auto _ : state) {
    if (fast) {
      fastcount(&w.r->t, &w.r->x);
    } else {
      countpass(&w.r->t, &w.r->x);
    }
  }
  benchmark::DoNotOptimize(w.r->x.axpval);
  perlabel(state, a_1.ntotal);
}
BENCHMARK(BM_Statistic)
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({170, 0})
    ->Args({170, 1});

// The floor: draws only, with amrand_'s two steps for the correction term
// (Arg 0) or with the fused step the FMA drawing takes (Arg 1).
void BM_BareDraws(benchmark::State& state) {
  bareseed(12345);
  bool fused = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(baredraws(1000, fused));
  perlabel(state, 1000);
}
BENCHMARK(BM_BareDraws)->Arg(0)->Arg(1);

// The new floor: the shuffle's steps alone, with their picks given.
void BM_BareShuffle(benchmark::State& state) {
  const long kPasses = 1000;  // of 1000 labels each, per iteration
  bareshuffleseed(1000);
  for (auto _ : state) benchmark::DoNotOptimize(bareshuffle(kPasses));
  perlabel(state, kPasses * 1000);
}
BENCHMARK(BM_BareShuffle);

}  // namespace

BENCHMARK_MAIN();
