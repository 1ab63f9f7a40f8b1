#!/usr/bin/env bash
# Installs what the tests need, builds the Linux program, the Windows exe and the packages, and
# runs every test, in stages, in this order:
#   fuzz      each fuzz target (clang's libFuzzer, under AddressSanitizer and UBSan) for 20 s
#             on a copy of its seed corpus; any crash fails
#   linux     the Linux build's tests: unit tests, the program on Xvfb, on headless Wayland
#             compositors and on headless GNOME Shell and KWin, the demo's capture, the Windows
#             exe under Wine on Xvfb, and the packages installed and run
#   mingw     the Windows build's unit tests and its window's test under Wine
#   sanitize  the unit tests and a short run of the program on Xvfb under AddressSanitizer and
#             UBSan
#   debian13  the same Linux build on Debian 13's desktops, the .deb installed there with apt,
#             and the Windows exe under Wine 10 at three DPI settings, in a Debian 13 root
#   testing   with --testing only: the same Linux build on Debian testing's desktops, in a
#             Debian testing root; testing changes under its users, so a failure there may be
#             testing's own
#   unstable  with --unstable only: the same on Debian unstable's desktops, Hyprland and Wayfire
#             among them, in a Debian unstable root; unstable changes faster still
# The sanitizers' and the fuzz targets' builds are stages of their own too, before the fuzz
# stage.
# Every stage runs, whatever an earlier one found; the script fails if any stage did.
# Tests run two at a time (PRANK_TEST_JOBS=1 runs them one by one).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${PRANK_TEST_JOBS:-2}
with_testing=false
with_unstable=false
for option in "$@"; do
  case "$option" in
    --testing) with_testing=true ;;
    --unstable) with_unstable=true ;;
    *) echo "usage: $0 [--testing] [--unstable]" >&2; exit 2 ;;
  esac
done
mkdir -p build
# The builds wait on the processor; installing the desktops and Wine, making their Wine prefix
# and making the Debian 13 root wait mostly on the network and the disk. So only what the builds
# need is installed first, and the rest is done meanwhile, at low priority; the stages that
# need the desktops start once they are installed, and the Debian 13 stage's first test waits
# for its root.
scripts/install-deps.sh test-build
# One Wine prefix per checkout, made once, and one wineserver for the whole run: a fresh
# prefix takes a minute, and a wineserver started by each test would cost seconds apiece.
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
nice -n 10 bash -ec 'scripts/install-deps.sh test
                     wineboot -i </dev/null >/dev/null 2>&1
                     wineserver -w' >build/test-deps.log 2>&1 &
desktops=$!
nice -n 10 tests/support/debian_root.sh make trixie \
  "$(tests/support/debian_root.sh default-root debian13)" >build/debian13-root.log 2>&1 &
root_maker=$!
trap 'kill $desktops $root_maker 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT

cmake --preset mingw
cmake --build --preset mingw
cmake --preset linux -DPRANK_WINDOWS_EXE="$PWD/build/mingw/src/meltdown-prank.exe" \
  -DPRANK_PACKAGE_DIR="$PWD/build/packages"
cmake --build --preset linux
# The packages, from these same builds, whose program is the one that scripts/package.sh
# builds without the tests.
cpack --config build/mingw/CPackConfig.cmake -B build/packages
cpack --config build/linux/CPackConfig.cmake -B build/packages
echo "=== built after $SECONDS s"

failed=()
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "=== stage $name"
  "$@" || failed+=("$name")
  echo "=== stage $name: $((SECONDS - start)) s"
}
sanitized_build() {
  cmake --preset sanitize && cmake --build --preset sanitize
}
fuzz_build() {
  cmake --preset fuzz && cmake --build --preset fuzz
}

# What needs no desktop runs while the desktops are being installed.
stage sanitize-build sanitized_build
stage fuzz-build fuzz_build
stage fuzz ctest --preset fuzz -j "$jobs"
if ! wait $desktops; then
  tail -n 20 build/test-deps.log >&2
  echo "installing what the tests run, or making the Wine prefix, failed (build/test-deps.log)" >&2
  exit 1
fi
echo "=== desktops and Wine ready after $SECONDS s"
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1
stage linux ctest --preset linux -j "$jobs"
stage mingw ctest --preset mingw -j "$jobs"
# Any sanitizer report ends the process that made it with a failure (see the preset).
stage sanitize ctest --preset sanitize -j "$jobs"
stage debian13 ctest --preset debian13 -j "$jobs"
if $with_testing; then
  stage testing ctest --preset testing -j "$jobs"
fi
if $with_unstable; then
  stage unstable ctest --preset unstable -j "$jobs"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed stages: ${failed[*]}" >&2
  exit 1
fi
echo "every stage passed after $SECONDS s"
