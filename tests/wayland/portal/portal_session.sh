#!/usr/bin/env bash
# The portal capture against the real xdg-desktop-portal, with its wlr and gtk backends and
# PipeWire, in a private D-Bus session under a headless sway: two outputs side by side,
# 640x480 and 400x300, on a #336699 desktop.
# Usage: portal_session.sh PORTAL_PROBE SCENARIO
#   capture        the picture is the whole desktop, and the portal's file is gone afterwards
#   oversized      a picture larger than the outputs' span is refused, and its file is gone all
#                  the same
#   backend-fails  the portal's backend cannot take the picture (its grim fails)
#   refusal        a backend on the bus whose portal asks before a screenshot, and "no" stored
#                  for programs outside a sandbox: the desktop's refusal, and the portal is
#                  not called
#   not-asked      the same with nothing stored for them: the question is not put, the portal
#                  is not called, and the line gives the command that allows screenshots
#   no-question    "no" stored, but the backend's portal asks nothing: the portal is called,
#                  and its failing backend gives a failure, not a refusal
#   portal-stalls  the portal never answers (its grim hangs): the capture gives up
#   stalls-and-silent-backends  the same, with backends on the bus that never answer the
#                  questions asked after it: the capture still ends within the bound
#   bus-lost       the session bus goes away while the portal is at work
#   bus-lost-in-call  the session bus goes away before the portal has answered the call
#   no-screenshot  a portal that has no backend, so no Screenshot interface
#   no-portal      a session bus on which no portal can start
#   no-bus         no session bus at all
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The command must fail with a message that holds $1.
expect_failure() {
  local expected=$1 message
  shift
  if message=$("$@" 2>&1 >/dev/null); then fail "the capture succeeded; expected: $expected"; fi
  [[ $message == *"$expected"* ]] || fail "expected \"$expected\", got: $message"
  echo "as expected: $message"
}

# The portal's backend writes its pictures into the shared temporary folder, which in this
# session is a folder of its own. A call of the portal alone must leave its picture there,
# which proves that the folder is where pictures go; the file is then removed again, and what
# the folder holds is noted, for the capture to leave it so.
expect_picture_file_of() {
  local path
  path=$("$@") || fail "the portal took no picture"
  [ -f "$path" ] || fail "the portal's picture is not at $path"
  [ "$(dirname "$path")" = /tmp ] || fail "the portal's picture is not in /tmp but at $path"
  rm -f "$path"
  ls -A /tmp >"$XDG_RUNTIME_DIR/tmp-before"
}

expect_no_picture_file() {
  local left
  left=$(ls -A /tmp | comm -13 "$XDG_RUNTIME_DIR/tmp-before" -)
  [ -z "$left" ] || fail "$1 in /tmp: $left"
  echo "nothing is left in the portal's folder"
}

# A capture during which the session bus is killed, once the file $1 has been written.
capture_losing_the_bus() {
  "$probe" capture $spanned &
  local capture_pid=$! bus_pid
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
  bus_pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
    string:org.freedesktop.DBus | awk '{print $2}')
  kill "$bus_pid"
  wait "$capture_pid"
}

# Inside the private session: PipeWire first, since the wlr backend exits without it.
if [ "$1" = in-session ]; then
  exec 2>&3 3>&-  # the services' chatter stays in the session's log, ours does not
  probe=$2 scenario=$3
  spanned=1040x480
  pipewire >"$XDG_RUNTIME_DIR/pipewire.log" 2>&1 &
  pipewire_pid=$!
  trap 'kill $pipewire_pid 2>/dev/null; wait' EXIT
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.05; done
  [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] ||
    fail "PipeWire did not start: $(tail -3 "$XDG_RUNTIME_DIR/pipewire.log")"
  case $scenario in
    capture)
      expect_picture_file_of "$probe" locate
      seen=$("$probe" capture $spanned 0,0 639,479 640,0 1039,299 1039,479)
      echo "picture: $seen"
      [ "$seen" = "1040x480 #336699 #336699 #336699 #336699 #000000" ] || fail "not the desktop"
      expect_no_picture_file "the picture was left behind" ;;
    oversized)
      expect_picture_file_of "$probe" locate
      expect_failure "the picture is 1040x480 pixels, and the outputs span 520x480" \
        "$probe" capture 520x480
      expect_no_picture_file "the refused picture was left behind" ;;
    backend-fails)
      expect_failure "the desktop portal could not take the screenshot" \
        "$probe" capture $spanned ;;
    refusal | not-asked | no-question)
      version=2
      [ "$scenario" != no-question ] || version=1
      "$(dirname "$0")/screenshot_backend.py" $version >"$XDG_RUNTIME_DIR/backend.out" &
      backend_pid=$!
      trap 'kill $pipewire_pid $backend_pid 2>/dev/null; wait' EXIT
      for _ in $(seq 100); do [ -s "$XDG_RUNTIME_DIR/backend.out" ] && break; sleep 0.05; done
      store=org.freedesktop.impl.portal.PermissionStore
      entries=("org.example.Other ['yes']")
      [ "$scenario" = not-asked ] || entries+=("'' ['no']")
      for entry in "${entries[@]}"; do
        gdbus call --session --dest $store --object-path /${store//.//} \
          --method $store.SetPermission screenshot true screenshot ${entry% *} "${entry#* }" \
          >/dev/null
      done
      allow="run: gdbus call --session --dest $store --object-path /${store//.//} \
--method $store.SetPermission screenshot true screenshot '' \"['yes']\""
      case $scenario in
        refusal)
          expect_failure "the desktop refused screenshots (it keeps the answer to its question \
\"Allow Applications to Take Screenshots?\"; to allow them, $allow)" "$probe" capture $spanned ;;
        not-asked)
          expect_failure "the desktop would first ask \"Allow Applications to Take Screenshots?\", \
which this program does not put, since an answer given after it has ended would leave a picture \
of the screen on disk; to allow screenshots beforehand, $allow" "$probe" capture $spanned ;;
        no-question)
          expect_failure "the desktop portal could not take the screenshot" \
            "$probe" capture $spanned ;;
      esac
      # The backend that takes the picture runs grim for each request that reaches it.
      if [ "$scenario" = no-question ]; then
        [ -s "$GRIM_RAN" ] || fail "the portal was not called"
      else
        [ ! -e "$GRIM_RAN" ] || fail "the portal was called"
      fi ;;
    portal-stalls)
      expect_failure "the desktop portal did not answer within 30 s" \
        "$probe" capture $spanned ;;
    stalls-and-silent-backends)
      "$(dirname "$0")/silent_backends.py" 3 >"$XDG_RUNTIME_DIR/backends.out" &
      backends_pid=$!
      trap 'kill $pipewire_pid $backends_pid 2>/dev/null; wait' EXIT
      for _ in $(seq 100); do [ -s "$XDG_RUNTIME_DIR/backends.out" ] && break; sleep 0.05; done
      started=$(date +%s%N)
      expect_failure "the desktop portal did not answer within 30 s" \
        "$probe" capture $spanned
      took=$((($(date +%s%N) - started) / 1000000))
      # The bound, and what a busy machine may add.
      [ $took -le 32000 ] || fail "the capture took $took ms" ;;
    bus-lost)
      expect_failure "lost the session bus while waiting for the desktop portal" \
        capture_losing_the_bus "$GRIM_PID_FILE" ;;
    bus-lost-in-call)
      "$(dirname "$0")/silent_portal.py" "$XDG_RUNTIME_DIR/called" >"$XDG_RUNTIME_DIR/portal.out" &
      portal_pid=$!
      trap 'kill $pipewire_pid $portal_pid 2>/dev/null; wait' EXIT
      for _ in $(seq 100); do [ -s "$XDG_RUNTIME_DIR/portal.out" ] && break; sleep 0.05; done
      expect_failure "lost the session bus while waiting for the desktop portal" \
        capture_losing_the_bus "$XDG_RUNTIME_DIR/called" ;;
    no-screenshot)
      expect_failure "the desktop portal offers no Screenshot interface" \
        "$probe" capture $spanned ;;
    no-portal)
      expect_failure "no desktop portal on the session bus" "$probe" capture $spanned ;;
  esac
  exit 0
fi

probe=$1 scenario=$2
# Not in /tmp, which the session gets a folder of its own for (below).
work=$(mktemp -d /var/tmp/portal-session.XXXXXX)
chmod 711 "$work"  # sway's user must reach its own directory inside
pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A hanging grim outlives the portal that started it.
  [ ! -s "$work/grim.pid" ] || kill "$(cat "$work/grim.pid")" 2>/dev/null || true
  wait
  if [ $status -ne 0 ]; then
    for log in "$work"/*.log; do echo "--- ${log##*/}"; tail -15 "$log"; done >&2
  fi
  # The document portal's mount in the session's runtime directory goes away a moment after
  # the session ends.
  for _ in $(seq 50); do rm -rf "$work" 2>/dev/null && break; sleep 0.1; done
  [ ! -e "$work" ] || echo "could not remove $work" >&2
}
trap cleanup EXIT

start_sway() {
  local runtime=$work/sway as_user=() point
  mkdir -m 700 "$runtime"
  printf '%s\n' 'output HEADLESS-1 mode 640x480 position 0 0' \
    'output * bg #336699 solid_color' >"$runtime/config"
  # sway refuses to run as root.
  if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$runtime"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "${as_user[@]}" sway -c "$runtime/config" \
    >"$work/sway.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do compgen -G "$runtime/sway-ipc.*.sock" >/dev/null && break; sleep 0.1; done
  export SWAYSOCK WAYLAND_DISPLAY=$runtime/wayland-1
  SWAYSOCK=$(compgen -G "$runtime/sway-ipc.*.sock") || fail "sway did not start"
  swaymsg -q create_output
  swaymsg -q output HEADLESS-2 mode 400x300 position 640 0
  # The portal must see the finished desktop: wait until both outputs show the background.
  for point in 10,10 700,10; do
    for _ in $(seq 100); do
      [ "$(grim -g "$point 1x1" -t ppm - 2>/dev/null | tail -c 3 | od -An -tx1 | tr -d ' ')" \
        = 336699 ] && break
      sleep 0.1
    done
  done
}

# The portal's backend finds this grim first.
replace_grim() {
  mkdir "$work/bin"
  printf '#!/bin/sh\n%s\n' "$1" >"$work/bin/grim"
  chmod +x "$work/bin/grim"
  session_environment[0]=PATH="$work/bin:$PATH"
}

# The backends of a sway session, and no other that happens to be installed: the portal would
# wait for one that cannot come up here (GNOME's) before it answers.
use_backends() {
  mkdir "$work/portals"
  for backend in "$@"; do cp "/usr/share/xdg-desktop-portal/portals/$backend.portal" "$work/portals"; done
  session_environment+=(XDG_DESKTOP_PORTAL_DIR="$work/portals")
}

session_options=()
session_environment=(PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work/session"
  XDG_CURRENT_DESKTOP=sway GRIM_PID_FILE="$work/grim.pid" GRIM_RAN="$work/grim.ran")
mkdir -m 700 "$work/session"
mkdir -m 1777 "$work/tmp"
case $scenario in
  capture | oversized)
    start_sway
    use_backends wlr gtk ;;
  backend-fails | refusal | not-asked | no-question)
    start_sway
    use_backends wlr gtk
    replace_grim "echo ran >>\"$work/grim.ran\"; exit 1" ;;
  portal-stalls | stalls-and-silent-backends | bus-lost)
    start_sway
    use_backends wlr gtk
    replace_grim "echo \$\$ >\"$work/grim.pid\"; exec sleep 120" ;;
  no-screenshot) use_backends ;;
  no-portal | bus-lost-in-call)
    # A bus that knows of no services to start.
    cat >"$work/bare-bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/session</listen>
  <policy context="default">
    <allow send_destination="*"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
CONF
    session_options=(--config-file="$work/bare-bus.conf") ;;
  no-bus)
    expect_failure "cannot capture the screen: no D-Bus session bus (No such file" \
      env DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$probe" capture 1x1
    expect_failure "no D-Bus session bus (neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR" \
      env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR "$probe" capture 1x1
    exit 0 ;;
  *) fail "unknown scenario $scenario" ;;
esac
[ -z "${WAYLAND_DISPLAY:-}" ] || session_environment+=(WAYLAND_DISPLAY="$WAYLAND_DISPLAY")
# The session sees $work/tmp as /tmp, in a mount namespace of its own: the wlr backend's
# picture always has the same name there, which two sessions at once would share. What it runs
# is copied out first, as a build or a checkout in /tmp is hidden there.
mkdir "$work/run"
cp "$0" "$(dirname "$0")"/*.py "$probe" "$work/run"
env -i "${session_environment[@]}" "$(dirname "$0")/../../support/in_private_mounts.sh" \
  sh -c 'mount --bind "$0" /tmp && exec "$@"' "$work/tmp" timeout 90 dbus-run-session \
  "${session_options[@]}" -- "$work/run/${0##*/}" in-session "$work/run/${probe##*/}" \
  "$scenario" 3>&2 2>"$work/session.log"
