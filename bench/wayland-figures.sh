#!/usr/bin/env bash
# Runs the real program on a private headless sway with one output and prints what it costs,
# one line per run and, for more than one run, a line of medians:
#   fps                frames the program committed per second (the frame callbacks it asked
#                      for, counted in a second run of the program with WAYLAND_DEBUG)
#   prog_ms sway_ms    CPU per frame (utime + stime from /proc) of the program and of sway
#   memcpy_ms ratio    with --memcpy-floor: the floor's median time for one memcpy of a frame
#                      from and to main memory ("cold"), measured right after the run, and the
#                      program's CPU per frame over it
#   prog_faults        the program's minor page faults per frame in the steady state
#   peak_rss_kb budget_kb
#                      the program's VmHWM, and three screens of 4-byte pixels + 16 MB
#
# usage: bench/wayland-figures.sh [--runs N] [--seconds S] [--memcpy-floor BINARY]
#                                 WIDTHxHEIGHT BUILD_DIR
# BUILD_DIR is a Linux build with its tests (the program and tests/wayland/seat_helper, which
# gives the seat the keyboard without which the program would not stay). Needs sway swaybg
# wtype; as root, sway runs as nobody.
set -euo pipefail

usage() {
  sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

runs=1 seconds=10 floor=""
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --memcpy-floor) floor=$2; shift ;;
    -h|--help|-*) usage ;;
    *) break ;;
  esac
  shift
done
[ $# -eq 2 ] || usage
[[ $1 =~ ^([0-9]+)x([0-9]+)$ ]] || usage
size=$1 width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
program=$2/src/meltdown-prank
helper=$2/tests/wayland/seat_helper
for file in "$program" "$helper"; do
  [ -x "$file" ] || { echo "wayland-figures: $file is missing: build the Linux preset first" >&2; exit 2; }
done

source "$(dirname "$0")/process-figures.sh"
runtime=""
end_run() {
  stop_all
  [ -z "$runtime" ] || rm -rf "$runtime"
  runtime=""
}
trap end_run EXIT

wait_for() {  # SECONDS COMMAND...: polls until COMMAND succeeds
  local limit=$(($1 * 50)) i
  shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.02; done
  echo "wayland-figures: gave up waiting for: $*" >&2
  return 1
}

start_sway() {
  runtime=$(mktemp -d)
  printf 'output HEADLESS-1 mode %s position 0 0 bg #336699 solid_color\n' "$size" >"$runtime/config"
  local drop=()
  if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$runtime"
    drop=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "${drop[@]}" sway -c "$runtime/config" \
    >"$runtime/sway.log" 2>&1 &
  started+=($!)
  sway_pid=$!
  wait_for 15 test -S "$runtime/wayland-1"
  export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-1
  unset DISPLAY
  "$helper" "$width" "$height" $((width - 1)) $((height - 1)) >"$runtime/helper.out" 2>&1 &
  started+=($!)
  wait_for 10 grep -q ready "$runtime/helper.out"
}

# Starts the program and waits until it is past its pause and its first frames.
start_program() {
  "$@" </dev/null >"$runtime/program.out" 2>"$runtime/program.err" &
  started+=($!)
  program_pid=$!
  sleep 3.5
}

end_program() {
  local status=0
  wtype -s 300 -k Escape
  wait "$program_pid" || status=$?
  [ "$status" -eq 0 ] || { echo "wayland-figures: the program ended with $status: $(cat "$runtime/program.err")" >&2; exit 1; }
}

one_run() {
  start_sway

  # Costs, undisturbed.
  start_program "$program"
  local before_prog before_sway after_prog after_sway t0 t1
  t0=$(now_us)
  before_prog=$(cpu_and_faults "$program_pid")
  before_sway=$(cpu_and_faults "$sway_pid")
  sleep "$seconds"
  after_prog=$(cpu_and_faults "$program_pid")
  after_sway=$(cpu_and_faults "$sway_pid")
  t1=$(now_us)
  local peak_rss_kb
  peak_rss_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")
  end_program

  local fps
  wayland_fps
  end_run

  local memcpy_ms=""
  if [ -n "$floor" ]; then
    memcpy_ms=$("$floor" 21 | awk -v frame="$size" '$1 == "frame=" frame {
      for (i = 1; i <= NF; i++) if ($i ~ /^cold_ms_median=/) { sub(/.*=/, "", $i); print $i } }')
  fi

  awk -v fps="$fps" -v wall_us=$((t1 - t0)) \
      -v bp="$before_prog" -v ap="$after_prog" -v bs="$before_sway" -v as="$after_sway" \
      -v rss="$peak_rss_kb" -v budget=$(( (3 * width * height * 4 + 16 * 1048576) / 1024 )) \
      -v memcpy_ms="$memcpy_ms" 'BEGIN {
    split(bp, b, " "); split(ap, a, " "); split(bs, sb, " "); split(as, sa, " ")
    frames = fps * wall_us / 1e6
    prog = (a[1] - b[1]) / frames
    printf "fps=%.1f prog_ms=%.2f sway_ms=%.2f", fps, prog, (sa[1] - sb[1]) / frames
    if (memcpy_ms != "") printf " memcpy_ms=%.2f ratio=%.2f", memcpy_ms, prog / memcpy_ms
    printf " prog_faults=%.2f peak_rss_kb=%d budget_kb=%d\n", (a[2] - b[2]) / frames, rss, budget
  }'
}

results=()
for ((run = 1; run <= runs; run++)); do
  line=$(one_run)
  echo "$line"
  results+=("$line")
done
if [ "$runs" -gt 1 ]; then
  printf '%s\n' "${results[@]}" | print_medians
fi
