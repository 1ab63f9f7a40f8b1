#!/usr/bin/env bash
# Makes the Debian package and the Windows zip in build/packages/, each in a build of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
cmake --workflow --preset deb
cmake --workflow --preset zip
