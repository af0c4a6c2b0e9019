#!/usr/bin/env bash
# The exact p value on a set of tables (hotspots among singletons, flat,
# geometric; 50, 170 and 300 rows; 300 and 1000 mutants; six hotspots whose
# totals share few factors), each in its own
# run of bench_exact so that its peak memory is its own: the time (and its
# share of the default 10 s limit), the peak resident memory (the 1 GB
# limit is the process's), the longest the clock went unread (so the
# program's progress line unchanged), and the exact value or the width of
# its certain bounds. Where Rscript is installed, R's
# chisq.test(simulate.p.value = TRUE, B = 1e6) on the same table follows,
# with its time and estimate. TICKS=1 times the work by a clock that
# moves at each reading (bench_exact --ticks), so that two builds' values
# can be compared bit for bit; R is then left out. Each table runs on one
# worker and then on JOBS workers (every processor by default), whose
# bounds, given the same work, are the same bits.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMCSPECTRA_TESTS=OFF \
  -DMCSPECTRA_BENCH=ON > /dev/null
cmake --build "$BUILD" -j "$(nproc)" --target bench_exact > /dev/null
bench=$PWD/$BUILD/bench/bench_exact

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ticks=()
if [[ ${TICKS:-0} == 1 ]]; then ticks=(--ticks); fi

haveR=0
if [[ ${#ticks[@]} == 1 ]]; then :
elif command -v Rscript > /dev/null; then haveR=1; else echo "Rscript not found: no comparison with R"; fi

# Each table on one worker, then on JOBS (every processor by default;
# JOBS=1 runs it once).
JOBS=${JOBS:-$(nproc)}
for name in $("$bench" --list); do
  echo "$name"
  echo "  1 worker:   $("$bench" "${ticks[@]}" "$name" "$work/$name.txt")"
  if [[ $JOBS -gt 1 ]]; then
    echo "  $JOBS workers: $("$bench" "${ticks[@]}" --jobs "$JOBS" "$name" "$work/$name.txt")"
  fi
  if [[ $haveR == 1 ]]; then
    Rscript -e "m <- as.matrix(read.table('$work/$name.txt')); set.seed(1);" \
      -e "t <- system.time(r <- chisq.test(m, simulate.p.value = TRUE, B = 1e6));" \
      -e "cat(sprintf('  R chisq.test(B = 1e6): %.2f s, estimate %.6g\n', t[['elapsed']], r\$p.value))" \
      2> /dev/null || echo "  R failed on $name"
  fi
done
