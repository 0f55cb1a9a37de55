#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target orvella-beacon
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display here. Start the program under Xvfb, a virtual display:" >&2
  echo "  xvfb-run -a build/release/app/orvella-beacon" >&2
  echo "or run this script that way: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
exec build/release/app/orvella-beacon
