#!/usr/bin/env bash
# Draws the README's charts with the real orvella-chart, from made-up station logs
# (scripts/sample-log.py: five satellites heard at Kiruna and Svalbard, with its usual bit
# errors, each beacon heard by both stations drawn once):
#  docs/chart-day.png      a day;
#  docs/chart-10-days.png  ten days;
#  docs/chart-month.png    a month (30 days);
#  docs/chart-limits.png   ORVE3's battery voltage and temperature over three days against a
#                          limits file, with the generator's one excursion (a heater stuck on,
#                          the battery low).
# Needs a build (the release preset, or the program as the first argument) and python3-sgp4.
# No display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/chart/orvella-chart}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_CACHE_HOME=$work/.cache XDG_RUNTIME_DIR=$work
chmod 0700 "$work"

for days in 1 10 30; do
  scripts/sample-log.py --days=$days --start=2026-01-05 --satellites=5 --stations=kiruna,svalbard \
    --out="$work/$days"
done
"$program" --size=1200x800 -o docs/chart-day.png "$work/1/kiruna.log" "$work/1/svalbard.log"
"$program" --size=1200x800 -o docs/chart-10-days.png "$work/10/kiruna.log" "$work/10/svalbard.log"
"$program" --size=1200x800 -o docs/chart-month.png "$work/30/kiruna.log" "$work/30/svalbard.log"

scripts/sample-log.py --days=3 --start=2026-01-05 --satellites=3 --stations=kiruna --bit-errors=0 \
  >"$work/kiruna.log"
cat >"$work/limits.toml" <<'TOML'
[limits]
battery_voltage = { red_low = 10.5, yellow_low = 11.0, yellow_high = 12.55, red_high = 12.7 }
battery_temp    = { red_low = 5, yellow_low = 8, yellow_high = 22, red_high = 26 }
TOML
"$program" --size=1200x450 --satellite=ORVE3 --values=battery_voltage,battery_temp \
  --limits="$work/limits.toml" -o docs/chart-limits.png "$work/kiruna.log"
