#!/usr/bin/env bash
# Installs Debian packages by name, skipping the package lists' refresh when all are present.
# Usage: scripts/install-deps.sh build|package|test-build|test|bench
#        scripts/install-deps.sh --list trixie|testing|unstable
#                   (prints what a root of that Debian release gets for the tests; installs nothing)
set -euo pipefail

build=(cmake ninja-build g++ pkg-config libx11-dev libxext-dev libwayland-dev libwayland-bin
       wayland-protocols libxkbcommon-dev libsystemd-dev libpng-dev)
# The Windows cross-compiler; dpkg-shlibdeps (dpkg-dev) and file compute the package's dependencies.
package=("${build[@]}" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev file)
# What the tests' builds need besides: GoogleTest (with its sources, for the Windows build),
# clang with libFuzzer's runtime for the fuzz targets, and mmdebstrap, which makes the Debian
# roots meanwhile.
test_build=("${package[@]}" libgtest-dev googletest libxfixes-dev zlib1g-dev clang
            libclang-rt-14-dev mmdebstrap)
test=("${test_build[@]}" xvfb xdotool x11-utils x11-apps
      xfonts-base imagemagick fonts-dejavu-core openbox wine wine64 lintian man-db
      dbus sway swaybg grim wtype cage weston pipewire xdg-desktop-portal
      xdg-desktop-portal-wlr xdg-desktop-portal-gtk i3lock xscreensaver xserver-xephyr
      x11-xserver-utils
      # xvfb-run, which runs the Windows build's tests, needs it; xvfb only recommends it.
      xauth
      # cage and sway start Xwayland; swaylock is the screen lock of the Wayland tests.
      xwayland swaylock wayland-utils
      # Headless GNOME Shell and KWin with their desktop portals, and what the tests' own
      # clients on them use (GTK windows from Python, gdbus).
      gnome-shell xdg-desktop-portal-gnome kwin-wayland xdg-desktop-portal-kde qtwayland5
      plasma-workspace qml-module-org-kde-kirigami2 qml-module-qtquick-controls2
      qml-module-qtquick-layouts python3-gi gir1.2-gtk-3.0 libglib2.0-bin
      # The private mounts of the Debian root stages' runs and of the portal sessions.
      mount)
# What the Debian 13 stage of the tests puts in its root, to run there the Linux program and
# tests built here (their libraries, by Debian 13's names), today's desktops and Wine 10.
root_common=(libx11-6 libxext6 libxfixes3 libwayland-client0 libxkbcommon0 libsystemd0
             libpng16-16t64 zlib1g procps dbus libglib2.0-bin xvfb xdotool x11-utils
             gnome-shell xdg-desktop-portal xdg-desktop-portal-gnome python3-gi gir1.2-gtk-3.0
             sway swaybg swaylock grim wtype xwayland labwc wlr-randr openbox weston)
# KDE Plasma 6's KWin and portal, with Mesa's software OpenGL (llvmpipe on the vgem stand-in)
# and the Qt 6 Wayland plugin without which the portal cannot start.
kde6=(kwin-wayland xdg-desktop-portal-kde qt6-wayland libgl1-mesa-dri libegl-mesa0 libgbm1)
# KDE's Screenshot portal of Plasma 6.3 loads its dialog for every call, and crashes where its
# QML modules are missing; one of them comes with plasma-workspace alone.
trixie=("${root_common[@]}" lintian man-db wine wine64 "${kde6[@]}" qml6-module-org-kde-kirigami
        qml6-module-qtquick-controls qml6-module-qtquick-layouts plasma-workspace)
# The Debian testing stage's root: the next desktops, and wayland-info to list what a
# compositor offers. Testing has no Wine at times. Hyprland runs on the vgem stand-in too, with
# hyprlock as its screen lock.
testing=("${root_common[@]}" lintian man-db wayland-utils "${kde6[@]}" hyprland hyprlock)
# The Debian unstable stage's root: the same, a version ahead, and Wayfire, which only unstable
# has.
unstable=("${testing[@]}" wayfire)
bench=("${build[@]}" libbenchmark-dev libxdamage-dev libxfixes-dev xvfb xdotool picom sway swaybg wtype)

if [ "${1:-}" = --list ]; then
  case "${2:-}" in
    trixie) echo "${trixie[*]}" ;;
    testing) echo "${testing[*]}" ;;
    unstable) echo "${unstable[*]}" ;;
    *) echo "usage: $0 --list trixie|testing|unstable" >&2; exit 2 ;;
  esac
  exit 0
fi

case "${1:-}" in
  build) wanted=("${build[@]}") ;;
  package) wanted=("${package[@]}") ;;
  test-build) wanted=("${test_build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  *) echo "usage: $0 build|package|test-build|test|bench" >&2; exit 2 ;;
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
