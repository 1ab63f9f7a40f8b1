#!/usr/bin/env bash
# Runs the real program on a private headless GNOME Shell 43 or KWin 5.27, each with its
# desktop portal, and prints what it costs, one line per run and, for more than one run, a
# line of medians:
#   fps                 frames the program committed per second (the frame callbacks it
#                       asked for, counted in a second run of the program with WAYLAND_DEBUG)
#   prog_ms shell_ms    CPU per frame (utime + stime from /proc) of the program and of the
#                       compositor (gnome-shell or kwin_wayland)
#   peak_rss_kb budget_kb
#                       the program's VmHWM, and three screens of 4-byte pixels + 16 MB
#
# usage: bench/desktops-figures.sh [--runs N] [--seconds S] gnome|kde WIDTHxHEIGHT BUILD_DIR
# BUILD_DIR is a Linux build with its tests (the program and tests/desktops/fake_key, which
# types Escape on KWin). Both compositors render in software here. Needs what the desktops
# tests need (scripts/install-deps.sh test). Everything runs in a fresh runtime directory
# with its own buses and HOME, and ends by its process id.
set -euo pipefail
shopt -s inherit_errexit  # one_run runs in a command substitution

usage() {
  sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

runs=1 seconds=10
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    -h|--help|-*) usage ;;
    *) break ;;
  esac
  shift
done
[ $# -eq 3 ] || usage
desktop=$1
[[ $desktop == gnome || $desktop == kde ]] || usage
[[ $2 =~ ^([0-9]+)x([0-9]+)$ ]] || usage
width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
program=$3/src/meltdown-prank
fake_key=$3/tests/desktops/fake_key
clients=$(cd "$(dirname "$0")/../tests/desktops/clients" && pwd)
for file in "$program" "$fake_key"; do
  [ -x "$file" ] ||
    { echo "desktops-figures: $file is missing: build the Linux preset first" >&2; exit 2; }
done

source "$(dirname "$0")/process-figures.sh"
runtime=""
# What the buses started on demand is no child of ours: it is found by the runtime directory
# in its environment.
end_run() {
  stop_all
  if [ -n "$runtime" ]; then
    local pid
    for pid in $(grep -lsz "^XDG_RUNTIME_DIR=$runtime\$" /proc/[0-9]*/environ | cut -d/ -f3); do
      kill "$pid" 2>/dev/null || true
    done
    sleep 1
    rm -rf "$runtime"
  fi
  runtime=""
}
trap end_run EXIT

wait_for() {  # SECONDS COMMAND...: polls until COMMAND succeeds
  local limit=$(($1 * 10)) i
  shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  echo "desktops-figures: gave up waiting for: $*" >&2
  return 1
}

bus_call() { gdbus call --session "$@"; }
has_name() {
  bus_call -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

start_part() {  # LOG COMMAND...: a long-lived part of the desktop
  local log=$1
  shift
  "$@" >"$runtime/$log" 2>&1 &
  started+=($!)
}

start_desktop() {
  runtime=$(mktemp -d)
  mkdir -p "$runtime/home/Pictures"  # the KDE portal saves its pictures there
  unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
  export XDG_RUNTIME_DIR=$runtime HOME=$runtime/home XDG_SESSION_TYPE=wayland
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/session-bus
  start_part session-bus.log dbus-daemon --session --nofork --nopidfile \
    --address="$DBUS_SESSION_BUS_ADDRESS"
  wait_for 30 test -S "$runtime/session-bus"
  if [ "$desktop" = gnome ]; then
    export XDG_CURRENT_DESKTOP=GNOME DBUS_SYSTEM_BUS_ADDRESS=unix:path=$runtime/system-bus
    start_part system-bus.log dbus-daemon --session --nofork --nopidfile \
      --address="$DBUS_SYSTEM_BUS_ADDRESS"
    wait_for 30 test -S "$runtime/system-bus"
    start_part shell.log gnome-shell --headless --wayland --no-x11 --unsafe-mode \
      --virtual-monitor "${width}x${height}"
    shell_pid=$!
    wait_for 90 test -S "$runtime/wayland-0"
    wait_for 90 has_name org.gnome.Mutter.RemoteDesktop
    export WAYLAND_DISPLAY=wayland-0
    start_part portal-gnome.log /usr/libexec/xdg-desktop-portal-gnome -r
    wait_for 90 has_name org.freedesktop.impl.portal.desktop.gnome
  else
    export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
    unset DBUS_SYSTEM_BUS_ADDRESS
    # The installed binary carries a file capability that a sandbox may refuse.
    cp /usr/bin/kwin_wayland "$runtime/kwin_wayland"
    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
      start_part kwin.log "$runtime/kwin_wayland" --virtual --width "$width" \
      --height "$height" --socket wayland-kde --no-lockscreen
    shell_pid=$!
    wait_for 90 test -S "$runtime/wayland-kde"
    wait_for 90 has_name org.kde.KWin
    export WAYLAND_DISPLAY=wayland-kde
    QT_QPA_PLATFORM=wayland start_part portal-kde.log \
      /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
    wait_for 90 has_name org.freedesktop.impl.portal.desktop.kde
  fi
  start_part portal.log /usr/libexec/xdg-desktop-portal -r
  wait_for 90 has_name org.freedesktop.portal.Desktop
  if [ "$desktop" = gnome ]; then
    bus_call -d org.gnome.Shell -o /org/gnome/Shell -m org.gnome.Shell.Eval \
      'Main.overview.hide(); Main.messageTray.getSources().forEach(s => s.destroy())' >/dev/null
    # As if the person had allowed screenshots once.
    bus_call -d org.freedesktop.impl.portal.PermissionStore \
      -o /org/freedesktop/impl/portal/PermissionStore \
      -m org.freedesktop.impl.portal.PermissionStore.SetPermission \
      screenshot true screenshot '' "['yes']" >/dev/null
  fi
}

# GNOME: a keyboard on the seat for one run of the program. Mutter lost the second Escape
# typed through one remote desktop session (a third arrived), so each run has its own.
connect_keyboard() {
  "$clients/remote_keyboard.py" >"$runtime/keyboard.log" 2>&1 &
  keyboard_pid=$!
  started+=("$keyboard_pid")
  wait_for 60 grep -q ready "$runtime/keyboard.log" ||
    { echo "desktops-figures: no keyboard: $(tail -1 "$runtime/keyboard.log")" >&2; exit 1; }
}

# Starts the program and waits until it is past its pause, its capture and its first frames.
start_program() {
  if [ "$desktop" = gnome ]; then connect_keyboard; fi
  "$@" </dev/null >"$runtime/program.out" 2>"$runtime/program.err" &
  started+=($!)
  program_pid=$!
  sleep 5
  kill -0 "$program_pid" 2>/dev/null ||
    { echo "desktops-figures: the program ended: $(tail -1 "$runtime/program.err")" >&2; exit 1; }
}

end_program() {
  local status=0
  if [ "$desktop" = gnome ]; then kill -USR1 "$keyboard_pid"; else "$fake_key" 1; fi
  wait "$program_pid" || status=$?
  if [ "$desktop" = gnome ]; then
    kill "$keyboard_pid"
    wait "$keyboard_pid" || true
  fi
  [ "$status" -eq 0 ] || {
    echo "desktops-figures: the program ended with $status: $(tail -1 "$runtime/program.err")" >&2
    exit 1
  }
}

one_run() {
  trap end_run EXIT  # a subshell: what it started is its own to end
  start_desktop

  # Costs, undisturbed.
  start_program "$program"
  local before_prog before_shell after_prog after_shell t0 t1
  t0=$(now_us)
  before_prog=$(cpu_and_faults "$program_pid")
  before_shell=$(cpu_and_faults "$shell_pid")
  sleep "$seconds"
  after_prog=$(cpu_and_faults "$program_pid")
  after_shell=$(cpu_and_faults "$shell_pid")
  t1=$(now_us)
  local peak_rss_kb
  peak_rss_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")
  end_program

  local fps
  wayland_fps
  end_run

  awk -v fps="$fps" -v wall_us=$((t1 - t0)) \
      -v bp="$before_prog" -v ap="$after_prog" -v bs="$before_shell" -v as="$after_shell" \
      -v rss="$peak_rss_kb" -v budget=$(( (3 * width * height * 4 + 16 * 1048576) / 1024 )) 'BEGIN {
    split(bp, b, " "); split(ap, a, " "); split(bs, sb, " "); split(as, sa, " ")
    frames = fps * wall_us / 1e6
    printf "fps=%.1f prog_ms=%.2f shell_ms=%.2f peak_rss_kb=%d budget_kb=%d\n", fps,
      (a[1] - b[1]) / frames, (sa[1] - sb[1]) / frames, rss, budget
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
