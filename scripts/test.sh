#!/usr/bin/env bash
# Installs what the tests need, builds the Linux program, the Windows exe and the packages, and
# runs every test: the Linux build's (unit tests, the program on Xvfb, the program on headless
# Wayland compositors and on headless GNOME Shell and KWin, the demo's capture, the Windows exe
# under Wine on Xvfb, and the packages installed and run), then the Windows build's unit tests
# and its window's test under Wine, then the unit tests and a short run of the program on Xvfb
# under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

scripts/package.sh
cmake --preset mingw
cmake --build --preset mingw
cmake --preset linux -DPRANK_WINDOWS_EXE="$PWD/build/mingw/src/meltdown-prank.exe" \
  -DPRANK_PACKAGE_DIR="$PWD/build/packages"
cmake --build --preset linux

# One Wine prefix per checkout, made once, and one wineserver for the whole run: a fresh
# prefix takes a minute, and a wineserver started by each test would cost seconds apiece.
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT

ctest --preset linux
ctest --preset mingw

# Any sanitizer report ends the process that made it with a failure (see the preset).
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize
