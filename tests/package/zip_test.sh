#!/usr/bin/env bash
# The Windows zip as a person gets it: what it holds, the version that Explorer shows, and the
# exe from a fresh extraction, run once under Wine.
# Usage: zip_test.sh PACKAGE.zip DESKTOP_TESTS VERSION
set -euo pipefail
source "$(dirname "$0")/common.sh"
zip=$(realpath "$1")
desktop_tests=$2
version=$3
folder=meltdown-prank-$version-win64

listing=$(cmake -E tar tf "$zip" | sort)
echo "$listing"
[ "$listing" = "$(printf '%s\n' "$folder/LICENSE" "$folder/README.md" "$folder/meltdown-prank.exe")" ] ||
  fail "$zip should hold $folder/ with the exe, README.md and LICENSE, and nothing else"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")
exe=$work/$folder/meltdown-prank.exe

# The string table of the version resource, as UTF-16 strings: each name, then its value.
for field in FileVersion ProductVersion; do
  value=$(strings -el "$exe" | grep -x -A1 "$field" | sed -n 2p)
  [ "$value" = "$version" ] || fail "$field of the exe is '$value', not $version"
done

run_suite_test "$desktop_tests" \
  Launch/Launch.WarnsASecondBeforeItPhotographsTheScreenAndShowsTheOverlay/wine "$exe"
