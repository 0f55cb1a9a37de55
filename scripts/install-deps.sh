#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; only the missing ones.
#   install-deps.sh            everything, the test tool chain too (as CI needs)
#   install-deps.sh --package  only what building the programs and their Debian package needs
#                              (the package preset)
#   install-deps.sh --run      only what building and running the programs need
#   install-deps.sh --chroot   only what scripts/chroot-test.sh needs (debootstrap)
# Debian's influxdb package enables and starts its service, a database listening on every
# interface without authentication; the tests start an influxd of their own on a loopback port
# and need only the program. So the service is kept from starting while the package installs,
# and disabled and stopped afterwards. The same for postgresql, which is installed without its
# default cluster: the tests make a throw-away one of their own. The same for
# prometheus-alertmanager, whose service listens on :9093 and clusters on 0.0.0.0:9094: the
# tests start an alertmanager of their own on a loopback port, without clustering.
set -euo pipefail

# What building the programs and their package needs (Ninja, which builds the package preset
# on every core; dpkg-shlibdeps and file for CPack).
package_packages=(
  cmake make ninja-build g++ qt6-base-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev libxcb1-dev libtomlplusplus-dev libsqlite3-dev libcurl4-openssl-dev libpq-dev dpkg-dev file
)
# orvella-chart reads archives with SQLite.
package_packages+=(libsqlite3-dev)
# The positions: latitude, longitude and height from the frames' Earth-fixed ones (GeographicLib,
# linked as a shared library, which the package then depends on).
package_packages+=(libgeographiclib-dev)
# orvella-serve: the HTTP server on Boost.Beast (header-only). Its pages' libraries come from
# npm: the npm on the PATH, or Debian's nodejs and npm only where there is none (a nodejs that
# bundles its own npm conflicts with Debian's npm package).
package_packages+=(libboost1.81-dev)
command -v npm >/dev/null || package_packages+=(nodejs npm)

# What building and running need (the fonts the programs ask for: Liberation Sans, and DejaVu
# Sans for the characters it lacks; Xvfb: a virtual display where there is none; tzdata: the
# leap seconds of the records' true UTC).
run_packages=(
  "${package_packages[@]}" qt6-qpa-plugins fonts-liberation fonts-dejavu-core xvfb xauth tzdata
)

packages=(
  cmake make ninja-build g++ clang clang-format clang-tidy libclang-rt-14-dev
  at-spi2-core python3-pyatspi dbus-daemon dbus-bin orca libxcb1-dev
  libgtest-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins fonts-liberation fonts-dejavu-core
  xvfb xauth xdotool xclip openbox x11-utils python3
  binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine64 fonts-wine python3-pefile locales
  dpkg-dev file desktop-file-utils appstream mandoc lintian
  influxdb jq sqlite3 postgresql valgrind
)
# The fonts a user may have besides the declared ones, for the test that every locale's time
# fits its box or is marked as cut: Noto, and Noto CJK for Chinese, Japanese and Korean.
packages+=(fonts-noto-core fonts-noto-cjk)
# scripts/sample-log.py, which makes the sample logs of the tests and the README's pictures,
# propagates its orbits with SGP4.
packages+=(python3-sgp4 python3-numpy)
# GeographicLib's own tool, CartConvert, against which the tests hold the positions and look angles.
packages+=(geographiclib-tools)
# A GeoJSON validator, for the test of orvella-decode --format=geojson.
packages+=(python3-geojson)
# orvella-decode --alertmanager posts with libcurl; the test posts to a real Alertmanager and
# asks it with amtool.
packages+=(prometheus-alertmanager)
# The console's browser test: headless Chromium driven through Selenium.
packages+=(chromium chromium-driver python3-selenium curl)

case "${1:-}" in
  --package) packages=("${package_packages[@]}") ;;
  --run) packages=("${run_packages[@]}") ;;
  --chroot) packages=(debootstrap) ;;
  "") packages+=("${run_packages[@]}") ;;
  *) echo "usage: install-deps.sh [--package | --run | --chroot]" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done

sudo=()
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then
  sudo=(sudo)
fi
as_root() { [ "$(id -u)" -eq 0 ] || [ ${#sudo[@]} -gt 0 ]; }
# Without root: this script, with its arguments, is the one command to give as root, since it
# also keeps the database services from starting; an apt-get line alone would not.
tell_root_command() {
  local command quote="'\\''"
  command=$(printf '%q ' "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")" "${arguments[@]}")
  command=${command% }
  echo "  su -c '${command//\'/$quote}'" >&2
}
arguments=("$@")

if [ ${#missing[@]} -gt 0 ]; then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  if ! as_root; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root with this script, then run this again:" >&2
    tell_root_command
    exit 1
  fi
  # invoke-rc.d and deb-systemd-invoke start no service while policy-rc.d answers 101.
  policy=/usr/sbin/policy-rc.d
  if printf '%s\n' "${missing[@]}" | grep -qxE 'influxdb|postgresql|prometheus-alertmanager' && [ ! -e "$policy" ]; then
    "${sudo[@]}" sh -c "printf '#!/bin/sh\nexit 101\n' > $policy && chmod 755 $policy"
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
  fi
  # Debian's postgresql makes a cluster "main" on install unless told not to beforehand.
  if printf '%s\n' "${missing[@]}" | grep -qx postgresql && [ ! -e /etc/postgresql-common/createcluster.conf ]; then
    "${sudo[@]}" sh -c 'mkdir -p /etc/postgresql-common &&
      printf "create_main_cluster = false\n" > /etc/postgresql-common/createcluster.conf'
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
fi

# Disables a database's service at boot and stops it, with systemd running or without it.
#   disable_service PACKAGE PROCESS_USER PROCESS_NAME
systemd_running() { [ -d /run/systemd/system ]; }
disable_service() {
  local package=$1 user=$2 process=$3
  installed "$package" || return 0
  # deb-systemd-helper keeps the unit's links as a package's scripts do, systemd running or not.
  unit_helper() { env DPKG_MAINTSCRIPT_PACKAGE="$package" deb-systemd-helper "$@"; }
  local enabled=() running=
  if systemd_running; then
    systemctl --quiet is-enabled "$package.service" 2>/dev/null && enabled+=(systemd)
  elif command -v deb-systemd-helper >/dev/null; then
    unit_helper --quiet is-enabled "$package.service" && enabled+=(systemd)
  fi
  compgen -G "/etc/rc[2-5].d/S[0-9][0-9]$package" >/dev/null && enabled+=(init.d)
  if systemd_running; then
    systemctl --quiet is-active "$package.service" && running=yes
  else
    pgrep -u "$user" -x "$process" >/dev/null && running=yes
  fi
  [ ${#enabled[@]} -gt 0 ] || [ -n "$running" ] || return 0
  if ! as_root; then
    echo "The $package service is enabled or running, and the tests need only its programs." >&2
    echo "Disable and stop it as root with this script:" >&2
    tell_root_command
    return 0
  fi
  if systemd_running; then
    "${sudo[@]}" systemctl disable --now "$package.service"
  else
    [ ${#enabled[@]} -eq 0 ] || "${sudo[@]}" env DPKG_MAINTSCRIPT_PACKAGE="$package" deb-systemd-helper disable "$package.service"
    [ -z "$running" ] || "${sudo[@]}" "/etc/init.d/$package" stop
  fi
  compgen -G "/etc/rc[2-5].d/S[0-9][0-9]$package" >/dev/null && "${sudo[@]}" update-rc.d "$package" disable
  echo "$package: the service is disabled at boot and stopped; the tests start a server of their own"
  echo "on a loopback port. To run the service: systemctl enable --now $package (or update-rc.d"
  echo "$package enable and service $package start without systemd)."
}
[ -z "${1:-}" ] || exit 0
disable_service influxdb influxdb influxd
disable_service postgresql postgres postgres
disable_service prometheus-alertmanager prometheus prometheus-aler  # the process name as the kernel keeps it: 15 characters
