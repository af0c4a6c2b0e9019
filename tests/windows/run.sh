#!/usr/bin/env bash
# The Windows build under Wine: the unit tests, then the program's screen
# text on a good run, a missing data file and an all-zero row.
# Usage: tests/windows/run.sh BUILD_FOLDER
set -uo pipefail
build=$(cd "${1:-build-windows}" && pwd)
exe=$build/mcspectra.exe
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
wine=$(command -v wine64 || command -v wine)

passed=0
failed=0
check() {  # name, condition result (0 = good), details
  if [[ $2 -eq 0 ]]; then
    passed=$((passed + 1))
    echo "ok: $1"
  else
    failed=$((failed + 1))
    echo "FAILED: $1"
    echo "$3" | tail -40
  fi
}

"$wine" "$build/tests/mcspectra_tests.exe" > "$build/unit.log" 2>&1
check "unit tests under Wine" $? "$(cat "$build/unit.log")"

# Runs the program in a fresh folder holding DATA (none when empty), with
# TYPED on standard input and the further arguments (Position when there are
# none); the screen text, line ends as on Linux, and the exit status.
screen() {
  local dir data=$1 typed=$2
  shift 2
  (($#)) || set -- Position
  dir=$(mktemp -d)
  [[ -n $data ]] && printf '%s' "$data" > "$dir/c5ne491g.d8t"
  (cd "$dir" && printf '%s' "$typed" | timeout 120 "$wine" "$exe" "$@") | tr -d '\r'
  echo "[status ${PIPESTATUS[0]}]"
  rm -rf "$dir"
}

has() { [[ $1 == *"$2"* ]]; }

out=$(screen $'12 4\n3 6\n0 3\n8 10\n5 2\n' $'60\n')
ok=0
for text in "Random number generator seeded with " \
    "Enter number of iterations: " "Reading 5 rows of data." \
    "Iterations remaining: 60" "Iterations remaining: 35" \
    "Iterations remaining: 10" \
    "  These spectra are based on the POSITION of the mutations." \
    "The probability that the two spectra are the same is: " \
    "Your value is based on 60 iterations." \
    "Time to execute 60 iterations with 53 mutants = " \
    "  Hit any key to continue ...[status 0]"; do
  has "$out" "$text" || { ok=1; echo "missing: $text"; }
done
check "a good run shows its result screen" $ok "$out"

out=$(screen "" $'60\n')
want=$'\n\n Input data file not found.\nHit any key to continue...[status 9]'
[[ $out == "$want" ]]
check "a missing data file" $? "$out"

out=$(screen $'1 2\n0 0\n5 6\n' $'60\n')
has "$out" $'Reading 3 rows of data.\n\n\n A row has all zeros, not allowed.\nHit any key to continue...[status 2]'
check "an all-zero row, after the prompt" $? "$out"

# Batch mode: the same seed and count give the same result as on Linux
# (the Linux program's, when the build folder next to this one has it).
table=$'12 4\n3 6\n0 3\n8 10\n5 2\n'
out=$(screen "$table" "" -n 5000 -s 77 --format json Position)
has "$out" '"seed": 77, "iterations": 5000, "count": ' &&
  has "$out" '[status 0]' && ! has "$out" "Hit any key"
check "batch mode with a seed, as JSON" $? "$out"
linux=$(dirname "$build")/build/mcspectra
if [[ -x $linux ]]; then
  dir=$(mktemp -d)
  printf '%s' "$table" > "$dir/c5ne491g.d8t"
  want=$(cd "$dir" && "$linux" -n 5000 -s 77 --format json Position | sed 's/"seconds": .*//')
  rm -rf "$dir"
  got=$(printf '%s' "$out" | head -n 1 | sed 's/"seconds": .*//')
  [[ $got == "$want" ]]
  check "the same p value as on Linux, bit for bit" $? "$got"$'\n'"$want"
fi

# Two worker threads (MinGW's threads): the same object as one.
one=$(screen "$table" "" -n 20000 -s 91 -j 1 --format json --categories | sed 's/"seconds": [^,}]*//')
two=$(screen "$table" "" -n 20000 -s 91 -j 2 --format json --categories | sed 's/"seconds": [^,}]*//')
[[ $one == "$two" ]] && has "$one" '"count": ' && has "$one" '[status 0]'
check "two workers give one worker's result" $? "$one"$'\n'"$two"

out=$(screen "" "" -n 100)
[[ $out == "[status 9]" ]]
check "a missing data file in batch mode: status 9" $? "$out"

# Variant calls are read with htslib, which this build leaves out: said so.
out=$(screen "" "" -n 10 -f calls.vcf --mutation-types sbs6 --format json)
has "$out" "variant input is not in this build" && has "$out" '[status 64]'
check "variant calls are refused as not in this build" $? "$out"

echo "windows: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
