#!/usr/bin/env bash
# Installs Debian packages by name, skipping the package lists' refresh when all are present.
# Usage: scripts/install-deps.sh build|test|bench
set -euo pipefail

build=(cmake ninja-build g++ pkg-config libx11-dev libxext-dev libwayland-dev libwayland-bin
       wayland-protocols libxkbcommon-dev)
test=("${build[@]}" libgtest-dev googletest libxfixes-dev xvfb xdotool x11-utils x11-apps xfonts-base
      imagemagick fonts-dejavu-core openbox g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
      wine wine64 sway swaybg grim wtype cage weston)
bench=("${build[@]}" libbenchmark-dev libxdamage-dev libxfixes-dev xvfb xdotool picom sway swaybg wtype)

case "${1:-}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  *) echo "usage: $0 build|test|bench" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
