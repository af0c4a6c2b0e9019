#!/usr/bin/env bash
# What --categories and --report cost beside the run without them, on the
# 170-row table of bench/compare.sh (1000 mutants, 65535 iterations, one
# worker), and the time of the per-category exact tests alone on a table
# of 1536 categories and 10^6 mutants (-n 0). Prints the median and the
# spread (least and most) of RUNS runs of each, and the ratios of the
# medians.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-9}
BUILD=${BUILD:-build-bench}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMCSPECTRA_TESTS=OFF \
  -DMCSPECTRA_BENCH=ON > /dev/null
cmake --build "$BUILD" -j "$(nproc)" --target mcspectra > /dev/null
prog=$PWD/$BUILD/mcspectra

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The 170-row table of bench/compare.sh.
awk -v rows=170 'BEGIN {
  s = 12345
  for (i = 0; i < rows; i++) { a[i] = 0; b[i] = 0 }
  for (i = 0; i < rows; i++) { if (i % 2) b[i]++; else a[i]++ }
  for (k = rows; k < 1000; k++) {
    s = (s * 1103515245 + 12345) % 2147483648
    r = int((s / 2147483648) ^ 2 * rows)
    if (k % 2) b[r]++; else a[r]++
  }
  for (i = 0; i < rows; i++) print a[i], b[i]
}' > "$work/t170.txt"

# 1536 categories of 10^6 mutants in two spectra, unevenly spread.
awk 'BEGIN {
  s = 777; print "context,a,b"
  for (i = 0; i < 1536; i++) {
    s = (s * 1103515245 + 12345) % 2147483648
    w = 1 + int((s / 2147483648) * 650)
    s = (s * 1103515245 + 12345) % 2147483648
    d = int((s / 2147483648) * 40) - 20
    print "c" i "," (w + d > 0 ? w + d : 1) "," w
  }
}' > "$work/t1536.csv"

# Median, least and most wall time in seconds of RUNS runs of a command.
times() {
  local all=()
  for ((i = 0; i < RUNS; i++)); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    all+=($((t1 - t0)))
  done
  printf '%s\n' "${all[@]}" | sort -n | awk '{ v[NR] = $1 }
    END { printf "%.4f %.4f %.4f", v[int((NR + 1) / 2)] / 1e9, v[1] / 1e9, v[NR] / 1e9 }'
}

run170() { "$prog" -n 65535 -s 1 -j 1 -f "$work/t170.txt" --format json "$@"; }

read -r plain plo phi <<< "$(times run170)"
read -r cats clo chi <<< "$(times run170 --categories)"
read -r rep rlo rhi <<< "$(times run170 --report "$work/r.html")"
read -r fish flo fhi <<< "$(times "$prog" -n 0 -f "$work/t1536.csv" --categories --format json)"
read -r page glo ghi <<< "$(times "$prog" -n 0 -f "$work/t1536.csv" --report "$work/r1536.html" --format json)"

printf '%-44s %8s %8s %8s\n' "170 rows, 65535 iterations, -j 1" median least most
printf '%-44s %8s %8s %8s\n' "  plain" "$plain" "$plo" "$phi"
printf '%-44s %8s %8s %8s  x%.2f\n' "  --categories" "$cats" "$clo" "$chi" \
  "$(awk -v a="$cats" -v b="$plain" 'BEGIN { print a / b }')"
printf '%-44s %8s %8s %8s  x%.2f\n' "  --report" "$rep" "$rlo" "$rhi" \
  "$(awk -v a="$rep" -v b="$plain" 'BEGIN { print a / b }')"
printf '%-44s %8s %8s %8s\n' "1536 categories, 10^6 mutants, -n 0 --categories" "$fish" "$flo" "$fhi"
printf '%-44s %8s %8s %8s\n' "  the same with --report (the page written)" "$page" "$glo" "$ghi"
