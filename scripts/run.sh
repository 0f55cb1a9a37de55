#!/usr/bin/env bash
# Installs what building and running need, builds the program and starts it; where there is
# no display, on a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --run
# A build of its own, without the tests and benchmarks, whose tools are not installed here.
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DORVELLA_TESTS=OFF -DORVELLA_BENCHMARKS=OFF
cmake --build build/run -j "$(nproc)" --target orvella-beacon
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display here: the program runs on a virtual display (Xvfb), where it" >&2
  echo "cannot be seen; end it with Ctrl+C." >&2
  exec xvfb-run -a build/run/app/orvella-beacon
fi
exec build/run/app/orvella-beacon
