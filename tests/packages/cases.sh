#!/usr/bin/env bash
# The runs the R and Python packages are checked against: each case's
# name and the program's command line for it (from the repository's top).
# `tests/packages/cases.sh build/mcspectra` prints one JSON object a line,
# {"case": NAME, "output": <the program's object>} (for many comparisons
# {"case": NAME, "tsv": <the program's --format tsv lines as a text>}): what
# python/tests/program.jsonl and r/tests/testthat/program.jsonl hold, and
# what tests/packages/compare.py runs anew.
set -euo pipefail
prog=${1:-build/mcspectra}
run() {
  local name=$1
  shift
  printf '{"case": "%s", "output": %s}\n' "$name" "$("$prog" -j 2 --format json "$@")"
}
many() {
  local name=$1
  shift
  printf '{"case": "%s", "tsv": %s}\n' "$name" "$("$prog" -j 2 --format tsv "$@" |
    python3 -c 'import json, sys; print(json.dumps(sys.stdin.read()))')"
}
run classic -n 2000 -s 12345 -f examples/c5ne491g.d8t
run classic_position -n 1500 -s 3 -f examples/c5ne491g.d8t Position
run classic_categories -n 2000 -s 7 --categories -f examples/c5ne491g.d8t
run labelled_two -n 3000 -s 99 --exact --categories -f examples/groups_matrix.csv --columns m1,t1
run labelled_wide -n 1000 -s 5 -f examples/groups_matrix.csv
run groups -n 1000 -s 42 --categories -f examples/groups_matrix.csv --groups examples/groups_sheet.csv
run groups_model -n 199 -s 11 -f examples/groups_matrix.csv --groups examples/groups_sheet.csv --model dm
run classic_g -n 2000 -s 12345 --statistic g -f examples/c5ne491g.d8t
run classic_alpha -n 100000 -s 8 --alpha 0.01 --risk 0.05 --statistic g -f examples/c5ne491g.d8t
run classic_undecided -n 2000 -s 12345 --alpha 0.05 --categories -f examples/c5ne491g.d8t
run labelled_alpha -n 100000 -s 1 --alpha 0.3 --risk 0.01 --statistic g -f examples/groups_matrix.csv --columns m1,t1
run labelled_cosine -n 1000 -s 5 --statistic cosine --categories -f examples/groups_matrix.csv
run groups_alpha -n 5000 -s 42 --alpha 0.05 --groups examples/groups_sheet.csv -f examples/groups_matrix.csv
many pairs -n 500 -s 21 --compare pairs -f examples/groups_matrix.csv
many vs_alpha -n 100000 -s 4 --alpha 0.05 --compare vs=m1 -f examples/groups_matrix.csv
many rest_exact -n 300 -s 4 --exact --compare rest -f examples/groups_matrix.csv --columns m1,m2,t1
many rest_g -n 400 -s 6 --statistic g --compare rest -f examples/groups_matrix.csv
many groups_rest -n 500 -s 3 --compare rest --groups examples/groups_sheet.csv -f examples/groups_matrix.csv
