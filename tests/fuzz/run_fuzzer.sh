#!/usr/bin/env bash
# Runs one fuzz target for SECONDS on a copy of its seed corpus, so that the tree is not
# written, and prints one line: the target, its executions, its coverage (libFuzzer's cov and
# ft at the end) and its crashes. A crash's input is kept in CRASH_DIR; the run then fails.
# usage: run_fuzzer.sh TARGET SEED_DIR SECONDS CRASH_DIR [LIBFUZZER_OPTIONS...]
set -euo pipefail
[ $# -ge 4 ] || { sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
target=$1 seeds=$2 seconds=$3 crashes=$4
shift 4
name=$(basename "$target")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$crashes"
cp -r "$seeds"/. "$work/corpus/"
# Leaks inside the system's libraries that are theirs alone (see the file).
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
status=0
"$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/$name-" \
  "$@" "$work/corpus" >"$work/log" 2>&1 || status=$?
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$work/log" | tail -n 1 || true)
echo "$name: ${executions:-0} executions, ${coverage:-no coverage}, crashes: $([ $status -eq 0 ] && echo 0 || echo 1)"
if [ $status -ne 0 ]; then
  tail -n 40 "$work/log" >&2
  exit 1
fi
