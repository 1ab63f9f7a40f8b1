#!/usr/bin/env bash
# Installs Debian packages by name, skipping the package lists' refresh when all are present.
# Usage: scripts/install-deps.sh build|package|test|bench
set -euo pipefail

build=(cmake ninja-build g++ pkg-config libx11-dev libxext-dev libwayland-dev libwayland-bin
       wayland-protocols libxkbcommon-dev libsystemd-dev libpng-dev)
# The Windows cross-compiler; dpkg-shlibdeps (dpkg-dev) and file compute the package's dependencies.
package=("${build[@]}" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev file)
test=("${package[@]}" libgtest-dev googletest libxfixes-dev xvfb xdotool x11-utils x11-apps
      xfonts-base imagemagick fonts-dejavu-core openbox wine wine64 lintian man-db
      zlib1g-dev dbus sway swaybg grim wtype cage weston pipewire xdg-desktop-portal
      xdg-desktop-portal-wlr xdg-desktop-portal-gtk i3lock xscreensaver xserver-xephyr
      x11-xserver-utils
      # cage and sway start Xwayland; swaylock is the screen lock of the Wayland tests, and
      # weston's weston-image the desktop shown in a cage nested in sway.
      xwayland swaylock wayland-utils
      # Headless GNOME Shell and KWin with their desktop portals, and what the tests' own
      # clients on them use (GTK windows from Python, gdbus).
      gnome-shell xdg-desktop-portal-gnome kwin-wayland xdg-desktop-portal-kde qtwayland5
      plasma-workspace qml-module-org-kde-kirigami2 qml-module-qtquick-controls2
      qml-module-qtquick-layouts python3-gi gir1.2-gtk-3.0 libglib2.0-bin)
bench=("${build[@]}" libbenchmark-dev libxdamage-dev libxfixes-dev xvfb xdotool picom sway swaybg wtype)

case "${1:-}" in
  build) wanted=("${build[@]}") ;;
  package) wanted=("${package[@]}") ;;
  test) wanted=("${test[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  *) echo "usage: $0 build|package|test|bench" >&2; exit 2 ;;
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
