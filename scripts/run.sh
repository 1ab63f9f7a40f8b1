#!/usr/bin/env bash
# Builds the program and starts it on the current X display. Escape ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target meltdown-prank
exec build/src/meltdown-prank
