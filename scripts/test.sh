#!/usr/bin/env bash
# Installs what is missing, then from scratch: the clang build with the sanitizers and every
# test; the g++ release build of the README's Install path with its unit tests and its Debian
# package; every preset configured with Ninja and with Make. The tests run with HOME in an
# empty folder of their own, which must stay empty: a test keeps its files in its own folder.
#   ORVELLA_JOBS=N scripts/test.sh   (N parallel jobs, nproc by default)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ORVELLA_JOBS:-$(nproc)}
started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)"; }

scripts/install-deps.sh

# service_off PACKAGE USER PROCESS: the database's service neither enabled nor running, as
# scripts/install-deps.sh leaves it; the tests start a server of their own.
service_off() {
  step "the $1 service is neither enabled nor running"
  if compgen -G "/etc/rc[2-5].d/S[0-9][0-9]$1" >/dev/null ||
    [ -e "/etc/systemd/system/multi-user.target.wants/$1.service" ] ||
    pgrep -u "$2" -x "$3" >/dev/null; then
    echo "FAIL: scripts/install-deps.sh left the $1 service enabled or running" >&2
    exit 1
  fi
  echo "ok"
}
service_off influxdb influxdb influxd
service_off postgresql postgres postgres

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
tests() {  # tests CTEST_ARGUMENTS...: ctest with HOME in the watched folder, no XDG folders
  env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR \
    HOME="$home" ctest "$@"
}

step "the include graph against the README's architecture drawing"
scripts/check-layout.py

step "clang, sanitizers: build/ci"
rm -rf build/ci
cmake --preset ci
cmake --build --preset ci -j "$jobs"
tests --preset ci -j "$jobs"

# On the compile commands of build/ci and of build/ci/windows, which the test windows_build made.
step "no function above a cognitive complexity of 40, Linux and Windows sources (clang-tidy)"
scripts/check-complexity.py --jobs "$jobs"

step "g++ release build, its unit tests and its Debian package: build/release"
rm -rf build/release
cmake --preset release
cmake --build --preset release -j "$jobs"
tests --preset release -j "$jobs"

step "instructions a call and a line, against the committed figures (callgrind)"
bench/instruction_counts.py --build build/release --check bench/instruction_figures.txt \
  --with=--limits=bench/wide_limits.toml --with=--limits=bench/station_limits.toml

step "every preset with Ninja and with Make"
scripts/check-generators.sh

step "the home folder of the test runs"
if [ -n "$(ls -A "$home")" ]; then
  echo "FAIL: tests wrote into the home folder:" >&2
  find "$home" -printf '%P %s bytes\n' >&2
  exit 1
fi
echo "ok: nothing written"
step "done"
