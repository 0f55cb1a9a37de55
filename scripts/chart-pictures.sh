#!/usr/bin/env bash
# Draws the README's charts with the real orvella-chart, from made-up logs (scripts/sample-log.py):
#  docs/chart.png         three satellites over three days, one frame with a bit error in its
#                         week (0400 for 2400), which lies outside the time axis and is counted;
#  docs/chart-limits.png  one satellite's battery voltage and temperature against a limits file.
# Needs a build (the release preset). No display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/chart/orvella-chart}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_CACHE_HOME=$work/.cache XDG_RUNTIME_DIR=$work
chmod 0700 "$work"

for satellite in 1 2 3; do
  scripts/sample-log.py 3 2400 "$satellite" >"$work/orve$satellite.log"
done
# A bit error in one frame's week: 0400 instead of 2400, 38 years earlier.
sed -n '500p' "$work/orve2.log" | sed 's/^\(F2A10\)2400/\10400/' >"$work/stray.log"
cat "$work/orve1.log" "$work/orve2.log" "$work/stray.log" "$work/orve3.log" >"$work/station.log"
"$program" --size=1200x800 -o docs/chart.png "$work/station.log"

cat >"$work/limits.toml" <<'TOML'
[limits]
battery_voltage = { red_low = 11.6, yellow_low = 11.75, yellow_high = 12.35, red_high = 12.5 }
battery_temp    = { red_low = 10, yellow_low = 12, yellow_high = 26, red_high = 28 }
TOML
"$program" --size=1200x450 --values=battery_voltage,battery_temp --limits="$work/limits.toml" \
  -o docs/chart-limits.png "$work/orve1.log"
