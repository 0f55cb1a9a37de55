#!/usr/bin/env bash
# Draws the README's charts with the real orvella-chart, from a made-up station log
# (scripts/sample-log.py: three days at Kiruna, ORVE1 to ORVE3, without random bit errors):
#  docs/chart.png         three satellites over three days, one frame with a bit error in its
#                         week (0400 for 2400), which lies outside the time axis and is counted;
#  docs/chart-limits.png  ORVE3's battery voltage and temperature against a limits file, with
#                         the generator's one excursion (a heater stuck on, the battery low).
# Needs a build (the release preset) and python3-sgp4. No display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/chart/orvella-chart}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_CACHE_HOME=$work/.cache XDG_RUNTIME_DIR=$work
chmod 0700 "$work"

scripts/sample-log.py --days=3 --start=2026-01-05 --satellites=3 --stations=kiruna --bit-errors=0 \
  >"$work/kiruna.log"
# A bit error in one frame's week: 0400 instead of 2400, 38 years earlier.
sed '500s/^\([^ ]* F....\)2400/\10400/' "$work/kiruna.log" >"$work/station.log"
"$program" --size=1200x800 -o docs/chart.png "$work/station.log"

cat >"$work/limits.toml" <<'TOML'
[limits]
battery_voltage = { red_low = 10.5, yellow_low = 11.0, yellow_high = 12.55, red_high = 12.7 }
battery_temp    = { red_low = 5, yellow_low = 8, yellow_high = 22, red_high = 26 }
TOML
"$program" --size=1200x450 --satellite=ORVE3 --values=battery_voltage,battery_temp \
  --limits="$work/limits.toml" -o docs/chart-limits.png "$work/kiruna.log"
