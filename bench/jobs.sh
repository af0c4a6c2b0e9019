#!/usr/bin/env bash
# The classic Monte Carlo on every core against one (bench_jobs, from
# bench_jobs.cpp): 10^7 and 10^6 iterations on the 170-row table of
# bench/compare.sh, with two workers and with all the cores this process
# may use against the serial loop, RUNS runs of each in turn (median, fastest and slowest);
# then one core far past 10^9 draws: 10^7 iterations on the 50-row table;
# and R's chisq.test(simulate.p.value = TRUE, B = 1e7) on both tables
# where Rscript is installed. The count of tables must be the same for every
# count of workers. ITER=N scales the iterations down (N in place of 10^7)
# for a quick look. First, as a yardstick, the same serial run on every
# core at once against alone.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
BUILD=${BUILD:-build-bench}
ITER=${ITER:-10000000}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMCSPECTRA_TESTS=OFF \
  -DMCSPECTRA_BENCH=ON > /dev/null
cmake --build "$BUILD" -j "$(nproc)" --target bench_jobs > /dev/null
bench=$PWD/$BUILD/bench/bench_jobs
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tables of bench/compare.sh: ROWS rows holding 1000 mutants.
maketable() {
  awk -v rows="$1" 'BEGIN {
    s = 12345
    for (i = 0; i < rows; i++) { a[i] = 0; b[i] = 0 }
    for (i = 0; i < rows; i++) { if (i % 2) b[i]++; else a[i]++ }
    for (k = rows; k < 1000; k++) {
      s = (s * 1103515245 + 12345) % 2147483648
      r = int((s / 2147483648) ^ 2 * rows)
      if (k % 2) b[r]++; else a[r]++
    }
    for (i = 0; i < rows; i++) print a[i], b[i]
  }' > "$work/t$1.txt"
}
maketable 50
maketable 170

echo "$cores cores"
# What the machine gives on every core at once: the serial loop (10^6
# iterations, 170 rows) alone, then on every core at the same time. On a
# shared virtual machine the cores can be slower together than alone,
# whatever the program does.
alone=$("$bench" "$work/t170.txt" $((ITER / 10)) 1 1 | sed 's/.*median \([0-9.]*\) s.*/\1/')
for ((i = 0; i < cores; i++)); do
  "$bench" "$work/t170.txt" $((ITER / 10)) 1 1 | sed 's/.*median \([0-9.]*\) s.*/\1/' > "$work/at$i" &
done
wait
cat "$work"/at* | awk -v alone="$alone" -v n="$cores" '{ s += $1; if ($1 > m) m = $1 }
  END { printf "the serial loop alone %.3f s; on all %d cores at once %.3f s on average, %.3f s the slowest (%.2f x alone)\n", alone, n, s / NR, m, s / NR / alone }'
"$bench" "$work/t170.txt" "$ITER" "$RUNS" 1 2 "$cores"
"$bench" "$work/t170.txt" $((ITER / 10)) "$RUNS" 1 2 "$cores"
"$bench" "$work/t50.txt" "$ITER" "$RUNS" 1

# R's own, RRUNS runs a table (R takes about 30 s on 50 rows, 90 s on 170).
if command -v Rscript > /dev/null; then
  for rows in 50 170; do
    for ((i = 0; i < ${RRUNS:-1}; i++)); do
      Rscript -e "m <- as.matrix(read.table('$work/t$rows.txt'));" \
        -e "set.seed(1); t <- system.time(chisq.test(m, simulate.p.value = TRUE, B = $ITER));" \
        -e "cat('R chisq.test, $rows rows, $ITER iterations:', t[['elapsed']], 's\n')"
    done
  done
else
  echo "Rscript not found: no comparison with R"
fi
