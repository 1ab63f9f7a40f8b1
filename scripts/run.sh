#!/usr/bin/env bash
# Builds the program and starts it on the current desktop (Wayland or X11). Escape ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset linux -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset linux --target meltdown-prank
exec build/linux/src/meltdown-prank
