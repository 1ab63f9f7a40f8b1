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
