#!/usr/bin/env bash
# Feeds a decoded log to a real InfluxDB 1.x server through its HTTP API and reads it back:
# every point must come back with its time, its satellite and station tags and every typed
# value. A point's time is the frame's exact instant in true UTC, so that frames less than a
# second apart stay apart (the server keeps one point per series and time). Starts
# its own influxd on free loopback ports with a throw-away configuration and data directory,
# and stops it however the test ends.
#   influx_roundtrip.sh ORVELLA_DECODE
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
influxd=$(command -v influxd) || { echo "influxd is missing (Debian package influxdb)"; exit 1; }

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

read -r http rpc < <(python3 -c '
import socket
ports = []
sockets = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); sockets.append(s); ports.append(s.getsockname()[1])
print(*ports)')
cat > "$work/influxdb.conf" <<CONF
reporting-disabled = true
bind-address = "127.0.0.1:$rpc"
[meta]
  dir = "$work/meta"
[data]
  dir = "$work/data"
  wal-dir = "$work/wal"
  query-log-enabled = false
[http]
  bind-address = "127.0.0.1:$http"
  log-enabled = false
[monitor]
  store-enabled = false
[continuous_queries]
  enabled = false
CONF
"$influxd" -config "$work/influxdb.conf" >"$work/influxd.log" 2>&1 &
server=$!

python3 "$here/test_frames.py" --received > "$work/station.log"
# A full frame and a frame without housekeeping 0.4 s apart, in the same whole second, and a
# frame 100 ns after another.
full="F1A101620345900.00000-2345678.901+4567890.123-3456789.01200000012.345-0000001.25000000000.0002552551000025-01200000100-999"
placeholder="${full:0:9}345900.40000${full:21:72}BBBBBBBBBBBBBBBBBBBBBBBBBBBBB"
printf '%s\n' "$full" "$placeholder" "${full:0:9}3459.0000001${full:21}" "${full:0:9}3459.0000000${full:21}" \
  >> "$work/station.log"
station="Kiruna north,2"
"$program" --received --station="$station" --format=json "$work/station.log" > "$work/records.jsonl"
"$program" --received --station="$station" --format=influx "$work/station.log" > "$work/points.txt"

python3 - "$http" "$work" <<'PY' || { echo "--- influxd log:"; tail -20 "$work/influxd.log"; exit 1; }
import json, sys, time, urllib.error, urllib.parse, urllib.request
from datetime import datetime
from decimal import Decimal

port, work = sys.argv[1], sys.argv[2]
base = f"http://127.0.0.1:{port}"

def request(path, data=None, params=None):
    url = base + path + ("?" + urllib.parse.urlencode(params) if params else "")
    try:
        with urllib.request.urlopen(urllib.request.Request(url, data=data), timeout=10) as reply:
            return reply.status, reply.read()
    except urllib.error.HTTPError as error:
        sys.exit(f"{path}: {error.code} {error.read().decode()}")

for _ in range(100):
    try:
        if request("/ping")[0] == 204:
            break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("influxd did not start")

request("/query", data=b"", params={"q": "CREATE DATABASE orvella"})
status, body = request("/write", data=open(f"{work}/points.txt", "rb").read(), params={"db": "orvella"})
assert status == 204, (status, body)
_, body = request("/query", params={"db": "orvella", "epoch": "ns", "q": "SELECT * FROM orvella_beacon"})
series = json.loads(body)["results"][0]["series"][0]
points = [dict(zip(series["columns"], row)) for row in series["values"]]

def nanoseconds(iso):
    whole, _, rest = iso.rstrip("Z").partition(".")
    seconds = int(datetime.fromisoformat(whole + "+00:00").timestamp())
    return seconds * 10**9 + int((rest + "000000000")[:9])

GPS_EPOCH = 315964800  # 1980-01-06 in Unix seconds
GPS_AHEAD_IN_2011 = 15  # GPS − UTC from 2009-01-01 to 2012-07-01

def exact_utc(raw):
    """The frame's instant from its week and unrounded seconds, in true UTC nanoseconds."""
    seconds = int(raw[5:9]) * 604800 + Decimal(raw[9:21])
    return int((GPS_EPOCH + seconds - GPS_AHEAD_IN_2011) * 10**9)

records = [json.loads(line) for line in open(f"{work}/records.jsonl")]
expected = [r for r in records if "utc" in r or "received" in r]
assert len(expected) == len(records) - 1, "the frame stopped before its time has no point"
assert len(points) == len(expected), (len(points), len(expected))
by_time = {p["time"]: p for p in points}
failures = 0
skip = {"file", "line", "received"}
apart = [r for r in records if r["raw"][9:21] in ("345900.00000", "345900.40000")]
if [r["outcome"] for r in apart] != ["full", "no-housekeeping"] or exact_utc(apart[1]["raw"]) - exact_utc(apart[0]["raw"]) != 400_000_000:
    print("FAIL: the two frames 0.4 s apart are not in the log"); failures += 1
for record in expected:
    time_ns = nanoseconds(record["received"]) if "received" in record else exact_utc(record["raw"])
    point = by_time.get(time_ns)
    if point is None:
        print("FAIL: line", record["line"], "has no point at", time_ns); failures += 1; continue
    if point.get("station") != "Kiruna north,2":
        print(f"FAIL: line {record['line']}: station tag {point.get('station')!r}"); failures += 1
    for key, value in record.items():
        if key in skip or (key in ("utc", "gps_time") and "received" not in record):
            continue
        got = point.get(key)
        if key == "satellite" and value.endswith("\\"):
            value = value[:-1] + "\ufffd"  # a tag cannot end in a backslash
        if got != value or type(got) is not type(value):
            print(f"FAIL: line {record['line']} {key}: sent {value!r}, got back {got!r}"); failures += 1
    for key, value in point.items():
        if value is not None and key != "time" and key not in record:
            print(f"FAIL: line {record['line']}: {key} came back but was not sent"); failures += 1
print(f"{len(expected)} points compared, {failures} failed")
sys.exit(1 if failures else 0)
PY

# With --limits every point carries the limits fields, as strings and integers the server
# takes, and they say what the JSON record's limits member says.
cat > "$work/limits.toml" <<'TOML'
[limits]
battery_voltage = { red_low = 10.5, yellow_low = 11.0, yellow_high = 14.0, red_high = 14.5 }
battery_temp = { yellow_low = 30 }
TOML
"$program" --received --limits="$work/limits.toml" --format=json "$work/station.log" > "$work/limits.jsonl"
"$program" --received --limits="$work/limits.toml" --format=influx "$work/station.log" > "$work/limits.txt"
python3 - "$http" "$work" <<'PY'
import json, sys, urllib.parse, urllib.request

port, work = sys.argv[1], sys.argv[2]
def query(q):
    url = f"http://127.0.0.1:{port}/query?" + urllib.parse.urlencode({"db": "limits", "epoch": "ns", "q": q})
    return json.loads(urllib.request.urlopen(url, timeout=10).read())

urllib.request.urlopen(f"http://127.0.0.1:{port}/query?q=CREATE+DATABASE+limits", data=b"", timeout=10)
reply = urllib.request.urlopen(urllib.request.Request(
    f"http://127.0.0.1:{port}/write?db=limits", data=open(f"{work}/limits.txt", "rb").read()), timeout=10)
assert reply.status == 204, reply.status
fields = {row[0]: row[1] for row in query("SHOW FIELD KEYS FROM orvella_beacon")["results"][0]["series"][0]["values"]}
assert fields.get("limits") == "string" and fields.get("limits_red") == "integer" and \
    fields.get("limits_yellow") == "integer", fields
series = query("SELECT raw, limits, limits_red, limits_yellow FROM orvella_beacon")["results"][0]["series"][0]
points = {row[1]: row[2:] for row in series["values"]}
records = [json.loads(line) for line in open(f"{work}/limits.jsonl")]
records = [r for r in records if "utc" in r or "received" in r]
assert len(points) == len(set(r["raw"] for r in records)), (len(points), len(records))
alarms = 0
for record in records:
    states = record.get("limits", {})
    alarms += bool(states)
    expected = [" ".join(f"{k}={v}" for k, v in states.items()),
                sum(v.startswith("red") for v in states.values()),
                sum(v.startswith("yellow") for v in states.values())]
    assert points[record["raw"]] == expected, (record["line"], points[record["raw"]], expected)
assert alarms > 0, "the limits put some frames out of limits"
print(f"{len(records)} points with limits fields, {alarms} out of limits")
PY
