#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; only the missing ones.
set -euo pipefail

packages=(
  cmake make g++ clang clang-format libclang-rt-14-dev
  at-spi2-core python3-pyatspi dbus-daemon dbus-bin libxcb1-dev
  libgtest-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins fonts-liberation
  xvfb xauth xdotool xclip openbox x11-utils python3
  binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine64 fonts-wine python3-pefile locales
  dpkg-dev file desktop-file-utils appstream mandoc
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
