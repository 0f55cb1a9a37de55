#!/usr/bin/env bash
# The typed records as their usual consumers read them: Python's json and csv modules,
# sqlite3 importing the CSV into typed columns, and jq comparing numbers. Every value comes
# with its type, and every record carries its line unchanged.
#   consumers.sh ORVELLA_DECODE
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}

python3 "$here/test_frames.py" --received > "$work/station.log"
"$program" --received --format=json "$work/station.log" > "$work/records.jsonl"
"$program" --received --format=csv "$work/station.log" > "$work/records.csv"

# Python: the types of the schema, and the line itself in every record.
python3 - "$work" <<'PY' || failures=$((failures + 1))
import csv, json, sys
from datetime import datetime
work = sys.argv[1]
lines = open(f"{work}/station.log", encoding="utf-8").read().split("\n")[:-1]
types = {"file": str, "line": int, "received": str, "station": str, "outcome": str,
         "stopped_at": str, "satellite": str, "mode": str, "crosslink": bool, "thruster": bool,
         "gps_week": int, "gps_seconds": float, "utc": str, "gps_time": str, "x": float, "y": float, "z": float,
         "latitude": float, "longitude": float, "altitude": float, "dr_x": float,
         "dr_y": float, "dr_z": float, "battery_voltage": float, "battery_count": int,
         "bus_5v_voltage": float, "bus_5v_count": int, "bus_12v_voltage": float,
         "bus_12v_count": int, "battery_temp": int, "avr1_temp": int, "avr2_temp": int,
         "comm_box_temp": int, "vreg_box_temp": int, "raw": str}
records = [json.loads(line) for line in open(f"{work}/records.jsonl", encoding="utf-8")]
errors = []
for r in records:
    if r["raw"] != lines[r["line"] - 1]:
        errors.append(f"line {r['line']}: raw differs")
    for key, value in r.items():
        want = types[key]
        if value is None and key in ("x", "y", "z", "latitude", "longitude", "altitude", "dr_x", "dr_y", "dr_z"):
            continue
        # JSON has one number type: a whole coordinate such as 0 reads as int.
        ok = isinstance(value, want) and not (want is int and isinstance(value, bool))
        if want is float:
            ok = isinstance(value, (int, float)) and not isinstance(value, bool)
        if not ok:
            errors.append(f"line {r['line']}: {key} is {type(value).__name__}")
    for key in ("utc", "gps_time", "received"):
        if key in r:
            datetime.fromisoformat(r[key].replace("Z", "+00:00"))
    # In 2011 GPS time was 15 s ahead of UTC (leap seconds of 1981 to 2009).
    if "utc" in r and r["utc"].startswith("2011-"):
        ahead = datetime.fromisoformat(r["gps_time"][:-1]) - datetime.fromisoformat(r["utc"][:-1])
        if ahead.total_seconds() != 15:
            errors.append(f"line {r['line']}: gps_time is {ahead} ahead of utc")
full = [r for r in records if r["outcome"] == "full"]
if not all(r["battery_voltage"] > 9.8 and r["gps_week"] == 1620 for r in full):
    errors.append("numbers compare wrongly")
if full[0]["battery_voltage"] != 250 * 175540 / 4456448.0:
    errors.append("the volts are not the exact quotient")
rows = list(csv.DictReader(open(f"{work}/records.csv", newline="", encoding="utf-8")))
if list(rows[0].keys()) != [k for k in types]:
    errors.append(f"CSV columns differ from the JSON keys: {list(rows[0].keys())}")
for row, r in zip(rows, records):
    if row["raw"] != r["raw"]:
        errors.append(f"CSV line {row['line']}: raw differs")
    for key in types:
        json_value = r.get(key)
        text = "" if json_value is None else ("true" if json_value is True else "false" if json_value is False else str(json_value))
        if key in ("file", "line"):
            continue
        if types[key] is float and json_value is not None:
            if float(row[key]) != float(json_value):
                errors.append(f"CSV line {row['line']} {key}: {row[key]} != {json_value}")
        elif row[key] != text:
            errors.append(f"CSV line {row['line']} {key}: {row[key]!r} != {text!r}")
for e in errors:
    print("FAIL: python:", e)
print(f"ok: python json and csv, {len(records)} records" if not errors else "")
sys.exit(1 if errors else 0)
PY

# sqlite3: the CSV into typed columns; numbers compare as numbers.
sqlite3 "$work/beacons.db" <<'SQL'
CREATE TABLE beacons (file TEXT, line INTEGER, received TEXT, station TEXT, outcome TEXT,
  stopped_at TEXT, satellite TEXT, mode TEXT, crosslink BOOLEAN, thruster BOOLEAN, gps_week INTEGER,
  gps_seconds REAL, utc TEXT, gps_time TEXT, x REAL, y REAL, z REAL,
  latitude REAL, longitude REAL, altitude REAL, dr_x REAL, dr_y REAL, dr_z REAL,
  battery_voltage REAL, battery_count INTEGER, bus_5v_voltage REAL, bus_5v_count INTEGER,
  bus_12v_voltage REAL, bus_12v_count INTEGER, battery_temp INTEGER, avr1_temp INTEGER,
  avr2_temp INTEGER, comm_box_temp INTEGER, vreg_box_temp INTEGER, raw TEXT);
SQL
sqlite3 "$work/beacons.db" ".import --csv --skip 1 $work/records.csv beacons"
# .import stores an empty cell as an empty text, not as NULL.
columns=$(head -n1 "$work/records.csv" | tr -d '\r' | tr ',' '\n' | sed 's/.*/& = NULLIF(&, '"''"')/' | paste -sd,)
sqlite3 "$work/beacons.db" "UPDATE beacons SET $columns"
q() { sqlite3 "$work/beacons.db" "$1"; }
check "sqlite3 imports every record" "$(wc -l < "$work/records.jsonl")" "$(q 'SELECT count(*) FROM beacons')"
check "sqlite3 column types" "integer|real|real|integer|integer|real" \
  "$(q "SELECT typeof(gps_week), typeof(gps_seconds), typeof(battery_voltage), typeof(battery_count), typeof(avr1_temp), typeof(x) FROM beacons WHERE line = 1")"
check "sqlite3 compares numbers" "0" "$(q "SELECT count(*) FROM beacons WHERE battery_voltage > 50")"
check "sqlite3 numeric order" "255" "$(q "SELECT max(battery_count) FROM beacons")"
check "sqlite3 null where a coordinate is no number" "1" "$(q "SELECT count(*) FROM beacons WHERE x IS NULL AND outcome = 'full'")"
check "sqlite3 keeps the line" "$(sed -n 3p "$work/station.log")" "$(q "SELECT raw FROM beacons WHERE line = 3")"

# jq: "10.04" > 50 was true for strings; numbers compare as numbers.
check "jq: no voltage above 50" "false" "$(jq -s 'map((.battery_voltage // 0) > 50) | any' "$work/records.jsonl")"
check "jq: every voltage is more than 9.8 V" "$(jq -s 'map(select(.battery_voltage != null)) | length' "$work/records.jsonl")" \
  "$(jq -s 'map(select(.battery_voltage > 9.8)) | length' "$work/records.jsonl")"
check "jq: 10.04 V and more for a count of 255" "$(jq -s 'map(select(.battery_count == 255)) | length' "$work/records.jsonl")" \
  "$(jq -s 'map(select(.battery_voltage >= 10.04)) | length' "$work/records.jsonl")"
check "jq: a flag is a boolean" "boolean" "$(jq -r 'select(.line == 1) | .crosslink | type' "$work/records.jsonl")"

echo "$failures failed"
[ "$failures" -eq 0 ]
