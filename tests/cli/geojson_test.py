#!/usr/bin/python3
"""orvella-decode --format=geojson against RFC 7946 and a validator (python3-geojson).

    geojson_test.py ORVELLA_DECODE SAMPLE_LOG_PY CARTCONVERT

A day of the sample log at Kiruna: one FeatureCollection that Python's json reads and
python3-geojson finds valid, and that keeps RFC 7946's rules as checked here by hand (a Feature
has a geometry, null or one, and properties; a position is longitude and latitude, within
their ranges, and the height; a line has two positions or more and no step across the
antimeridian; no "crs"). A point for each frame, in order, its properties the frame's record as
--format=json writes it; a line for each pass of two or more frames, its properties the pass's
record as --passes --format=json writes it, its positions the points of its frames in time
order. A small track made with CartConvert crosses the antimeridian: its line is a
MultiLineString split at 180 / -180 at a latitude between the frames' on either side; a frame
at the Earth's centre is a feature without a geometry. With --passes, the lines alone.
Works in a temporary folder of its own.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import geojson

DECODE, GENERATOR, CARTCONVERT = sys.argv[1], sys.argv[2], sys.argv[3]
WORK = tempfile.mkdtemp(prefix="geojson-test-")
BASE = ("F1A101620345678.50000-2345678.901+4567890.123-3456789.012"
        "00000012.345-0000001.25000000000.0002552551000025-01200000100-999")
failures = 0


def check(name, ok, detail=""):
    global failures
    print(f"{'ok' if ok else 'FAIL'}: {name}{'' if ok else ': ' + str(detail)[:300]}")
    failures += not ok


def days_from_civil(y, m, d):
    """Days since 1970-01-01 of a Gregorian date (H. Hinnant's algorithm)."""
    y -= m <= 2
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    return era * 146097 + yoe * 365 + yoe // 4 - yoe // 100 + doy - 719468


def nanoseconds(iso):
    """YYYY-MM-DDTHH:MM:SS[.fraction]Z as nanoseconds since 1970, exactly."""
    date, time = iso.rstrip("Z").split("T")
    y, m, d = (int(v) for v in date.split("-"))
    hms, _, fraction = time.partition(".")
    h, mi, sec = (int(v) for v in hms.split(":"))
    return (days_from_civil(y, m, d) * 86400 + h * 3600 + mi * 60 + sec) * 10**9 + int(fraction.ljust(9, "0"))


def frame_utc(raw):
    """A sample frame's true UTC in nanoseconds from its GPS week and seconds (18 s behind GPS)."""
    frame = raw.split(" ", 1)[1]
    whole, fraction = frame[9:21].split(".")
    return (315964800 + int(frame[5:9]) * 604800 - 18 + int(whole)) * 10**9 + int(fraction.ljust(9, "0"))


def decode(*arguments):
    result = subprocess.run([DECODE, *arguments], capture_output=True, text=True, timeout=120)
    check(f"orvella-decode {' '.join(arguments[:-1])} ends with status 0", result.returncode == 0, result.stderr)
    return result.stdout


def position_ok(p):
    return (isinstance(p, list) and len(p) in (2, 3) and all(isinstance(v, (int, float)) for v in p)
            and -180 <= p[0] <= 180 and -90 <= p[1] <= 90)


def rfc7946_problems(document):
    """RFC 7946's rules for the collection we write, by hand."""
    problems = []
    if document.get("type") != "FeatureCollection" or not isinstance(document.get("features"), list):
        return ["not a FeatureCollection with a features array"]
    if "crs" in document:
        problems.append("a crs member")
    for n, f in enumerate(document["features"]):
        if f.get("type") != "Feature" or "geometry" not in f or "properties" not in f:
            problems.append(f"feature {n}: not a Feature with geometry and properties")
            continue
        g = f["geometry"]
        if g is None:
            continue
        kind, coordinates = g.get("type"), g.get("coordinates")
        lines = [coordinates] if kind == "LineString" else coordinates if kind == "MultiLineString" else None
        if kind == "Point":
            if not position_ok(coordinates):
                problems.append(f"feature {n}: a bad point {coordinates}")
        elif lines is None:
            problems.append(f"feature {n}: geometry {kind}")
        else:
            for line in lines:
                if len(line) < 2 or not all(position_ok(p) for p in line):
                    problems.append(f"feature {n}: a line of fewer than two positions, or a bad one")
                elif any(abs(b[0] - a[0]) > 180 for a, b in zip(line, line[1:])):
                    problems.append(f"feature {n}: a step across the antimeridian")
    return problems


def check_document(name, text):
    try:
        document = json.loads(text)
    except ValueError as error:
        check(f"{name}: JSON", False, error)
        return None
    problems = rfc7946_problems(document)
    check(f"{name}: RFC 7946's rules", not problems, problems[:3])
    valid = geojson.loads(text)
    check(f"{name}: python3-geojson finds it valid", valid.is_valid, valid.errors())
    return document


def check_sample_day():
    folder = os.path.join(WORK, "logs")
    subprocess.run([GENERATOR, "--days=1", f"--out={folder}", "--bit-errors=0"], check=True, timeout=120)
    log = os.path.join(folder, "kiruna.log")
    options = ["--received", "--station=Kiruna", "--station-location=67.857,20.964,390"]
    document = check_document("a day at Kiruna", decode("--format=geojson", *options, log))
    if document is None:
        return
    records = [json.loads(line) for line in decode("--format=json", *options, log).splitlines()]
    passes = [json.loads(line) for line in decode("--passes", "--format=json", *options, log).splitlines()]
    points = [f for f in document["features"] if f["geometry"] is None or f["geometry"]["type"] == "Point"]
    lines = [f for f in document["features"] if f["geometry"] and f["geometry"]["type"] != "Point"]
    check(f"a point per frame, its properties the frame's record ({len(records)})",
          [f["properties"] for f in points] == records)
    check("each point at the record's longitude, latitude and altitude",
          all(f["geometry"]["coordinates"] == [r["longitude"], r["latitude"], r["altitude"]]
              for f, r in zip(points, records)))
    with_line = sorted(json.dumps(p, sort_keys=True) for p in passes if p["frames"] >= 2)
    check(f"a line per pass of two frames or more, its properties the pass's record ({len(with_line)})",
          sorted(json.dumps(f["properties"], sort_keys=True) for f in lines) == with_line)
    along = []
    for f in lines:
        p = f["properties"]
        aos, los = nanoseconds(p["aos"]), nanoseconds(p["los"])
        mine = sorted((frame_utc(r["raw"]), [r["longitude"], r["latitude"], r["altitude"]]) for r in records
                      if r["satellite"] == p["satellite"] and aos <= frame_utc(r["raw"]) <= los)
        if f["geometry"]["type"] != "LineString" or [c for _, c in mine] != f["geometry"]["coordinates"]:
            along.append(p)
    check("each line runs through its frames' points in time order", not along, along[:1])


def check_antimeridian():
    # Eastward along 10 degrees north at 500 km, across 180; then a frame at the centre.
    longitudes = [179.9, 179.94, 179.98, -179.98, -179.94]
    answer = subprocess.run([CARTCONVERT, "-p", "3"], capture_output=True, text=True, check=True, timeout=60,
                            input="".join(f"{10 + 0.01 * i} {lon} 500000\n" for i, lon in enumerate(longitudes)))
    lines = []
    for i, row in enumerate(answer.stdout.splitlines() + ["0 0 0"]):
        line = BASE[:9] + f"{345600 + 10 * i:06d}.00000" + BASE[21:]
        for first, value in zip((22, 34, 46), row.split()):
            text = f"{float(value):+012.3f}"
            line = line[:first - 1] + text + line[first - 1 + 12:]
        lines.append(line)
    log = os.path.join(WORK, "antimeridian.log")
    with open(log, "w", encoding="ascii") as f:
        f.write("".join(line + "\n" for line in lines))
    document = check_document("a track across the antimeridian", decode("--format=geojson", log))
    if document is None:
        return
    features = document["features"]
    multi = [f["geometry"] for f in features if f["geometry"] and f["geometry"]["type"] == "MultiLineString"]
    ok = len(multi) == 1 and len(multi[0]["coordinates"]) == 2
    if ok:
        west, east = multi[0]["coordinates"]
        ok = (west[-1][0] == 180 and east[0][0] == -180 and west[-1][1] == east[0][1]
              and west[-2][1] <= west[-1][1] <= east[1][1] and len(west) == 4 and len(east) == 3)
    check("the pass's line is split at the antimeridian, the parts meeting there", ok, multi)
    check("the frame at the centre is a feature without a geometry",
          features[len(longitudes)]["geometry"] is None and features[len(longitudes)]["properties"]["latitude"] is None)
    only = check_document("--passes", decode("--format=geojson", "--passes", log))
    check("with --passes, the lines alone", only is not None and
          [f["geometry"]["type"] for f in only["features"]] == ["MultiLineString"])


try:
    check_sample_day()
    check_antimeridian()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
sys.exit(1 if failures else 0)
