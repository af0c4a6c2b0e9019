#!/usr/bin/env bash
# Every output of every mode, byte for byte: a fixed set of runs of the
# built program (the prompt, batch mode's text, JSON and TSV, labelled and
# wide tables, --categories, --exact, --report's page, -j 1 and -j 15, and
# refusals), each shown with its status, standard error and standard
# output, compared with the record kept beside this script. What depends
# on the clock (seconds, the date) is blanked first.
#
#   check.sh BIN            compare; the differences and status 1 when any
#   check.sh BIN --record   write the record anew
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
record="$here/expected.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/../../examples/c5ne491g.d8t" "$here"/tables/* "$work"/
cd "$work"

# The clock's figures: seconds in the JSON, the time lines of the text and
# the screen, the report's date.
blank() {
  sed -E \
    -e 's/"seconds": [-0-9.e+]+/"seconds": S/g' \
    -e 's/"exact_seconds": [-0-9.e+]+/"exact_seconds": S/g' \
    -e 's/(under )?[0-9]+\.[0-9] seconds = [-0-9.]+ minutes/S seconds = S minutes/' \
    -e 's/: (under )?[0-9]+\.[0-9]+ seconds/: S seconds/' \
    -e 's/in [0-9]+\.[0-9]+ s\b/in S s/g' \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}:[0-9]{2}(:[0-9]{2})?( UTC)?/DATE/g'
}

# One run: its name, the typed input, then the arguments.
one() {
  local name=$1 typed=$2
  shift 2
  local status=0
  printf '%s' "$typed" | "$bin" "$@" > out 2> err || status=$?
  printf '=== %s: mcspectra %s\nstatus %d\n--- stderr\n' "$name" "$*" "$status"
  blank < err
  printf -- '--- stdout\n'
  blank < out
  printf '\n'
  if [ -f page.html ]; then
    printf -- '--- page.html\n'
    blank < page.html
    printf '\n'
    rm -f page.html
  fi
}

runs() {
  one prompt $'2000\n' -s 5 Position
  one prompt-exact $'500\n' -s 5 -f small.d8t --exact PositionAndType
  one classic-text '' -n 5000 -s 7 Position
  one classic-json '' -n 5000 -s 7 --format json
  one classic-categories '' -n 3000 -s 3 --categories --format json
  one classic-categories-all '' -n 3000 -s 3 --categories=all
  one classic-tsv '' -n 3000 -s 3 --categories --format tsv
  one classic-exact '' -n 1000 -s 11 -f small.d8t --exact --format json
  one classic-j15 '' -n 20000 -s 9 -j 15 --format json
  one classic-j1 '' -n 20000 -s 9 -j 1 --format json
  one labelled-two '' -n 4000 -s 2 -f two.csv --format json
  one labelled-three '' -n 4000 -s 2 -f doses.tsv
  one labelled-wide-j1 '' -n 4000 -s 4 -f wide.tsv -j 1 --format json
  one labelled-wide-j15 '' -n 4000 -s 4 -f wide.tsv -j 15 --format json
  one labelled-wide-categories '' -n 2000 -s 4 -f wide.tsv --categories --format tsv
  one labelled-many '' -n 3000 -s 6 -f many.csv --format json
  one labelled-exact '' -n 500 -s 6 -f two.csv --exact
  one report '' -n 2000 -s 8 -f two.csv --report page.html
  one refused-columns '' -n 10 -f two.csv --columns nope
  one refused-count '' -n 10 -f bad.csv --format json
  one refused-classic '' -n 10 -f odd.d8t
}

if [ "${2:-}" = "--record" ]; then
  runs > "$record"
  echo "recorded $(grep -c '^=== ' "$record") runs in $record"
  exit 0
fi
runs > now.txt
if ! diff -u "$record" now.txt > diff.txt; then
  head -200 diff.txt
  echo "golden: the outputs differ from the record (above)" >&2
  exit 1
fi
echo "golden: $(grep -c '^=== ' now.txt) runs as recorded"
