#!/usr/bin/env bash
# A root of another Debian release in which the Linux program and tests built here run on that
# release's desktops (and, where it has Wine, the Windows exe under it).
#
#   debian_root.sh default-root STAGE  prints where this checkout keeps the root of a stage:
#                                      outside the checkout, which a run mounts inside the root
#   debian_root.sh make SUITE ROOT     makes ROOT for SUITE (trixie, testing, unstable) with
#                                      mmdebstrap and the packages that install-deps.sh lists
#                                      for it, or keeps the one an earlier run made, adding what
#                                      the list gained; a second make of the same ROOT waits for
#                                      the first. A package the archive cannot install today
#                                      fails it with one line naming it
#   debian_root.sh run ROOT COMMAND... runs COMMAND in ROOT, from the checkout's directory,
#                                      which is seen there at the same path as here, and so is
#                                      the build folder that PRANK_BUILD_DIR names
#   debian_root.sh gtest ROOT PROGRAM ARGUMENTS...
#                                      runs a GoogleTest program in ROOT, and fails unless it
#                                      ran at least one test
#
# Each run has its mounts (proc, sys, dev, the checkout) in a mount namespace of its own, so
# they go with it, however it ends, and two runs can share the root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)

fail() {
  echo "debian root: $*" >&2
  exit 1
}

# The mirror that apt already uses, whichever way its sources are written.
mirror() {
  local uri
  uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$uri" ] || uri=$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$uri" ] || fail "cannot make the root: apt names no Debian mirror"
  echo "$uri"
}

# testing's and unstable's Release files run out between their updates, and the archive these
# machines reach may serve one that has: their date is not checked there.
apt_options() {
  [ "$1" = trixie ] || echo 'Acquire::Check-Valid-Until "false"'
}

# The packages of the list that apt, as its log says, could not install: absent from the
# archive, or with a dependency that cannot be met (testing and unstable move under their users,
# and a package leaves them for days at times).
uninstallable() {
  sed -n -e "s/^E: Unable to locate package \(.*\)$/\1/p" \
    -e "s/^E: Package '\(.*\)' has no installation candidate$/\1/p" \
    -e 's/^ *\([^ ]*\) : \(Pre\)\?Depends: .* but it is not \(installable\|going to be installed\)$/\1/p' \
    "$1" | sort -u | tr '\n' ' ' | sed 's/ $//'
}

# Fails with one line when the log shows packages that the archive cannot install today.
fail_if_uninstallable() {
  local suite=$1 log=$2 packages
  packages=$(uninstallable "$log")
  [ -z "$packages" ] ||
    fail "cannot make the root: $suite cannot install $packages today (apt's words in $log)"
}

make_root() {
  local suite=$1 root=$2 packages stamp
  packages=$("$checkout/scripts/install-deps.sh" --list "$suite")
  stamp=$root/.made-for
  mkdir -p "$(dirname "$root")"
  # The test command starts making the root before the builds; the stage's own make then
  # waits for it here, and finds it made.
  exec 9>"$root.lock"
  flock 9
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$packages" ]; then
    echo "debian root: reusing $root"
    return
  fi
  [ "$(id -u)" -eq 0 ] || fail "cannot make the root: mmdebstrap and chroot need root"
  if [ -f "$stamp" ] && [ "$(head -n 1 "$root/.suite" 2>/dev/null)" = "$suite" ]; then
    # The same release with packages added: installing them is minutes quicker than a new root.
    echo "debian root: adding packages to $root"
    local get="apt-get -qq"
    [ -z "$(apt_options "$suite")" ] || get+=" -o Acquire::Check-Valid-Until=false"
    if (run_in_root "$root" bash -c "$get update && DEBIAN_FRONTEND=noninteractive \
        $get install -y --no-install-recommends $packages") >"$root.log" 2>&1; then
      echo "$packages" >"$stamp"
      return
    fi
    fail_if_uninstallable "$suite" "$root.log"
    tail -n 20 "$root.log" >&2
    echo "debian root: adding failed; making the root anew" >&2
  fi
  command -v mmdebstrap >/dev/null || fail "cannot make the root: mmdebstrap is not installed"
  rm -rf --one-file-system "$root"
  local log=$root.log options=()
  [ -z "$(apt_options "$suite")" ] || options=(--aptopt="$(apt_options "$suite")")
  if ! mmdebstrap --variant=apt "${options[@]}" --include="${packages// /,}" "$suite" "$root" \
    "deb $(mirror) $suite main" >"$log" 2>&1; then
    fail_if_uninstallable "$suite" "$log"
    tail -n 20 "$log" >&2
    fail "cannot make the root: mmdebstrap failed (the $suite archive unreachable?)"
  fi
  # As a booted system's first start would: dbus and dconf want the machine's id, which
  # mmdebstrap leaves empty.
  [ -s "$root/etc/machine-id" ] || tr -d - </proc/sys/kernel/random/uuid >"$root/etc/machine-id"
  echo "$suite" >"$root/.suite"
  echo "$packages" >"$stamp"
}

# In a mount namespace of our own: what is mounted here is gone when the command ends.
run_in_root() {
  local root=$1
  shift
  [ -f "$root/.made-for" ] || fail "no root at $root: make it first"
  # Root's, as a booted system makes it: compositors that start Xwayland as root refuse one of
  # another user's, and sway, run as nobody, would otherwise make it its own.
  mkdir -p "$root/tmp/.X11-unix"
  chown root:root "$root/tmp/.X11-unix"
  chmod 1777 "$root/tmp/.X11-unix"
  # The build folder, wherever it lies, is seen at its own path too.
  local build=${PRANK_BUILD_DIR:-$checkout}
  exec "$checkout/tests/support/in_private_mounts.sh" bash -c '
    set -e
    root=$1 checkout=$2 build=$3
    shift 3
    for m in proc dev dev/pts dev/shm; do mount --bind "/$m" "$root/$m"; done
    # With what is mounted below it: the tests make control groups.
    mount --rbind /sys "$root/sys"
    for folder in "$checkout" "$build"; do
      mkdir -p "$root$folder"
      mount --bind "$folder" "$root$folder"
    done
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      LANG=C.UTF-8 bash -c "cd \"\$0\" && exec \"\$@\"" "$checkout" "$@"
  ' bash "$root" "$checkout" "$build" "$@"
}

case ${1:-} in
  default-root)
    [ $# -eq 2 ] || fail "usage: $0 default-root STAGE"
    echo "/var/tmp/meltdown-prank-$2-$(printf %s "$checkout" | md5sum | cut -c1-12)" ;;
  make)
    [ $# -eq 3 ] || fail "usage: $0 make SUITE ROOT"
    make_root "$2" "$3" ;;
  run)
    [ $# -ge 3 ] || fail "usage: $0 run ROOT COMMAND..."
    run_in_root "${@:2}" ;;
  gtest)
    [ $# -ge 3 ] || fail "usage: $0 gtest ROOT PROGRAM ARGUMENTS..."
    output=$(mktemp)
    trap 'rm -f "$output"' EXIT
    set +e
    "$0" run "${@:2}" 2>&1 | tee "$output"
    status=${PIPESTATUS[0]}
    set -e
    [ "$status" -eq 0 ] || exit "$status"
    grep -q '^\[  PASSED  \] [1-9][0-9]* tests\?\.$' "$output" ||
      fail "no test ran: the filter names none" ;;
  *) fail "usage: $0 default-root|make|run|gtest ..." ;;
esac
