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
