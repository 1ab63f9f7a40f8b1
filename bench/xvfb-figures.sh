#!/usr/bin/env bash
# Runs the real program on a private Xvfb and prints what it costs, one line per run and, for
# more than one run, a line of medians:
#   fps                frames the program's window showed per second (XDamage)
#   prog_ms xvfb_ms picom_ms total_ms
#                      CPU per frame (utime + stime from /proc) of the program, of Xvfb, of
#                      picom (with --compositor) and of all of them
#   prog_faults xvfb_faults
#                      minor page faults per frame: fresh memory touched in the steady state
#   peak_rss_kb        the program's VmHWM
#   map_ms             program start to its window mapped (the program waits 1 s first)
#   esc_ms             xdotool starting to type Escape to the program's exit, xdotool's own
#                      start-up included
#
# usage: bench/xvfb-figures.sh [--compositor] [--runs N] [--seconds S] [--display N]
#                              WIDTHxHEIGHT BUILD_DIR
# BUILD_DIR is a build configured with -DPRANK_BENCHMARKS=ON (the program and frame-counter).
# Needs xvfb xdotool, and picom for --compositor. Without --display, Xvfb takes a free one.
set -euo pipefail

usage() {
  sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

compositor=0 runs=1 seconds=15 display=""
while [ $# -gt 0 ]; do
  case $1 in
    --compositor) compositor=1 ;;
    --runs) runs=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --display) display=${2#:}; shift ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) break ;;
  esac
  shift
done
[ $# -eq 2 ] || usage
[[ $1 =~ ^([0-9]+)x([0-9]+)$ ]] || usage
size=$1
program=$2/src/meltdown-prank
counter=$2/bench/frame-counter
for file in "$program" "$counter"; do
  [ -x "$file" ] || { echo "xvfb-figures: $file is missing: build with -DPRANK_BENCHMARKS=ON" >&2; exit 2; }
done

source "$(dirname "$0")/process-figures.sh"
scratch=$(mktemp -d)
trap 'stop_all; rm -rf "$scratch"' EXIT

# Waits until FILE has a line matching PATTERN and prints it; fails after 30 s.
line_in() {
  local file=$1 pattern=$2 i
  for ((i = 0; i < 1500; i++)); do
    grep -m1 -E "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.02
  done
  echo "xvfb-figures: gave up waiting for \"$pattern\" in $(basename "$file")" >&2
  return 1
}

one_run() {
  : >"$scratch/displayfd"
  # With a display number Xvfb takes that one or fails; without, the first free one.
  Xvfb ${display:+":$display"} -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
    3>"$scratch/displayfd" 2>"$scratch/xvfb.log" &
  started+=($!)
  export DISPLAY=:$(line_in "$scratch/displayfd" '^[0-9]+$')
  local xvfb=${started[-1]} picom=""
  if [ "$compositor" = 1 ]; then
    : >"$scratch/picom.conf"  # no shadows, no fading: only the opacity is blended
    picom --backend xrender --config "$scratch/picom.conf" 2>"$scratch/picom.log" &
    started+=($!)
    picom=$!
    "$counter" compositor 30
  fi

  "$counter" wait 60 >"$scratch/mapped" &
  started+=($!)
  line_in "$scratch/mapped" '^ready$' >/dev/null
  local start_us
  start_us=$(now_us)
  # On X alone: the program would rather take a Wayland compositor that answers.
  env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XDG_RUNTIME_DIR "$program" </dev/null >"$scratch/program.log" 2>&1 &
  local program_pid=$!
  started+=($!)
  local mapped
  mapped=$(line_in "$scratch/mapped" '^window=')
  [[ $mapped =~ window=(0x[0-9a-f]+)\ mapped=([0-9]+)\.([0-9]+) ]]
  local window=${BASH_REMATCH[1]}
  local map_ms=$(( (${BASH_REMATCH[2]}${BASH_REMATCH[3]} - start_us) / 1000 ))
  sleep 2  # past the start-up, into the steady state

  # The snapshots bracket the counting, not the counter's connecting and setting up.
  "$counter" count "$window" "$seconds" >"$scratch/counted" &
  local counter_pid=$!
  started+=($!)
  line_in "$scratch/counted" '^counting$' >/dev/null
  local pids=("$program_pid" "$xvfb" $picom) before=() after=() p t0 t1
  t0=$(now_us)
  for p in "${pids[@]}"; do before+=("$(cpu_and_faults "$p")"); done
  local counted
  counted=$(line_in "$scratch/counted" '^frames=')
  for p in "${pids[@]}"; do after+=("$(cpu_and_faults "$p")"); done
  t1=$(now_us)
  kill "$counter_pid"
  local peak_rss_kb
  peak_rss_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")

  local esc_start exit_status=0
  esc_start=$(now_us)
  xdotool key Escape
  wait "$program_pid" || exit_status=$?
  local esc_ms=$(( ($(now_us) - esc_start) / 1000 ))
  stop_all

  # Per frame: CPU over the wall time between the snapshots, divided by the frame rate.
  awk -v fps="${counted##*fps=}" -v wall_us=$((t1 - t0)) \
      -v before="${before[*]}" -v after="${after[*]}" -v rss="$peak_rss_kb" \
      -v map_ms="$map_ms" -v esc_ms="$esc_ms" -v status="$exit_status" 'BEGIN {
    nb = split(before, b, " "); split(after, a, " ")
    frames = fps * wall_us / 1e6
    split("prog xvfb picom", name, " ")
    total = 0
    printf "fps=%.2f", fps
    for (i = 1; 2 * i <= nb; i++) {
      ms = (a[2 * i - 1] - b[2 * i - 1]) / frames
      total += ms
      printf " %s_ms=%.3f", name[i], ms
    }
    printf " total_ms=%.3f", total
    for (i = 1; i <= 2; i++) printf " %s_faults=%.1f", name[i], (a[2 * i] - b[2 * i]) / frames
    printf " peak_rss_kb=%d map_ms=%d esc_ms=%d exit_status=%d\n", rss, map_ms, esc_ms, status
  }'
}

echo "# $size compositor=$compositor seconds=$seconds load: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((run = 1; run <= runs; run++)); do
  one_run >"$scratch/line"
  tee -a "$scratch/lines" <"$scratch/line"
done
if [ "$runs" -gt 1 ]; then
  print_medians <"$scratch/lines"
fi
