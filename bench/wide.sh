#!/usr/bin/env bash
# Times the Monte Carlo of tables of any size (src/stats/montecarlo/wide.h, through
# bench_wide) against R's chisq.test(simulate.p.value = TRUE) with the same
# count of random tables B, on the same tables, one after the other in the
# same run: 96 categories x 2 spectra of 50000 mutants, 1536 x 2 of 500000,
# 96 x 6 of 10000 and 1536 x 6 of 166667 (bench_wide make: a skewed
# profile, a little different in each spectrum). Each is timed RUNS times
# (alternating, ours then R's); prints the medians, the spread (least and
# greatest) and the ratio of the medians. Without Rscript, ours alone.
# Then the tables of 10^6 mutants with every core against one (JOBSB
# tables, by default 20000; bench_wide run's JOBS), and bench_wide cross:
# both samplers' time a table where they cross (the threshold of
# widechoose()); JOBSB=0 stops after the first table (for a run pinned to
# one core, taskset -c N bench/wide.sh). OLD=path of another build's
# bench_wide: timed too, before ours in each run, its line below ours
# (its ratio to R, and ours to it).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
BUILD=${BUILD:-build-bench}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMCSPECTRA_TESTS=OFF \
  -DMCSPECTRA_BENCH=ON > /dev/null
cmake --build "$BUILD" -j "$(nproc)" --target bench_wide > /dev/null
bw=$PWD/$BUILD/bench/bench_wide

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/r.R" <<'RSCRIPT'
args <- commandArgs(TRUE)
x <- as.matrix(read.delim(args[1], header = FALSE))
B <- as.numeric(args[2])
set.seed(1)
t <- system.time(r <- chisq.test(x, simulate.p.value = TRUE, B = B))[["elapsed"]]
cat(sprintf("%.6f %g\n", t, r$p.value))
RSCRIPT
haveR=0
command -v Rscript > /dev/null && haveR=1

# median, least, greatest of the numbers on standard input
stats() { sort -g | awk '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.4f %.4f %.4f", m, v[1], v[NR] }'; }

printf '%-22s %7s %-10s %-26s %-26s %s\n' table B sampler \
  "ours s (median least-most)" "R s (median least-most)" "ours/R"
while read -r rows cols percol B; do
  f=$work/t$rows-$cols.tsv
  "$bw" make "$rows" "$cols" "$percol" > "$f"
  : > "$work/ours"; : > "$work/r"; : > "$work/old"
  for run in $(seq "$RUNS"); do
    if [ -n "${OLD:-}" ]; then "$OLD" run "$f" "$B" | cut -d' ' -f1 >> "$work/old"; fi
    "$bw" run "$f" "$B" > "$work/one"
    cut -d' ' -f1 "$work/one" >> "$work/ours"
    sampler=$(cut -d' ' -f3 "$work/one")
    if [ "$haveR" = 1 ]; then Rscript "$work/r.R" "$f" "$B" | cut -d' ' -f1 >> "$work/r"; fi
  done
  read -r om ol og <<< "$(stats < "$work/ours")"
  if [ "$haveR" = 1 ]; then
    read -r rm rl rg <<< "$(stats < "$work/r")"
    ratio=$(awk -v a="$om" -v b="$rm" 'BEGIN { printf "%.3f", a / b }')
    printf '%-22s %7s %-10s %-26s %-26s %s\n' "${rows}x${cols}x${percol}" "$B" \
      "$sampler" "$om ($ol-$og)" "$rm ($rl-$rg)" "$ratio"
    if [ -n "${OLD:-}" ]; then
      read -r pm pl pg <<< "$(stats < "$work/old")"
      printf '%-22s %7s %-10s %-26s %-26s %s (ours/old %s)\n' "  old build" "" "" \
        "$pm ($pl-$pg)" "" "$(awk -v a="$pm" -v b="$rm" 'BEGIN { printf "%.3f", a / b }')" \
        "$(awk -v a="$om" -v b="$pm" 'BEGIN { printf "%.3f", a / b }')"
    fi
  else
    printf '%-22s %7s %-10s %-26s %-26s %s\n' "${rows}x${cols}x${percol}" "$B" \
      "$sampler" "$om ($ol-$og)" "-" "-"
  fi
done <<'TABLES'
96 2 50000 20000
1536 2 500000 500
96 6 10000 5000
1536 6 166667 100
TABLES

[ "${JOBSB:-20000}" = 0 ] && exit 0  # JOBSB=0: the one-core table alone

# Every core against one: bench_wide run with JOBS workers (widemcjobs,
# the same count), on the tables of 10^6 mutants.
cores=$(nproc)
echo
echo "Every core ($cores) against one, B = ${JOBSB:-20000} (seconds, median least-most):"
printf '%-22s %-26s %-26s %s\n' table "-j 1" "-j $cores" "speed-up"
for t in "1536 2 500000" "1536 6 166667"; do
  read -r rows cols percol <<< "$t"
  f=$work/j$rows-$cols.tsv
  "$bw" make "$rows" "$cols" "$percol" > "$f"
  : > "$work/one"; : > "$work/all"
  for run in $(seq "$RUNS"); do
    "$bw" run "$f" "${JOBSB:-20000}" auto 1 | cut -d' ' -f1 >> "$work/one"
    "$bw" run "$f" "${JOBSB:-20000}" auto "$cores" | cut -d' ' -f1 >> "$work/all"
  done
  read -r am al ag <<< "$(stats < "$work/one")"
  read -r bm bl bg <<< "$(stats < "$work/all")"
  ratio=$(awk -v a="$am" -v b="$bm" 'BEGIN { printf "%.2f", a / b }')
  printf '%-22s %-26s %-26s %s\n' "${rows}x${cols}x${percol}" "$am ($al-$ag)" \
    "$bm ($bl-$bg)" "$ratio"
done

echo
echo "Where the samplers cross (microseconds a table):"
"$bw" cross
