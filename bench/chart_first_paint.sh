#!/usr/bin/env bash
# The chart window's first paint on a big log beside a bare Qt window's, under a fresh Xvfb,
# with the release build: a log of FRAMES frames (10 million unless told) of three satellites,
# a frame every 3 s, is made in a folder of its own and removed after.
#   bench/chart_first_paint.sh [RUNS [FRAMES]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVELLA_BUILD:-build/release}
runs=${1:-5}
frames=${2:-10000000}
work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
/usr/bin/python3 - "$frames" >"$work/frames.log" <<'PY'
import sys
out = sys.stdout
rest = "-2345678.901+4567890.123-3456789.01200000012.345-0000001.25000000000.000300200350" \
       "0025-01200000100-099\n"
lines = []
for k in range(int(sys.argv[1])):
    seconds = 345600 + 3 * k
    lines.append(f"F{k % 3 + 1}A10{1620 + seconds // 604800:04d}{seconds % 604800:06d}.00000{rest}")
    if len(lines) == 100000:
        out.write("".join(lines))
        lines.clear()
out.write("".join(lines))
PY
export DISPLAY=":$(head -n1 "$work/display")" LANG=en_US.UTF-8 HOME=$work XDG_CONFIG_HOME=$work/config
echo "a bare Qt window:"
"$build/bench/first_paint" --caption="Orvella bare window" --pixel=600,400,FFFFFF "$build/bench/bare_window" "$runs"
echo "orvella-chart on $frames frames:"
"$build/bench/first_paint" --caption="Orvella beacon telemetry" --pixel=600,400,FFFFFF \
  "$build/chart/orvella-chart" "$runs" "$work/frames.log"
