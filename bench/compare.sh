#!/usr/bin/env bash
# Times the whole program on the largest comparison it takes (1000 mutants,
# 65535 iterations, standard output to a file) against the floor (a bare
# loop making the shuffle's 65535000 steps with their picks given, all the
# drawing must do in series), beside the serial draws (the same 65535000
# numbers drawn one after another, with amrand_'s two steps for the
# correction term and, where the processor has FMA, with the fused step)
# and, where Rscript is installed, R's
# chisq.test(simulate.p.value = TRUE, B = 65535) on the same tables. Prints
# the best of RUNS runs of each, and the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-7}
BUILD=${BUILD:-build-bench}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMCSPECTRA_TESTS=OFF \
  -DMCSPECTRA_BENCH=ON > /dev/null
cmake --build "$BUILD" -j "$(nproc)" > /dev/null
prog=$PWD/$BUILD/mcspectra
bare=$PWD/$BUILD/bench/bare_floor

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A table of ROWS rows holding 1000 mutants, 500 in each spectrum, spread
# unevenly (a fixed pseudo-random pattern, every row used).
maketable() {
  local rows=$1 dir=$work/t$1
  mkdir -p "$dir"
  awk -v rows="$rows" 'BEGIN {
    s = 12345
    for (i = 0; i < rows; i++) { a[i] = 0; b[i] = 0 }
    for (i = 0; i < rows; i++) { if (i % 2) b[i]++; else a[i]++ }
    for (k = rows; k < 1000; k++) {
      s = (s * 1103515245 + 12345) % 2147483648
      r = int((s / 2147483648) ^ 2 * rows)
      if (k % 2) b[r]++; else a[r]++
    }
    for (i = 0; i < rows; i++) print a[i], b[i]
  }' > "$dir/c5ne491g.d8t"
  echo "$dir"
}

# Best wall time in seconds of RUNS runs of a command.
best() {
  local min=""
  for ((i = 0; i < RUNS; i++)); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    local d=$((t1 - t0))
    if [[ -z $min || $d -lt $min ]]; then min=$d; fi
  done
  awk -v ns="$min" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

runprog() { (cd "$1" && echo 65535 | "$prog" Position > "$work/out.txt"); }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

t50=$(maketable 50)
t170=$(maketable 170)

floor=$(best "$bare")
fused=$(best "$bare" --fused)
shuffle=$(best "$bare" --shuffle)
p50=$(best runprog "$t50")
p170=$(best runprog "$t170")
vs() { echo "$(ratio "$1" "$shuffle") x the shuffle floor, $(ratio "$1" "$fused") x the serial draws"; }
echo "bare draws (65535000 numbers):       ${floor} s"
echo "the same, fused step where FMA is:   ${fused} s"
echo "bare shuffle steps, picks given:     ${shuffle} s  (the floor)"
echo "mcspectra, 50 rows, 1000 mutants:    ${p50} s  ($(vs "$p50"))"
echo "mcspectra, 170 rows, 1000 mutants:   ${p170} s  ($(vs "$p170"))"

if command -v Rscript > /dev/null; then
  rtime() {
    Rscript -e "m <- as.matrix(read.table('$1/c5ne491g.d8t'));" \
      -e "set.seed(1); t <- system.time(chisq.test(m, simulate.p.value = TRUE, B = 65535));" \
      -e "cat(t[['elapsed']])" 2> /dev/null
  }
  rbest() {
    local min=""
    for ((i = 0; i < RUNS; i++)); do
      local t
      t=$(rtime "$1")
      if [[ -z $min ]] || awk -v a="$t" -v b="$min" 'BEGIN { exit !(a < b) }'; then min=$t; fi
    done
    echo "$min"
  }
  r50=$(rbest "$t50")
  r170=$(rbest "$t170")
  echo "R chisq.test, 50 rows:               ${r50} s  (mcspectra takes $(ratio "$p50" "$r50") of it)"
  echo "R chisq.test, 170 rows:              ${r170} s  (mcspectra takes $(ratio "$p170" "$r170") of it)"
else
  echo "Rscript not found: no comparison with R"
fi
