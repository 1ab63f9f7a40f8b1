# Sourced by the bench scripts that run the real program: the processes they start, and what
# /proc says of a process.

started=()  # the pids to end, last started first
stop_all() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null || true
    wait "${started[i]}" 2>/dev/null || true
  done
  started=()
}

# "CPU_MS MINOR_FAULTS" of one process. The name in field 2 may hold spaces, so the fields
# are counted from the ") " that ends it: utime and stime are then $12 and $13, minflt $8.
cpu_and_faults() {
  awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) * 1000 / tick, $8 }' \
    "/proc/$1/stat"
}

now_us() { echo "${EPOCHREALTIME/./}"; }


# Sets `fps`, the frames per second of the Wayland program: the frame callbacks it asked for,
# one with each frame's commit of an output's surface, over `$seconds`, in a run of its own with
# WAYLAND_DEBUG=client, so that the debug output weighs on no CPU figure. Uses the calling
# script's start_program and end_program, which put the program's standard error in
# "$runtime/program.err".
wayland_fps() {
  local c0 c1 f0 f1
  start_program env WAYLAND_DEBUG=client "$program"
  f0=$(now_us)
  c0=$(wayland_frames)
  sleep "$seconds"
  c1=$(wayland_frames)
  f1=$(now_us)
  end_program
  fps=$(awk -v frames=$((c1 - c0)) -v us=$((f1 - f0)) 'BEGIN { print frames * 1e6 / us }')
}
wayland_frames() { grep -c 'wl_surface@[0-9]*\.frame(' "$runtime/program.err" || true; }
# Reads lines of key=value figures, one line a run, and prints one line of each figure's median.
print_medians() {
  awk '{
    for (i = 1; i <= NF; i++) { split($i, kv, "="); keys[i] = kv[1]; values[i, NR] = kv[2] }
    fields = NF
  } END {
    printf "median"
    for (i = 1; i <= fields; i++) {
      for (r = 1; r <= NR; r++) sorted[r] = values[i, r] + 0
      for (r = 2; r <= NR; r++)
        for (j = r; j > 1 && sorted[j - 1] > sorted[j]; j--) {
          t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
        }
      median = (NR % 2) ? sorted[(NR + 1) / 2] : (sorted[NR / 2] + sorted[NR / 2 + 1]) / 2
      printf " %s=%s", keys[i], median
    }
    printf "\n"
  }'
}
