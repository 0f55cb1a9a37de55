#!/usr/bin/python3
"""orvella-decode --passes on the sample logs against the passes their generator made.

    decode_passes_test.py ORVELLA_DECODE SAMPLE_LOG_PY

Two days of both stations without bit errors, each station's log through
orvella-decode --passes --received --station=NAME --station-location=LAT,LON,ALT: in JSON,
every pass the generator made and no other (satellite, station, AOS and LOS to the nanosecond,
frames), the highest elevation to the generator's three decimals, the frames per outcome adding
up, and the first members satellite, station, aos, los, frames in that order. The least and
greatest battery voltage of each pass as its lines give them (count x 175540 / 4456448). CSV,
the line protocol and the text report carry the same passes. --gap shorter than the frames'
10 s spacing makes every frame a pass of its own; with limits, each pass has the states its frames
reached; a bad --gap, or --gap without --passes, is a
usage error. With bit errors (one line in a hundred), each generated pass is still found once,
neither split nor merged. Works in a temporary folder of its own.
"""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

DECODE, GENERATOR = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="decode-passes-test-")
STATIONS = {"kiruna": ("Kiruna", "67.857,20.964,390"), "svalbard": ("Svalbard", "78.229,15.408,460")}
failures = 0


def check(name, ok, detail=""):
    global failures
    print(f"{'ok' if ok else 'FAIL'}: {name}{'' if ok else ': ' + str(detail)}")
    failures += not ok


def days_from_civil(y, m, d):
    """Days since 1970-01-01 of a Gregorian date (H. Hinnant's algorithm)."""
    y -= m <= 2
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def nanoseconds(iso):
    """YYYY-MM-DDTHH:MM:SS[.fraction]Z as nanoseconds since 1970, exactly."""
    m = re.fullmatch(r"(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{1,9}))?Z", iso)
    assert m, iso
    y, mo, d, h, mi, s = (int(v) for v in m.groups()[:6])
    seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s
    return seconds * 10**9 + int((m.group(7) or "").ljust(9, "0"))


def decode(folder, station, *options):
    name, location = STATIONS[station]
    result = subprocess.run([DECODE, "--passes", "--received", f"--station={name}", f"--station-location={location}",
                             *options, os.path.join(folder, f"{station}.log")],
                            capture_output=True, text=True, timeout=120)
    check(f"{station}: orvella-decode --passes {' '.join(options)} ends with status 0", result.returncode == 0,
          result.stderr)
    return result.stdout


def generate(folder, *options):
    out = os.path.join(WORK, folder)
    subprocess.run([GENERATOR, "--days=2", f"--out={out}", f"--passes={out}/passes.jsonl", *options],
                   check=True, timeout=120)
    with open(os.path.join(out, "passes.jsonl"), encoding="ascii") as f:
        made = [json.loads(line) for line in f]
    for p in made:
        p["aos_ns"], p["los_ns"] = nanoseconds(p["aos"]), nanoseconds(p["los"])
    return out, made


def key(p):
    return p["satellite"], p["station"]


def overlapping(p, passes):
    return [q for q in passes if key(q) == key(p) and q["aos_ns"] <= p["los_ns"] and p["aos_ns"] <= q["los_ns"]]


def battery_ranges(folder, made):
    """Each generated pass's least and greatest battery voltage, read from its lines: the frame's
    GPS week and seconds for its true UTC (18 s behind GPS), the count at positions 94 to 96."""
    volts = {}
    for station, (name, _) in STATIONS.items():
        with open(os.path.join(folder, f"{station}.log"), encoding="ascii") as log:
            for line in log:
                frame = line.rstrip("\n").split(" ", 1)[1]
                whole, fraction = frame[9:21].split(".")
                utc = ((315964800 + int(frame[5:9]) * 604800 - 18 + int(whole)) * 10**9
                       + int(fraction.ljust(9, "0")))
                if frame[93:122] != "B" * 29:
                    volts.setdefault((f"ORVE{frame[1]}", name), []).append((utc, int(frame[93:96]) * 175540 / 4456448))
    ranges = {}
    for p in made:
        inside = [v for t, v in volts.get(key(p), []) if p["aos_ns"] <= t <= p["los_ns"]]
        ranges[(*key(p), p["aos_ns"])] = [min(inside), max(inside)] if inside else [None, None]
    return ranges


def check_clean():
    folder, made = generate("clean", "--bit-errors=0")
    found, lines = [], []
    for station in STATIONS:
        for line in decode(folder, station, "--format=json").splitlines():
            lines.append(line)
            p = json.loads(line)
            p["aos_ns"], p["los_ns"] = nanoseconds(p["aos"]), nanoseconds(p["los"])
            found.append(p)
    check(f"the generator made passes at both stations ({len(made)})",
          {p["station"] for p in made} == {"Kiruna", "Svalbard"})
    expected = {(*key(p), p["aos_ns"], p["los_ns"], p["frames"]) for p in made}
    got = {(*key(p), p["aos_ns"], p["los_ns"], p["frames"]) for p in found}
    check(f"every pass found with its AOS, LOS and frames, and no other ({len(found)})", expected == got,
          {"missing": sorted(expected - got)[:3], "beyond": sorted(got - expected)[:3]})
    check("JSON's first members: satellite, station, aos, los, frames",
          all(list(json.loads(line))[:5] == ["satellite", "station", "aos", "los", "frames"] for line in lines))
    elevations = {(*key(p), p["aos_ns"]): p["max_elevation"] for p in made}
    off = [p for p in found if elevations.get((*key(p), p["aos_ns"])) is None or p["max_elevation"] is None
           or abs(p["max_elevation"] - elevations[(*key(p), p["aos_ns"])]) > 0.0005 + 1e-5]
    check("the highest elevation of each pass, to the generator's three decimals", not off, off[:2])
    sums = [p for p in found if p["full"] + p["no_housekeeping"] + p["stopped"] != p["frames"] or p["stopped"]]
    check("the frames per outcome add up, none stopped", not sums, sums[:2])
    durations = [p for p in found if abs(p["duration"] - (p["los_ns"] - p["aos_ns"]) / 1e9) > 1e-9]
    check("the duration is LOS less AOS in seconds", not durations, durations[:2])
    volts = battery_ranges(folder, made)
    wrong = [p for p in found if [p["battery_voltage_min"], p["battery_voltage_max"]] != volts[(*key(p), p["aos_ns"])]]
    check("the least and greatest battery voltage of each pass, as its lines give them", not wrong, wrong[:1])

    # With limits, the states a pass reached: yellow high where a frame's battery voltage, as its
    # lines give it, lies above 12 V.
    limits = os.path.join(WORK, "limits.toml")
    with open(limits, "w", encoding="ascii") as f:
        f.write("[limits]\nbattery_voltage = { yellow_high = 12.0 }\n")
    checked = []
    for station in STATIONS:
        checked += [json.loads(line) for line in decode(folder, station, "--format=json", f"--limits={limits}").splitlines()]
    states = [p for p in checked
              if p["limits"] != ({"battery_voltage": ["yellow_high"]}
                                 if (volts[(*key(p), nanoseconds(p["aos"]))][1] or 0) > 12.0 else {})]
    check("with limits: the states each pass reached", checked and not states, states[:1])

    # The other formats carry the same passes.
    json_passes = sorted((p["satellite"], p["station"], p["aos"], p["los"], p["frames"]) for p in found)
    rows = []
    for station in STATIONS:
        rows += list(csv.DictReader(io.StringIO(decode(folder, station, "--format=csv"), newline="")))
    check("CSV: the same passes", sorted((r["satellite"], r["station"], r["aos"], r["los"], int(r["frames"]))
                                         for r in rows) == json_passes)
    points = []
    for station in STATIONS:
        for point in decode(folder, station, "--format=influx").splitlines():
            m = re.fullmatch(r"orvella_pass,satellite=(\S+),station=(\S+) frames=(\d+)i,.* (\d+)", point)
            points.append(m and (m.group(1), m.group(2), int(m.group(4)), int(m.group(3))))
    check("line protocol: a point per pass at its AOS",
          sorted(points) == sorted((p["satellite"], p["station"], p["aos_ns"], p["frames"]) for p in found))
    blocks = []
    for station in STATIONS:
        for block in decode(folder, station).split("\n\n"):
            m = re.match(r"(\S+) at (\S+): pass from (\S+) to (\S+)\n.*\nFrames: (\d+) ", block)
            blocks.append(m and (m.group(1), m.group(2), m.group(3), m.group(4), int(m.group(5))))
    check("text report: a block per pass", sorted(blocks) == json_passes)

    # A gap shorter than the spacing: every frame with a time is a pass of its own.
    frames = sum(p["frames"] for p in made if p["station"] == "Kiruna")
    single = decode(folder, "kiruna", "--format=json", "--gap=5").splitlines()
    check(f"--gap=5: a pass per frame ({frames})", len(single) == frames and
          all(json.loads(line)["frames"] == 1 for line in single), len(single))
    for bad in ("0", "-5", "ten", "1e3", ""):
        result = subprocess.run([DECODE, "--passes", f"--gap={bad}", os.devnull], capture_output=True, text=True,
                                timeout=60)
        check(f"--gap={bad!r} is a usage error", result.returncode == 2 and "gap" in result.stderr, result.stderr)
    result = subprocess.run([DECODE, "--gap=60", os.devnull], capture_output=True, text=True, timeout=60)
    check("--gap without --passes is a usage error", result.returncode == 2 and "--passes" in result.stderr,
          result.stderr)


def check_bit_errors():
    folder, made = generate("errors", "--bit-errors=0.01")
    found = []
    for station in STATIONS:
        for line in decode(folder, station, "--format=json").splitlines():
            p = json.loads(line)
            p["aos_ns"], p["los_ns"] = nanoseconds(p["aos"]), nanoseconds(p["los"])
            found.append(p)
    bad = []
    for p in made:
        over = overlapping(p, found)
        if len(over) != 1 or len(overlapping(over[0], made)) != 1 or over[0]["frames"] < p["frames"] - p["bit_errors"]:
            bad.append((p, over))
    check("with bit errors: each pass found once, neither split nor merged", not bad, bad[:2])


try:
    check_clean()
    check_bit_errors()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
sys.exit(1 if failures else 0)
