#!/usr/bin/python3
"""The records' latitude, longitude and altitude against GeographicLib's own tool, CartConvert.

    positions_test.py ORVELLA_DECODE CARTCONVERT

Frames whose x, y and z stand at both poles, on the equator, at the antimeridian from both
sides, 181 km below the ellipsoid, in a low orbit, geostationary and at the Moon's distance go
through orvella-decode in every format. JSON's numbers agree with CartConvert -r to 1e-9 degree
and 1 mm, each written in the shortest form of a decimal of at most 9 places (3 for the
altitude); CSV, the line protocol and the text report write the same texts. A point at the
centre, one within 50 km of it and a coordinate that is not a plain number give null for all
three (no field in the line protocol, no line in the text report); a frame stopped before z has
none of the three keys. With limits on the altitude, a frame below the surface raises its state.
With --station-location, elevation, azimuth and range follow the altitude, turned here from the
east, north and up that CartConvert -l gives (to 1e-9 degree and 1 mm), null where there is no
position; a location that is none is refused with status 2.
Works in a temporary folder of its own.
"""
import csv
import io
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

DECODE, CARTCONVERT = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="positions-test-")
BASE = ("F1A101620345678.50000-2345678.901+4567890.123-3456789.012"
        "00000012.345-0000001.25000000000.0002552551000025-01200000100-999")
KEYS = ("latitude", "longitude", "altitude")
failures = 0


def check(name, ok, detail=""):
    global failures
    print(f"{'ok' if ok else 'FAIL'}: {name}{'' if ok else ': ' + str(detail)}")
    failures += not ok


def put(line, first, text):
    """The line with `text` at the 1-based position `first`."""
    return line[:first - 1] + text + line[first - 1 + len(text):]


def coordinate(value):
    """A coordinate's 12 characters: a sign and as many decimals as fit."""
    for places in (3, 2, 1):
        text = f"{value:+0{12}.{places}f}"
        if len(text) == 12:
            return text
    raise ValueError(value)


def frame(x, y, z, second):
    line = put(BASE, 10, f"{345600 + second:06d}.00000")
    for first, value in ((22, x), (34, y), (46, z)):
        line = put(line, first, value if isinstance(value, str) else coordinate(value))
    return line


# name, x, y, z; None: no position.
POINTS = [
    ("the equator at the prime meridian", 6878137.0, 0.0, 0.0),
    ("the north pole, 400 km up", 0.0, 0.0, 6756752.314),
    ("the south pole, 400 km up", 0.0, 0.0, -6756752.314),
    ("the antimeridian from the east", -6878137.0, 0.001, 0.0),
    ("the antimeridian from the west", -6878137.0, -0.001, 0.0),
    ("181 km below the ellipsoid", -2345678.901, 4567890.123, -3456789.012),
    ("a low orbit over Kiruna", 2381526.612, 909781.385, 6331962.187),
    ("geostationary", 42164000.0, 0.0, 0.0),
    ("the Moon's distance", 270000000.0, 270000000.0, 22000000.0),
]
NULLS = [
    ("the Earth's centre", 0.0, 0.0, 0.0),
    ("10 km from the centre", 10000.0, 0.0, 0.0),
    ("an x that is no plain number", "12,5 m      ", 4567890.123, -3456789.012),
    ("a y with an exponent", 6878137.0, "+4567890.1e3", 0.0),
]
lines = [frame(x, y, z, i) for i, (_, x, y, z) in enumerate(POINTS + NULLS)]
stopped = put(frame(6878137.0, 0.0, 0.0, 99), 4, "x")  # stopped at crosslink, before x
lines.append(stopped)
log = os.path.join(WORK, "points.log")
with open(log, "w", encoding="ascii") as f:
    f.write("".join(line + "\n" for line in lines))


def decode(*options):
    result = subprocess.run([DECODE, *options, log], capture_output=True, text=True, timeout=60)
    check(f"orvella-decode {' '.join(options)} ends with status 0", result.returncode == 0, result.stderr)
    return result.stdout


# CartConvert's answers: latitude, longitude, height.
answer = subprocess.run([CARTCONVERT, "-r", "-p", "9"], capture_output=True, text=True, check=True, timeout=60,
                        input="".join(f"{x} {y} {z}\n" for _, x, y, z in POINTS))
truth = [tuple(float(v) for v in row.split()) for row in answer.stdout.splitlines()]
assert len(truth) == len(POINTS), answer.stderr

records = [json.loads(line) for line in decode("--format=json").splitlines()]
check("a record for every line", len(records) == len(lines), len(records))
SHORTEST = {"latitude": re.compile(r"-?\d+(\.\d{0,8}[1-9])?"), "longitude": re.compile(r"-?\d+(\.\d{0,8}[1-9])?"),
            "altitude": re.compile(r"-?\d+(\.\d{0,2}[1-9])?")}
json_texts = []  # each record's three texts as JSON wrote them, None for null
for (name, *_), record, line in zip(POINTS + NULLS, records, decode("--format=json").splitlines()):
    texts = {}
    for key in KEYS:
        found = re.search(rf'"{key}":([^,]*),', line)
        texts[key] = None if not found or found.group(1) == "null" else found.group(1)
    json_texts.append(texts)
for (name, *_), record, want, texts in zip(POINTS, records, truth, json_texts):
    got = tuple(record.get(key) for key in KEYS)
    close = all(isinstance(v, (int, float)) for v in got) and \
        abs(got[0] - want[0]) <= 1e-9 and abs(got[1] - want[1]) <= 1e-9 and abs(got[2] - want[2]) <= 1e-3
    check(f"{name}: {got} agrees with CartConvert's {want}", close)
    check(f"{name}: each in its shortest form, at most 9 places of a degree and 3 of a metre",
          all(texts[k] is not None and SHORTEST[k].fullmatch(texts[k]) for k in KEYS), texts)
    check(f"{name}: the position stands right behind z",
          list(record)[list(record).index("z") + 1:list(record).index("z") + 4] == list(KEYS), list(record))
for (name, *_), record in zip(NULLS, records[len(POINTS):]):
    check(f"{name}: null for all three", all(k in record and record[k] is None for k in KEYS),
          {k: record.get(k, "missing") for k in KEYS})
check("a frame stopped before z has no position's keys", not any(k in records[-1] for k in KEYS), records[-1])

rows = list(csv.DictReader(io.StringIO(decode("--format=csv"), newline="")))
check("CSV: the position's columns behind z",
      list(rows[0])[list(rows[0]).index("z") + 1:][:3] == list(KEYS), list(rows[0]))
check("CSV: the same texts as JSON, empty where null",
      all(row[k] == (texts[k] or "") for row, texts in zip(rows, json_texts) for k in KEYS))

points = decode("--format=influx").splitlines()
influx_ok = True
for point, texts in zip(points, json_texts):
    for key in KEYS:
        found = re.search(rf",{key}=([^,]*),", point)
        influx_ok = influx_ok and (found.group(1) if found else None) == texts[key]
check("line protocol: the same texts as JSON, no field where null", influx_ok and len(points) == len(lines) - 1)

report = decode().split("\n\n")
text_ok = len(report) == len(lines)
for block, texts in zip(report, json_texts):
    for key, label, unit in (("latitude", "Latitude", "\u00b0"), ("longitude", "Longitude", "\u00b0"),
                             ("altitude", "Altitude", "m")):
        found = re.search(rf"^{label}: (\S+) {unit}$", block, re.M)
        text_ok = text_ok and (found.group(1) if found else None) == texts[key]
    text_ok = text_ok and (texts["latitude"] is None or "z (WGS84)" in block.split("\nLatitude:")[0])
check("text report: the same texts as JSON behind z, no line where null", text_ok)

# Limits on the position: the frame below the surface is red low, the poles red high.
limits = os.path.join(WORK, "limits.toml")
with open(limits, "w", encoding="ascii") as f:
    f.write("[limits]\naltitude = { red_low = 150000, yellow_low = 250000 }\nlatitude = { yellow_high = 89 }\n")
checked = [json.loads(line) for line in decode("--format=json", f"--limits={limits}").splitlines()]
states = [r.get("limits", {}) for r in checked]
below = [n for n, (name, *_) in enumerate(POINTS) if name == "181 km below the ellipsoid"][0]
north = [n for n, (name, *_) in enumerate(POINTS) if name == "the north pole, 400 km up"][0]
check("an altitude below the surface is red low", states[below] == {"altitude": "red_low"}, states[below])
check("the north pole's latitude is yellow high", states[north] == {"latitude": "yellow_high"}, states[north])
check("a null position raises no state", all(s == {} for s in states[len(POINTS):]), states[len(POINTS):])
text = decode(f"--limits={limits}").split("\n\n")[below]
check("the text report tags the altitude", "\nAltitude: -181353.58 m  [RED LOW < 150000]\n" in text, text)

# Look angles from Kiruna, given with hemisphere letters.
STATION = (67.857, 20.964, 390.0)
located = decode("--format=json", "--station-location=67.857N, 20.964E, 390")
local = subprocess.run([CARTCONVERT, "-l", *map(str, STATION), "-p", "9"], capture_output=True, text=True,
                       check=True, timeout=60, input="".join(f"{la} {lo} {h}\n" for la, lo, h in truth))
LOOK = ("elevation", "azimuth", "range")
for (name, *_), line, enu in zip(POINTS, located.splitlines(), local.stdout.splitlines()):
    record = json.loads(line)
    east, north, up = map(float, enu.split())
    across = math.hypot(east, north)
    want = (math.degrees(math.atan2(up, across)), math.degrees(math.atan2(east, north)) % 360,
            math.hypot(across, up))
    got = tuple(record.get(k) for k in LOOK)
    azimuth_off = abs(got[1] - want[1]) if isinstance(got[1], (int, float)) else 1
    check(f"{name}: look angles {got} agree with CartConvert -l's {want}",
          all(isinstance(v, (int, float)) for v in got) and abs(got[0] - want[0]) <= 1e-9 and
          min(azimuth_off, 360 - azimuth_off) <= 1e-9 and abs(got[2] - want[2]) <= 1e-3 and
          0 <= got[1] < 360)
    keys = list(record)
    check(f"{name}: the look angles stand right behind the altitude",
          keys[keys.index("altitude") + 1:keys.index("altitude") + 4] == list(LOOK), keys)
nulls = [json.loads(line) for line in located.splitlines()[len(POINTS):]]
check("no position: null look angles", all(all(k in r and r[k] is None for k in LOOK) for r in nulls[:-1]))
check("a frame stopped before z: no look angles", not any(k in nulls[-1] for k in LOOK), nulls[-1])
header = decode("--format=csv", "--station-location=67.857,20.964,390").splitlines()[0].split(",")
check("CSV: the look angles' columns behind the altitude",
      header[header.index("altitude") + 1:header.index("altitude") + 4] == list(LOOK), header)
check("CSV: no look angles' columns without a location", not set(LOOK) & set(rows[0]), list(rows[0]))
kiruna = [n for n, (name, *_) in enumerate(POINTS) if name == "a low orbit over Kiruna"][0]
block = decode("--station-location=67.857,20.964,390").split("\n\n")[kiruna]
check("text report: the look angles behind the altitude",
      re.search(r"\nAltitude: [^\n]* m\nElevation: 85\.\d+ \u00b0\nAzimuth: 356\.\d+ \u00b0\nRange: 467424\.\d+ m\n", block),
      block)
for bad in ("95,20,0", "67.857,20.964", "67.857N,-20.964E,0", "67.857,20.964,up", ""):
    result = subprocess.run([DECODE, f"--station-location={bad}", log], capture_output=True, text=True, timeout=60)
    check(f"--station-location={bad!r} is refused with status 2",
          result.returncode == 2 and result.stdout == "" and "location" in result.stderr, result.stderr)

shutil.rmtree(WORK, ignore_errors=True)
sys.exit(1 if failures else 0)
