#!/usr/bin/env bash
# Times --compare pairs on a cohort of 300 samples x 96 contexts (44,850
# comparisons, 10^4 random tables each) on JOBS workers, the whole run and
# its peak memory; the cost of one comparison in a batch (a contrasts file
# of SUBSET pairs, one worker) against the same comparisons run alone (one
# process each, one worker); and against a loop of R's
# chisq.test(simulate.p.value = TRUE, B = 10000) over the same SUBSET
# pairs, where Rscript is installed. Each is measured RUNS times; prints
# the median and the range (the machine may be shared: the spread says
# how much to trust the median).
#
#   bench/pairs.sh                 # RUNS=3 JOBS=15 SUBSET=100
#   RUNS=5 WHOLE=0 bench/pairs.sh  # the per-comparison ratios alone
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
JOBS=${JOBS:-15}
SUBSET=${SUBSET:-100}
WHOLE=${WHOLE:-1}
BUILD=${BUILD:-build-bench}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMCSPECTRA_TESTS=OFF \
  > /dev/null
cmake --build "$BUILD" -j "$(nproc)" --target mcspectra > /dev/null
prog=$PWD/$BUILD/mcspectra

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The cohort: sample j holds 100 to 799 mutants (a fixed pseudo-random
# pattern), spread over the contexts unevenly (the square of a uniform
# picks the context), so that some pairs take the classic tables (at most
# 1000 mutants) and the others the tables of any size.
awk 'BEGIN {
  s = 20270105; S = 300; C = 96
  for (j = 0; j < S; j++) {
    s = (s * 1103515245 + 12345) % 2147483648
    tot[j] = 100 + int(s / 2147483648 * 700)
  }
  printf "context"
  for (j = 0; j < S; j++) printf "\ts%03d", j
  printf "\n"
  for (i = 0; i < C; i++) for (j = 0; j < S; j++) n[i, j] = 0
  for (j = 0; j < S; j++) for (k = 0; k < tot[j]; k++) {
    s = (s * 1103515245 + 12345) % 2147483648
    u = s / 2147483648
    n[int(u * u * C), j]++
  }
  for (i = 0; i < C; i++) {
    printf "c%02d", i
    for (j = 0; j < S; j++) printf "\t%d", n[i, j]
    printf "\n"
  }
}' > cohort.tsv

# The subset: every 449th pair of the 44,850, so that it spreads over the
# samples as the whole does.
"$prog" -n 0 -s 1 -f cohort.tsv --compare pairs --format tsv -j 1 |
  awk -F '\t' -v k="$SUBSET" 'NR == 1 { print "a,b"; next }
    (NR - 2) % 449 == 0 && printed < k { print $1 "," $2; printed++ }' \
  > subset.csv

now() { date +%s.%N; }
# median and range of the numbers on standard input, one a line
summary() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "median %.4g (%.4g to %.4g, %d runs)", m, v[1], v[NR], NR }'
}

if [ "$WHOLE" = 1 ]; then
  : > whole.txt
  : > rss.txt
  for ((r = 0; r < RUNS; r++)); do
    /usr/bin/time -f "%e %M" -o t.txt "$prog" -n 10000 -s 1 -f cohort.tsv \
      --compare pairs --format tsv -j "$JOBS" > pairs.tsv
    read -r secs kb < t.txt
    echo "$secs" >> whole.txt
    echo "$kb" >> rss.txt
  done
  echo "all 44,850 pairs, 10^4 tables each, -j $JOBS: seconds $(summary < whole.txt)"
  echo "  peak resident memory, KB: $(summary < rss.txt)"
  echo "  comparisons of more than 1000 mutants (tables of any size):" \
    "$(awk -F '\t' 'NR > 1 && $3 + $4 > 1000' pairs.tsv | wc -l)"
fi

: > batch.txt
: > alone.txt
: > r.txt
for ((r = 0; r < RUNS; r++)); do
  t0=$(now)
  "$prog" -n 10000 -s 1 -f cohort.tsv --compare subset.csv --format tsv \
    -j 1 > subset.tsv
  t1=$(now)
  echo "($t1 - $t0) / $SUBSET" | bc -l >> batch.txt
  # Each comparison alone, with the seed the batch gave it.
  t0=$(now)
  awk -F '\t' 'NR > 1 { print $1, $2, $14 }' subset.tsv |
    while read -r a b seed; do
      "$prog" -n 10000 -s "$seed" -f cohort.tsv --columns "$a,$b" -j 1 \
        > /dev/null 2>&1
    done
  t1=$(now)
  echo "($t1 - $t0) / $SUBSET" | bc -l >> alone.txt
  if command -v Rscript > /dev/null; then
    Rscript -e '
      m <- as.matrix(read.delim("cohort.tsv", row.names = 1))
      pairs <- read.csv("subset.csv")
      set.seed(1)
      t <- system.time(for (k in seq_len(nrow(pairs))) {
        x <- m[, c(pairs$a[k], pairs$b[k])]
        x <- x[rowSums(x) > 0, ]
        chisq.test(x, simulate.p.value = TRUE, B = 10000)
      })[["elapsed"]]
      cat(t / nrow(pairs), "\n")' >> r.txt
  fi
done
echo "one comparison (of $SUBSET), 10^4 tables, one worker:"
echo "  in the batch, seconds: $(summary < batch.txt)"
echo "  alone (a process each), seconds: $(summary < alone.txt)"
paste alone.txt batch.txt | awk '{ print $1 / $2 }' > ratio.txt
echo "  alone / batch: $(summary < ratio.txt)"
if [ -s r.txt ]; then
  echo "  R chisq.test(simulate.p.value = TRUE, B = 10000), seconds:" \
    "$(summary < r.txt)"
  paste r.txt batch.txt | awk '{ print $1 / $2 }' > rratio.txt
  echo "  R / batch: $(summary < rratio.txt)"
fi
