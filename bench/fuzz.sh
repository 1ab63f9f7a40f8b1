#!/usr/bin/env bash
# Builds the fuzz preset and runs each of its fuzz targets for SECONDS (60 unless told), two at
# a time, each on a copy of its seed corpus in tests/fuzz/corpus/, and prints for each one
# line: its executions, its coverage (libFuzzer's cov and ft at the end) and its crashes. A
# crash's input is kept in build/fuzz/tests/fuzz/crashes/; the script then fails.
# usage: bench/fuzz.sh [SECONDS]     (PRANK_FUZZ_JOBS=1 runs them one by one)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[[ $seconds =~ ^[0-9]+$ ]] || { sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
build=build/fuzz/tests/fuzz
for target in "$build"/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] && echo "$target"
done | xargs -P "${PRANK_FUZZ_JOBS:-2}" -I{} sh -c \
  'target=$1; name=${target##*/fuzz_}; exec tests/fuzz/run_fuzzer.sh "$target" \
     "tests/fuzz/corpus/$name" "$2" "$3/crashes"' sh {} "$seconds" "$build"
