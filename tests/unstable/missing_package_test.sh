#!/usr/bin/env bash
# A root whose package list names a package that the unstable archive does not have must fail
# to be made with one line that names the package, and nothing more on stderr.
#
#   missing_package_test.sh CHECKOUT
#
# The root's make runs from a copy of the checkout's scripts whose list for unstable is one
# real package and one that no archive has, into a root of its own that goes with the test.
set -euo pipefail
checkout=$1
work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT
mkdir -p "$work/tests/support" "$work/scripts"
cp "$checkout/tests/support/debian_root.sh" "$checkout/tests/support/in_private_mounts.sh" \
  "$work/tests/support/"
missing=no-such-package-in-any-archive
printf '#!/bin/sh\necho "dbus %s"\n' "$missing" >"$work/scripts/install-deps.sh"
chmod +x "$work/scripts/install-deps.sh"

status=0
"$work/tests/support/debian_root.sh" make unstable "$work/root" >"$work/out" 2>"$work/err" ||
  status=$?
expected="debian root: cannot make the root: unstable cannot install $missing today (apt's words in $work/root.log)"
if [ "$status" -ne 1 ] || [ "$(cat "$work/err")" != "$expected" ]; then
  echo "status $status, and on stderr, where one line was expected:" >&2
  cat "$work/err" >&2
  exit 1
fi
echo "one line: $expected"
