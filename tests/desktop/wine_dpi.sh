#!/usr/bin/env bash
# Runs the Windows exe's DPI cases of the desktop suite (WineDpi/*), which ctest leaves out:
# they mean something only under a Wine that scales programs which are not DPI-aware, as
# Wine 10 does and Wine 8 does not. Each case writes the DPI into the prefix and starts
# wineservers of its own, so the prefix is theirs alone, made here when missing.
# Usage: tests/desktop/wine_dpi.sh DESKTOP_TESTS   (the desktop_tests of a build configured
#        with PRANK_WINDOWS_EXE)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DESKTOP_TESTS" >&2; exit 2; }
tests=$1
filter='WineDpi/*'

if ! "$tests" --gtest_filter="$filter" --gtest_list_tests | grep -q '^  '; then
  echo "wine_dpi: $tests has no $filter cases (built without PRANK_WINDOWS_EXE?)" >&2
  exit 1
fi

export WINEPREFIX="$HOME/.wine-dpi" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
exec "$tests" --gtest_filter="$filter"
