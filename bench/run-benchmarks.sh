#!/usr/bin/env bash
# Runs the benchmarks of BUILD_DIR (configured with -DPRANK_BENCHMARKS=ON): the tick and the
# software drawing without a display, then one frame through Xlib on each screen of a private
# Xvfb, at 1920x1080 and 3840x2160. Further arguments go to every run, e.g.
# --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#
# usage: bench/run-benchmarks.sh [--display N] BUILD_DIR [BENCHMARK_ARGS...]
# Without --display, Xvfb takes a free display. Needs xvfb.
set -euo pipefail

display=""
if [ "${1:-}" = --display ]; then
  display=${2#:}
  shift 2
fi
[ $# -ge 1 ] || { sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
benchmarks=$1/bench/prank_benchmarks
shift
[ -x "$benchmarks" ] || { echo "run-benchmarks: $benchmarks is missing: build with -DPRANK_BENCHMARKS=ON" >&2; exit 2; }

env -u DISPLAY "$benchmarks" --benchmark_filter='^(tick|draw_canvas|composed_frame|frame_copy)/' "$@"

scratch=$(mktemp -d)
Xvfb ${display:+":$display"} -displayfd 3 -screen 0 1920x1080x24 -screen 1 3840x2160x24 \
  -nolisten tcp -noreset 3>"$scratch/displayfd" 2>"$scratch/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 500); do
  grep -qE '^[0-9]+$' "$scratch/displayfd" && break
  kill -0 $xvfb 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.02
done
number=$(cat "$scratch/displayfd")
for screen in 0 1; do
  DISPLAY=:$number.$screen "$benchmarks" --benchmark_filter='^x11_present/' "$@"
done
