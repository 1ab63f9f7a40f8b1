#!/usr/bin/env bash
# The Debian package as a person gets it: lintian's verdict, apt-get installs it with its
# dependencies, the installed program runs, its manual page formats cleanly, and removing the
# package takes all of it away.
# Usage: deb_test.sh PACKAGE.deb DESKTOP_TESTS VERSION
set -euo pipefail
source "$(dirname "$0")/common.sh"
deb=$(realpath "$1")
desktop_tests=$2
version=$3
name=meltdown-prank

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null)" = installed ]; }

# The test removes the package at the end, so it must not find one that someone installed.
! installed || fail "$name is installed already; remove it first (apt-get purge $name)"
[ ! -e "/usr/bin/$name" ] || fail "/usr/bin/$name exists, though no package of $name is installed"
[ "$(dpkg-deb -f "$deb" Package Version)" = "$(printf 'Package: %s\nVersion: %s' "$name" "$version")" ] ||
  fail "$deb is not $name $version"

# Warnings are errors here too: lintian prints nothing for a clean package.
lintian --fail-on error,warning "$deb"

trap '"${sudo[@]}" apt-get purge -y -qq "$name" >/dev/null 2>&1 || true' EXIT
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "$deb"
installed || fail "apt-get did not install $name"

run_suite_test "$desktop_tests" Launch/Launch.WarnsASecondBeforeItPhotographsTheScreenAndShowsTheOverlay/native \
  "/usr/bin/$name"

page=/usr/share/man/man6/$name.6.gz
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns about $page: $warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" | grep -q "^$name $version " ||
  fail "the manual page does not carry the version $version"

mapfile -t files < <(dpkg -L "$name")
"${sudo[@]}" apt-get purge -y -qq "$name" >/dev/null
! installed || fail "apt-get did not remove $name"
for file in "${files[@]}"; do
  [ -e "$file" ] || continue
  # Directories such as /usr/share/man/man6 belong to other packages as well.
  [ -d "$file" ] && dpkg -S "$file" >/dev/null 2>&1 && continue
  fail "$file is left after the package was removed"
done
