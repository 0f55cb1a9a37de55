#!/usr/bin/env bash
# Start-up to first paint and idle memory of the release build, under a fresh Xvfb.
#   bench/startup.sh [RUNS [LIMITS.toml]]
# With LIMITS.toml, that file is the user's default limits file, which the window reads at start.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
if [ -n "${2:-}" ]; then
  mkdir -p "$work/config/orvella"
  cp "$2" "$work/config/orvella/limits.toml"
  export XDG_CONFIG_HOME=$work/config
fi
DISPLAY=":$(head -n1 "$work/display")" LANG=en_US.UTF-8 "$build/bench/first_paint" "$build/app/orvella-beacon" "${1:-10}"
