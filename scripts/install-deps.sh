#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; only the missing ones.
#   install-deps.sh         everything, the test tool chain too (as CI needs)
#   install-deps.sh --run   only what building and running the programs need
set -euo pipefail

# What building and running need (Xvfb: a virtual display where there is none).
run_packages=(
  cmake make g++ qt6-base-dev qt6-svg-dev qt6-qpa-plugins fonts-liberation libxcb1-dev xvfb xauth
  qt6-charts-dev libqt6opengl6-dev
)

packages=(
  cmake make g++ clang clang-format libclang-rt-14-dev
  at-spi2-core python3-pyatspi dbus-daemon dbus-bin libxcb1-dev
  libgtest-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins fonts-liberation
  xvfb xauth xdotool xclip openbox x11-utils python3
  binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine64 fonts-wine python3-pefile locales
  dpkg-dev file desktop-file-utils appstream mandoc lintian
  influxdb jq sqlite3
)

case "${1:-}" in
  --run) packages=("${run_packages[@]}") ;;
  "") packages+=("${run_packages[@]}") ;;
  *) echo "usage: install-deps.sh [--run]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    echo "  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
