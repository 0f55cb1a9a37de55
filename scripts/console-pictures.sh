#!/usr/bin/env bash
# Takes the README's pictures of the console: each page of the real orvella-serve in headless
# Chromium, over an archive that orvella-decode made from made-up logs of two stations
# (scripts/sample-log.py: the two days before today, ORVE1 to ORVE5, Kiruna and Svalbard), with
# the limits below:
#   docs/console-now.png  docs/console-history.png  docs/console-map.png  docs/console-export.png
# Needs a build (the ci preset by default, or give its folder), python3-sgp4, chromium,
# chromium-driver and python3-selenium. Nothing listens beyond loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_CACHE_HOME=$work/.cache XDG_RUNTIME_DIR=$work
chmod 0700 "$work"

start=$(date -u -d '2 days ago' +%F)
/usr/bin/python3 scripts/sample-log.py --days=2 --start="$start" --stations=kiruna,svalbard --bit-errors=0 \
  --out="$work/logs" >/dev/null
for station in kiruna svalbard; do
  "$build/cli/orvella-decode" --received --station="${station^}" --archive="$work/beacons.db" \
    "$work/logs/$station.log" 2>/dev/null
done
cat >"$work/limits.toml" <<'TOML'
[limits]
battery_voltage = { red_low = 10.8, yellow_low = 11.4, yellow_high = 12.4, red_high = 12.6 }
battery_temp    = { red_low = 0, yellow_low = 5, yellow_high = 25, red_high = 30 }
avr1_temp       = { yellow_high = 40, red_high = 45 }
TOML
"$build/serve/orvella-serve" --listen=127.0.0.1:0 --limits="$work/limits.toml" "$work/beacons.db" \
  >"$work/serve.out" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q http:// "$work/serve.out" && break; sleep 0.1; done
base=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/serve.out")

PYTHONPATH=tests/serve /usr/bin/python3 - "$base" "$work" "$start" <<'PY'
import sys, time
import console_fixture

base, work, start = sys.argv[1:4]
driver = console_fixture.chromium(work, 1280, 1000)
pages = [
    ("now", "/now"),
    ("history", f"/history?satellite=ORVE1,ORVE3&key=battery_voltage,bus_5v_voltage&from={start}T00:00:00Z"
                f"&to={start}T23:59:59Z"),
    ("map", f"/map?satellite=ORVE1,ORVE2,ORVE3&from={start}T00:00:00Z&to={start}T12:00:00Z"),
    ("export", f"/export?format=csv&satellite=ORVE2&station=Kiruna&from={start}"),
]
try:
    for name, path in pages:
        driver.get(base + path)
        deadline = time.monotonic() + 20
        while driver.execute_script("return document.body.dataset.ready") != "true":
            if time.monotonic() > deadline:
                raise SystemExit(f"console-pictures: the {name} page did not finish")
            time.sleep(0.1)
        time.sleep(0.5)
        height = driver.execute_script("return document.documentElement.scrollHeight")
        driver.set_window_size(1280, min(max(height, 600), 1400))
        time.sleep(0.3)
        driver.save_screenshot(f"docs/console-{name}.png")
        driver.set_window_size(1280, 1000)
        print(f"docs/console-{name}.png")
finally:
    driver.quit()
PY
