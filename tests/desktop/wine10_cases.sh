#!/usr/bin/env bash
# Runs the Windows exe's cases of the desktop suite that matter most under Wine 10: the DPI
# cases (WineDpi/*), which ctest leaves out, as they mean something only under a Wine that
# scales programs which are not DPI-aware, as Wine 10 does and Wine 8 does not; and the
# 16-bit screen, on which Wine 10 mostly blocks the program for good. The DPI cases write the
# DPI into the prefix and start wineservers of their own, so the prefix is theirs alone, made
# here when missing.
# Usage: tests/desktop/wine10_cases.sh DESKTOP_TESTS   (the desktop_tests of a build
#        configured with PRANK_WINDOWS_EXE)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DESKTOP_TESTS" >&2; exit 2; }
tests=$1
filter='WineDpi/*:FirstFrame/SixteenBitScreen.*/wine'

if ! "$tests" --gtest_filter="$filter" --gtest_list_tests | grep -q '^  '; then
  echo "wine10_cases: $tests has no $filter cases (built without PRANK_WINDOWS_EXE?)" >&2
  exit 1
fi

export WINEPREFIX="$HOME/.wine-dpi" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
exec "$tests" --gtest_filter="$filter"
