#!/usr/bin/env bash
# The Snakemake workflow (workflow/Snakefile) end to end: the example cohort
# compared pair by pair in 4 shards on 2 cores, merged, against one run of
# all the comparisons, byte for byte.
#
#   tests/workflow/check.sh PATH/TO/mcspectra
#
# Exit status 0 when they agree, 1 when they do not or a step fails, 77
# (skipped, with the reason) where snakemake is not installed or the
# program has no --compare and --shard.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

if ! command -v snakemake >/dev/null 2>&1; then
  echo "SKIP: snakemake is not installed (Debian: apt-get install snakemake)"
  exit 77
fi
table="$root/examples/cohort.csv"
# A program without the options says so in its usage error.
said=$("$bin" -f "$table" --compare pairs -n 0 --format tsv --shard 1/1 \
  2>&1 >/dev/null || true)
for option in --compare --shard; do
  if grep -q -e "unrecognized option '$option'" <<<"$said"; then
    echo "SKIP: $bin has no $option"
    exit 77
  fi
done
# Nor without the merge command, which its usage text names.
if ! "$bin" --help 2>&1 | grep -q -e 'mcspectra merge'; then
  echo "SKIP: $bin has no merge command"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
iterations=1000
seed=7

# Snakemake keeps its cache under XDG_CACHE_HOME: the scratch folder's.
if ! XDG_CACHE_HOME="$work/cache" snakemake -s "$root/workflow/Snakefile" \
    --directory "$work/run" --cores 2 --quiet \
    --config table="$table" compare=pairs iterations=$iterations \
    seed=$seed shards=4 mcspectra="$bin" >"$work/log" 2>&1; then
  echo "FAIL: the workflow did not run:"
  cat "$work/log"
  exit 1
fi
"$bin" -f "$table" --compare pairs -n $iterations -s $seed --format tsv \
  >"$work/single.tsv"

# 8 samples make 28 pairs: at least that many lines, and every shard's
# file made and holding some of them.
lines=$(wc -l <"$work/single.tsv")
if ((lines < 28)); then
  echo "FAIL: the single run wrote $lines lines, not a line a pair"
  exit 1
fi
for k in 1 2 3 4; do
  if [[ ! -s "$work/run/shard_$k.tsv" ]]; then
    echo "FAIL: shard $k wrote nothing"
    exit 1
  fi
done
if ! cmp -s "$work/run/merged.tsv" "$work/single.tsv"; then
  echo "FAIL: merged.tsv differs from the single run's output:"
  diff "$work/run/merged.tsv" "$work/single.tsv" | head -20 || true
  exit 1
fi
echo "ok: 4 shards merged are the single run's $lines lines, byte for byte"
