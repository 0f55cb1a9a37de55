#!/usr/bin/python3
"""scripts/sample-log.py against facts it does not compute itself: a day of its two stations'
logs, decoded by orvella-decode, checked frame by frame with this file's own geodesy and
orbital mechanics (WGS84 ellipsoid, Kepler's third law from the elements' mean motion, GMST of
1982, the speed of light): heights 500 to 600 km, radii and periods those of the elements,
orbit planes where the elements put them, elevations above the minimum, reception times late by
the light time plus the station's clock offset, dr the motion until the next beacon; the
passes it reports against the frames, its bit errors against the same log without them, and
the same seed giving the same bytes. Works in a temporary folder of its own.
    sample_log_test.py ORVELLA_DECODE SAMPLE_LOG_PY"""
import bisect
import collections
import datetime
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAM, GENERATOR = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="sample-log-test-")
failures = 0

# Stations as the generator's help gives them: latitude, longitude (degrees), height above
# the ellipsoid (m), the offset of the clock that stamps its lines (s).
STATIONS = {"kiruna": ("Kiruna", 67.857, 20.964, 390.0, 0.001250),
            "svalbard": ("Svalbard", 78.229, 15.408, 460.0, -0.000420)}
MIN_ELEVATION = 5.0
A, F = 6378137.0, 1 / 298.257223563  # WGS84
E2 = F * (2 - F)
MU = 3.986004418e14  # m^3/s^2
C = 299792458.0
OMEGA = 7.292115146706979e-5  # rad/s
GPS_MINUS_UTC = 18
GPS_EPOCH = datetime.datetime(1980, 1, 6, tzinfo=datetime.timezone.utc)
UNIX_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def check(name, ok, detail=""):
    global failures
    print(f"{'ok' if ok else 'FAIL'}: {name}{'' if ok else ': ' + str(detail)}")
    failures += not ok


def check_all(name, cases):
    """cases: (ok, detail) pairs; one line for all, with the first few failures."""
    bad = [detail for ok, detail in cases if not ok]
    check(f"{name} ({len(cases)} cases)", cases and not bad, bad[:5] if cases else "no cases")


def generate(folder, *options):
    out = os.path.join(WORK, folder)
    subprocess.run([GENERATOR, "--days=1", f"--out={out}", f"--passes={out}/passes.jsonl",
                    f"--elements={out}/elements.tle", *options], check=True, timeout=120)
    return out


def read(path):
    with open(path, encoding="ascii") as f:
        return f.read()


def unix_seconds(iso):
    """A time written YYYY-MM-DDTHH:MM:SS[.ffffff]Z as exact microseconds since 1970."""
    moment = datetime.datetime.fromisoformat(iso.replace("Z", "+00:00"))
    return (moment - UNIX_EPOCH) // datetime.timedelta(microseconds=1)


def ecef_of(latitude, longitude, height):
    phi, lam = math.radians(latitude), math.radians(longitude)
    n = A / math.sqrt(1 - E2 * math.sin(phi) ** 2)
    return ((n + height) * math.cos(phi) * math.cos(lam), (n + height) * math.cos(phi) * math.sin(lam),
            (n * (1 - E2) + height) * math.sin(phi))


def height_of(x, y, z):
    """Height above the WGS84 ellipsoid, by fixed-point iteration on the latitude (to well
    under a millimetre at these heights)."""
    p = math.hypot(x, y)
    phi = math.atan2(z, p * (1 - E2))
    for _ in range(8):
        n = A / math.sqrt(1 - E2 * math.sin(phi) ** 2)
        h = p / math.cos(phi) - n
        phi = math.atan2(z, p * (1 - E2 * n / (n + h)))
    return h


def elevation_of(position, station):
    _, latitude, longitude, height, _ = station
    site = ecef_of(latitude, longitude, height)
    phi, lam = math.radians(latitude), math.radians(longitude)
    up = (math.cos(phi) * math.cos(lam), math.cos(phi) * math.sin(lam), math.sin(phi))
    los = [p - s for p, s in zip(position, site)]
    distance = math.sqrt(sum(v * v for v in los))
    return math.degrees(math.asin(sum(v * u for v, u in zip(los, up)) / distance)), distance


def inertial(position, unix_us):
    """ECEF turned back by the Greenwich mean sidereal time (1982) into the true equator and
    mean equinox frame the elements are given in."""
    days = unix_us / 86400e6 - 10957.5  # since J2000
    t = days / 36525
    seconds = 67310.54841 + (876600 * 3600 + 8640184.812866) * t + 0.093104 * t * t - 6.2e-6 * t ** 3
    theta = math.radians((seconds % 86400) / 240)
    x, y, z = position
    return (math.cos(theta) * x - math.sin(theta) * y, math.sin(theta) * x + math.cos(theta) * y, z)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    return math.sqrt(sum(v * v for v in a))


def angle(a, b):
    return math.atan2(norm(cross(a, b)), sum(u * v for u, v in zip(a, b)))


def elements(path):
    """Per satellite, from each element set's line 2 by its columns: inclination and node
    (degrees), eccentricity, mean motion (revolutions a day); and the epoch from line 1."""
    lines = read(path).splitlines()
    result = {}
    for name, line1, line2 in zip(lines[0::3], lines[1::3], lines[2::3]):
        year, day = 2000 + int(line1[18:20]), float(line1[20:32])
        epoch = datetime.datetime(year, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(days=day - 1)
        result[name] = {"inclination": float(line2[8:16]), "node": float(line2[17:25]),
                        "eccentricity": float("0." + line2[26:33]), "motion": float(line2[52:63]),
                        "epoch_us": unix_seconds(epoch.isoformat().replace("+00:00", "Z"))}
    return result


def fields(frame):
    """The frame's fields by their positions (1-based positions 2, 6-9, 10-21, 22-93)."""
    return {"satellite": "ORVE" + frame[1], "week": int(frame[5:9]), "seconds": frame[9:21],
            "xyz": tuple(float(frame[21 + 12 * k:33 + 12 * k]) for k in range(3)),
            "dr": tuple(float(frame[57 + 12 * k:69 + 12 * k]) for k in range(3))}


def beacon_unix_us(week, seconds):
    """The beacon's UTC instant in microseconds: GPS time less the 18 leap seconds."""
    whole, fraction = seconds.split(".")
    gps = (GPS_EPOCH - UNIX_EPOCH) // datetime.timedelta(microseconds=1)
    return gps + (week * 604800 + int(whole) - GPS_MINUS_UTC) * 1_000_000 + int(fraction.ljust(6, "0"))


# ---------------------------------------------------------------------------------------
noisy = generate("noisy")
again = generate("again")
clean = generate("clean", "--bit-errors=0")
other_seed = generate("other", "--seed=8")
sat_elements = elements(f"{clean}/elements.tle")
check("five satellites by default", sorted(sat_elements) == [f"ORVE{n}" for n in range(1, 6)], sorted(sat_elements))

check("the same seed gives the same logs and passes",
      all(read(f"{noisy}/{name}") == read(f"{again}/{name}")
          for name in ("kiruna.log", "svalbard.log", "passes.jsonl")))
check("another seed gives other logs", read(f"{noisy}/kiruna.log") != read(f"{other_seed}/kiruna.log"))
alone = subprocess.run([GENERATOR, "--days=1", "--stations=svalbard"], capture_output=True, text=True, timeout=120)
check("without --out, the station's log on standard output, the same without the other station",
      alone.returncode == 0 and alone.stdout == read(f"{noisy}/svalbard.log"), alone.stderr)

logs = {station: read(f"{clean}/{station}.log").splitlines() for station in STATIONS}
noisy_logs = {station: read(f"{noisy}/{station}.log").splitlines() for station in STATIONS}

# --- Bit errors: the noisy log is the clean one with one bit of one character flipped in a few
# lines, the reception time untouched.
flips = []
for station in STATIONS:
    check(f"{station}: bit errors keep the lines", len(logs[station]) == len(noisy_logs[station]))
    for clean_line, noisy_line in zip(logs[station], noisy_logs[station]):
        if clean_line != noisy_line:
            changed = [(a, b) for a, b in zip(clean_line, noisy_line) if a != b]
            one_bit = len(changed) == 1 and bin(ord(changed[0][0]) ^ ord(changed[0][1])).count("1") == 1
            flips.append((one_bit and noisy_line[:28] == clean_line[:28] and noisy_line[28:].isprintable(),
                          (clean_line, noisy_line)))
check_all("each bit error is one flipped bit of the frame, printable", flips)
check("a few bit errors in a day at the default rate", 0 < len(flips) < 50, len(flips))
noisy_passes = [json.loads(line) for line in read(f"{noisy}/passes.jsonl").splitlines()]
passes = [json.loads(line) for line in read(f"{clean}/passes.jsonl").splitlines()]
check("the passes count the bit errors", sum(p["bit_errors"] for p in noisy_passes) == len(flips))
check("bit errors move no pass", [dict(p, bit_errors=0) for p in noisy_passes] == passes)

# --- orvella-decode reads every line of the noisy logs, and every line without a bit error as
# the frame it is: satellite, GPS week and seconds, true UTC, position, reception time.
records = {}
for station in STATIONS:
    r = subprocess.run([PROGRAM, "--received", "--format=json", "--all", f"{noisy}/{station}.log"],
                       capture_output=True, text=True, timeout=60)
    check(f"{station}: orvella-decode reads the log", r.returncode == 0 and r.stderr == "", r.stderr[:300])
    decoded = [json.loads(line) for line in r.stdout.splitlines()]
    check(f"{station}: one record a line", len(decoded) == len(logs[station]), len(decoded))
    cases = []
    for line, noisy_line, record in zip(logs[station], noisy_logs[station], decoded):
        if line != noisy_line:
            continue
        prefix, frame = line.split(" ")
        f = fields(frame)
        beacon = beacon_unix_us(f["week"], f["seconds"])
        ok = (record["outcome"] in ("full", "no-housekeeping") and record["received"] == prefix
              and record["satellite"] == f["satellite"] and record["gps_week"] == f["week"]
              and record["gps_seconds"] == float(f["seconds"])
              and abs(unix_seconds(record["utc"]) - beacon) <= 500_000
              and (record["x"], record["y"], record["z"]) == f["xyz"])
        cases.append((ok, (line, record)))
    check_all(f"{station}: the frames decode with their satellite, time and position", cases)
    records[station] = [(line.split(" ")[0], fields(line.split(" ")[1]), record)
                        for line, record in zip(logs[station], decoded)]

# --- Physics, frame by frame, on the clean logs.
heights, radii, elevations, light = [], [], [], []
for station, rows in records.items():
    for prefix, f, _ in rows:
        x, y, z = f["xyz"]
        e = sat_elements[f["satellite"]]
        h = height_of(x, y, z)
        heights.append((500e3 <= h <= 600e3, (station, f["satellite"], f["week"], f["seconds"], h)))
        a = (MU / (e["motion"] * 2 * math.pi / 86400) ** 2) ** (1 / 3)
        r = norm(f["xyz"])
        # Kepler's ellipse plus J2's short-period swing of the radius (some km).
        radii.append((abs(r - a) <= a * e["eccentricity"] + 15e3, (f["satellite"], r, a)))
        elevation, distance = elevation_of(f["xyz"], STATIONS[station])
        elevations.append((elevation >= MIN_ELEVATION, (station, f["satellite"], f["seconds"], elevation)))
        late = unix_seconds(prefix) - beacon_unix_us(f["week"], f["seconds"])
        expected = (distance / C + STATIONS[station][4]) * 1e6
        light.append((abs(late - expected) <= 1.0, (station, prefix, late, expected)))
check_all("heights above the ellipsoid from 500 to 600 km", heights)
check_all("radii within the elements' ellipse", radii)
check_all(f"elevations at least {MIN_ELEVATION} degrees", elevations)
check_all("reception late by range / c plus the station clock's offset, to 1 us", light)

# Per satellite and station, in time order; consecutive frames of one pass are 10 or 20 s apart.
tracks = collections.defaultdict(list)
for station, rows in records.items():
    for prefix, f, record in rows:
        tracks[(f["satellite"], station)].append((beacon_unix_us(f["week"], f["seconds"]), f, record))
for track in tracks.values():
    track.sort(key=lambda row: row[0])

# dr: the ECEF velocity times 10 s, against the central difference of the neighbours 10 s apart
# (the beacons' 20 ms jitter and the third derivative leave well under 5 m).
motion = []
for track in tracks.values():
    for (t0, f0, _), (t1, f1, _), (t2, f2, _) in zip(track, track[1:], track[2:]):
        if abs(t1 - t0 - 10e6) < 50e3 and abs(t2 - t1 - 10e6) < 50e3:
            estimate = [(b - a) / (t2 - t0) * 10e6 for a, b in zip(f0["xyz"], f2["xyz"])]
            motion.append((max(abs(d - e) for d, e in zip(f1["dr"], estimate)) < 5.0, (f1, estimate)))
check_all("dr is the motion in ECEF until the next beacon", motion)

# The orbit in inertial space, per pass: its plane (inclination, and the node where the elements
# and the Sun's mean motion put it) and its period (Kepler's third law from the mean motion).
planes, periods = [], []
for record in passes:
    track = tracks[(record["satellite"], next(k for k, s in STATIONS.items() if s[0] == record["station"]))]
    aos, los = unix_seconds(record["aos"]), unix_seconds(record["los"])
    arc = [(t, inertial(f["xyz"], t)) for t, f, _ in track if aos <= t <= los]
    if los - aos < 300e6:
        continue
    e = sat_elements[record["satellite"]]
    (t0, r0), (t1, r1) = arc[0], arc[-1]
    normal = cross(r0, r1)
    inclination = math.degrees(math.acos(normal[2] / norm(normal)))
    node = math.degrees(math.atan2(normal[0], -normal[1])) % 360
    expected_node = (e["node"] + 360 / 365.2422 * (t0 - e["epoch_us"]) / 86400e6) % 360
    planes.append((abs(inclination - e["inclination"]) < 0.02
                   and abs((node - expected_node + 180) % 360 - 180) < 0.03,
                   (record, inclination, node, expected_node)))
    period = 2 * math.pi * (t1 - t0) / 1e6 / angle(r0, r1)
    periods.append((abs(period / (86400 / e["motion"]) - 1) < 0.01, (record, period)))
check_all("orbit planes: inclination within 0.02 degrees, node within 0.03", planes)
check_all("periods within 1 % of the mean motion's", periods)

# --- The passes: each frame in exactly one; AOS and LOS at a frame; the frames' count and the
# highest elevation those of the frames; passes of a satellite over a station an orbit apart.
pass_cases, spacing = [], []
counted = 0
for record in passes:
    station = next(k for k, s in STATIONS.items() if s[0] == record["station"])
    track = tracks[(record["satellite"], station)]
    aos, los = unix_seconds(record["aos"]), unix_seconds(record["los"])
    times = [t for t, _, _ in track]
    inside = track[bisect.bisect_left(times, aos):bisect.bisect_right(times, los)]
    counted += len(inside)
    highest = max(elevation_of(f["xyz"], STATIONS[station])[0] for _, f, _ in inside)
    pass_cases.append((inside and inside[0][0] == aos and inside[-1][0] == los
                       and len(inside) == record["frames"] and abs(highest - record["max_elevation"]) < 0.002,
                       (record, len(inside), highest)))
    spacing += [(10e6 - 50e3 < b[0] - a[0] < 20e6 + 50e3, (record, a[0], b[0])) for a, b in zip(inside, inside[1:])]
check_all("passes: AOS, LOS, frames and highest elevation those of the log", pass_cases)
check_all("frames within a pass 10 or 20 s apart", spacing)
check("every frame in a pass", counted == sum(len(lines) for lines in logs.values()), counted)
apart = []
for key, track in tracks.items():
    own = sorted(unix_seconds(p["aos"]) for p in passes
                 if (p["satellite"], p["station"]) == (key[0], STATIONS[key[1]][0]))
    lows = sorted(unix_seconds(p["los"]) for p in passes
                  if (p["satellite"], p["station"]) == (key[0], STATIONS[key[1]][0]))
    apart += [(aos - los > 40 * 60e6, (key, los, aos)) for los, aos in zip(lows, own[1:])]
check_all("passes of a satellite over a station at least 40 minutes apart", apart)
per_station = collections.Counter(p["station"] for p in passes)
check("passes a day: 40 to 80 at each station", all(40 <= per_station[s[0]] <= 80 for s in STATIONS.values()),
      per_station)

# --- Both stations hear the same beacons, each at its own reception time.
beacons = [set(line.split(" ")[1] for line in logs[station]) for station in STATIONS]
common = beacons[0] & beacons[1]
check("both stations hear many of the same beacons", len(common) > 0.2 * min(map(len, beacons)), len(common))

# --- Housekeeping: a battery of three Li-ion cells; the one excursion, on ORVE3 over Kiruna.
volts = [(record["satellite"], record["battery_voltage"], station) for station, rows in records.items()
         for _, _, record in rows if record["outcome"] == "full"]
check_all("battery from 9.0 to 12.6 V", [(9.0 <= v <= 12.6, (s, v)) for s, v, _ in volts])
low = collections.Counter(s for s, v, station in volts if v < 10.5 and station == "kiruna")
check("a low battery on ORVE3 alone, in a few frames at Kiruna", list(low) == ["ORVE3"] and low["ORVE3"] >= 3, low)
placeholders = sum(record["outcome"] == "no-housekeeping" for rows in records.values() for _, _, record in rows)
check("now and then a frame without housekeeping", 0 < placeholders < 0.1 * len(volts), placeholders)

shutil.rmtree(WORK)
print(f"{failures} failed")
sys.exit(1 if failures else 0)
