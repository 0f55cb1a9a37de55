#!/usr/bin/python3
"""Positions and look angles against GeographicLib's own tool, CartConvert, which judges.

    cartconvert_test.py CARTCONVERT SAMPLE_LOG_PY PROGRAM...

Each PROGRAM is tests/geodesy/geodesy_points.cpp built on one of the library's ways (a name
ending in .exe runs under Wine, $ORVELLA_WINE, in a prefix of its own). The points: both poles,
the equator, the antimeridian from both sides, 181 km below the ellipsoid, just outside the
centre's radius, geostationary, the Moon's distance, a grid of latitudes, longitudes and
heights, and the positions of a day of the sample logs; agreement to 1 mm in height and
1e-9 degrees in angle. A point nearer the centre than 50 km, or with a coordinate that is not a
finite number, gives none. The look angles from stations at the poles, the equator, the
antimeridian, Kiruna and Svalbard (given with hemisphere letters too) against the east, north
and up that CartConvert -l gives, turned into azimuth, elevation and range here; 1 mm in range.
Works in a temporary folder of its own.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

CARTCONVERT, GENERATOR, PROGRAMS = sys.argv[1], sys.argv[2], sys.argv[3:]
WORK = tempfile.mkdtemp(prefix="cartconvert-test-")
ANGLE, LENGTH = 1e-9, 1e-3  # degrees, metres
failures = 0


def check_all(name, cases):
    """cases: (ok, detail) pairs; one line for all, with the first few failures."""
    global failures
    bad = [detail for ok, detail in cases if not ok]
    ok = bool(cases) and not bad
    print(f"{'ok' if ok else 'FAIL'}: {name} ({len(cases)} cases){'' if ok else ': ' + str(bad[:5] or 'no cases')}")
    failures += not ok


def cartconvert(options, lines):
    """CartConvert's answer to each line, to nine decimals of a metre (fourteen of a degree)."""
    result = subprocess.run([CARTCONVERT, *options, "-p", "9"], input="".join(f"{l}\n" for l in lines),
                            capture_output=True, text=True, check=True, timeout=60)
    answers = result.stdout.splitlines()
    assert len(answers) == len(lines), (options, result.stderr)
    return answers


def wine_environment():
    home = os.path.join(WORK, "home")
    os.makedirs(home, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(WINEPREFIX=os.path.join(WORK, "prefix"), WINEDEBUG="-all", HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


def run(program, options, lines):
    """The program's answer to each line: numbers, or None for "none"."""
    command, env = [program, *options], None
    if program.endswith(".exe"):
        command, env = [os.environ.get("ORVELLA_WINE") or "wine64", *command], wine_environment()
    result = subprocess.run(command, input="".join(f"{l}\n" for l in lines), capture_output=True, text=True,
                            env=env, timeout=600)
    if result.returncode != 0:
        raise SystemExit(f"{program} {options}: status {result.returncode}: {result.stderr}")
    answers = result.stdout.splitlines()
    assert len(answers) == len(lines), (program, result.stderr)
    return [None if a == "none" else [float(v) for v in a.split()] for a in answers]


def angle_apart(a, b):
    """Degrees between two angles, the long way round taken off (180 is -180)."""
    d = (a - b) % 360
    return min(d, 360 - d)


# ---------------------------------------------------------------- the points

# Given in the Earth-fixed frame, as text that both programs read alike.
POINTS = {
    "north pole, on the ellipsoid": "0 0 6356752.314245179",
    "south pole, on the ellipsoid": "0 0 -6356752.314245179",
    "north pole, 550 km up": "0 0 6906752.314245",
    "south pole, 1 mm off the axis": "0.001 0 -6356752.3",
    "equator, 0 E": "6378137 0 0",
    "equator, 90 E": "0 6378137 0",
    "equator, 90 W, 550 km up": "0 -6928137 0",
    "antimeridian, from the east (y = 0)": "-6928137 0 0",
    "antimeridian, from the west (y = -0)": "-6928137 -0 0",
    "just east of the antimeridian": "-6928137 -0.001 0",
    "just west of the antimeridian": "-6928137 0.001 1000",
    "the old sample frame, 181 km below the ellipsoid": "-2345678.901 4567890.123 -3456789.012",
    "the old sample frame, with the sign of z turned": "-2345678.901 4567890.123 3456789.012",
    "inside, 50 km from the centre on the equator": "50000 0 0",
    "inside, 50 km from the centre on the axis": "0 0 -50000",
    "inside, 60 km from the centre, at 45 degrees": "30000 30000 42426.406871",
    "geostationary, 75 E": "10912748.89 40727198.22 0",
    "geostationary, 10 cm over the equator": "-42164000 0 0.1",
    "the Moon's distance": "384400000 0 0",
    "the Moon's distance, off every plane": "-123456789.012 -301234567.89 -198765432.1",
    "a frame's fields at their widest": "99999999999 -99999999999 99999999999",
}
# Without a position: a coordinate that is not a finite number, or nearer the centre than 50 km.
NO_POSITION = {
    "the centre": "0 0 0",
    "just inside 50 km, on the equator": "49999.999 0 0",
    "just inside 50 km, on the axis": "0 0 49999.999",
    "inside the evolute, 1 mm above the equator's plane": "40000 0 0.001",
    "x not a number": "nan 0 6356752",
    "y infinite": "6378137 inf 0",
    "z minus infinity": "6378137 0 -inf",
}
# Given as latitude, longitude and height, turned into the Earth-fixed frame by CartConvert.
# Written without exponents, which CartConvert reads as hemisphere letters.
GRID = [f"{lat:.10f} {lon:.10f} {h:.3f}"
        for lat in (-90, -89.9999999, -60, -30.5, -1e-7, 0, 1e-7, 45, 67.857, 89.99999, 90)
        for lon in (-180, -179.9999999, -90, 0, 20.964, 119.5, 179.9999999, 180)
        for h in (-181000, -0.001, 0, 390, 550000, 35786000)]


def sample_positions():
    """x, y, z of every tenth frame of a day of both sample logs, as the frames give them."""
    out = os.path.join(WORK, "logs")
    subprocess.run([GENERATOR, "--days=1", f"--out={out}", "--bit-errors=0"], check=True, timeout=120)
    points = []
    for station in ("kiruna", "svalbard"):
        with open(os.path.join(out, f"{station}.log"), encoding="ascii") as log:
            for n, line in enumerate(log):
                if n % 10 == 0:
                    frame = line.split(" ", 1)[1]
                    points.append(" ".join(repr(float(frame[at:at + 12])) for at in (21, 33, 45)))
    return points


def check_positions(program, named, samples):
    lines = list(named.values()) + samples
    expected = [[float(v) for v in answer.split()] for answer in cartconvert(["-r"], lines)]
    got = run(program, [], lines)
    names = list(named) + [f"sample frame {p}" for p in samples]
    cases, largest = [], [0, 0, 0]
    for name, line, (lat, lon, h), answer in zip(names, lines, expected, got):
        if answer is None:
            cases.append((False, f"{name} ({line}): none"))
            continue
        apart = (abs(answer[0] - lat), angle_apart(answer[1], lon), abs(answer[2] - h))
        largest = [max(a, b) for a, b in zip(largest, apart)]
        cases.append((apart[0] <= ANGLE and apart[1] <= ANGLE and apart[2] <= LENGTH,
                      f"{name} ({line}): {answer}, CartConvert {lat} {lon} {h}"))
    print(f"{os.path.basename(program)}: furthest from CartConvert: latitude {largest[0]:.1e} degrees, "
          f"longitude {largest[1]:.1e} degrees, height {largest[2]:.1e} m")
    return names, cases


# ---------------------------------------------------------------- look angles

# As the program takes them, and as numbers for CartConvert -l.
STATIONS = {
    "Kiruna": ("67.857,20.964,390", (67.857, 20.964, 390)),
    "Svalbard, hemisphere letters": ("78.229N, 15.408E, 460", (78.229, 15.408, 460)),
    "the equator at 0": ("0,0,0", (0, 0, 0)),
    "the south pole": ("90S,0,2835", (-90, 0, 2835)),
    "the north pole": ("+90,45,0", (90, 45, 0)),
    "the antimeridian, 45 S": ("45S,180,10", (-45, 180, 10)),
    "west of the antimeridian, below the ellipsoid": ("33.9S,179.5W,-100", (-33.9, -179.5, -100)),
}


def satellites_around(lat0, lon0):
    """Latitude, longitude and height of satellites all round a station's sky, below its
    horizon, geostationary and at the Moon's distance."""
    around = []
    for dlat in (-20, -5, 0, 5, 20):
        for dlon in (-40, -5, 0, 5, 40):
            lat = lat0 + dlat
            if abs(lat) <= 90:
                around.append((lat, (lon0 + dlon + 180) % 360 - 180, 550000))
    around += [(-lat0, (lon0 + 180) % 360 - 180, 550000), (0, lon0, 35786000), (lat0 / 2, lon0 - 30, 35786000),
               (10, 30, 384400000)]
    return [f"{lat:.10f} {lon:.10f} {h:.3f}" for lat, lon, h in around]


def look_of(enu):
    """Azimuth, elevation and range of an east, north, up."""
    e, n, u = enu
    return (math.degrees(math.atan2(e, n)) % 360, math.degrees(math.atan2(u, math.hypot(e, n))),
            math.sqrt(e * e + n * n + u * u)), math.hypot(e, n)


def check_look(program, samples):
    cases, largest = [], [0, 0, 0]
    for name, (text, (lat0, lon0, h0)) in STATIONS.items():
        geodetic = satellites_around(lat0, lon0)
        points = cartconvert([], geodetic)
        if name == "Kiruna":  # the sample frames, over Kiruna and far from it
            points += samples[::5]
            geodetic += cartconvert(["-r"], samples[::5])
        local = cartconvert(["-l", str(lat0), str(lon0), str(h0)], geodetic)
        got = run(program, [f"--station={text}"], points)
        for place, point, enu, answer in zip(geodetic, points, local, got):
            (az, el, rng), across = look_of([float(v) for v in enu.split()])
            where = f"{name}: satellite at {place}"
            if answer is None:
                cases.append((False, f"{where}: none"))
                continue
            # The azimuth is compared where the satellite stands 1 km or more off the vertical:
            # straight overhead it turns with a nanometre.
            apart = (0 if across < 1000 else angle_apart(answer[0], az), abs(answer[1] - el), abs(answer[2] - rng))
            largest = [max(a, b) for a, b in zip(largest, apart)]
            ok = apart[0] <= ANGLE and apart[1] <= ANGLE and apart[2] <= LENGTH
            cases.append((ok, f"{where}: {answer}, from CartConvert {az} {el} {rng}"))
    print(f"{os.path.basename(program)}: furthest from CartConvert: azimuth {largest[0]:.1e} degrees, "
          f"elevation {largest[1]:.1e} degrees, range {largest[2]:.1e} m")
    return cases


def main():
    try:
        check_programs()
    finally:
        if any(p.endswith(".exe") for p in PROGRAMS):
            subprocess.run([os.environ.get("ORVELLA_WINESERVER") or "wineserver", "-k"], env=wine_environment(),
                           timeout=60)
        shutil.rmtree(WORK, ignore_errors=True)
    return 1 if failures else 0


def check_programs():
    samples = sample_positions()
    for program in PROGRAMS:
        label = os.path.basename(program)
        named = dict(POINTS)
        named.update({f"grid {g}": p for g, p in zip(GRID, cartconvert([], GRID))})
        names, cases = check_positions(program, named, samples)
        check_all(f"{label}: positions of the table's points as CartConvert gives them",
                  cases[:len(named)])
        check_all(f"{label}: positions of the sample logs' frames as CartConvert gives them",
                  cases[len(named):])
        got = run(program, [], list(NO_POSITION.values()))
        check_all(f"{label}: no position nearer the centre than 50 km, or without finite coordinates",
                  [(answer is None, f"{name}: {answer}") for name, answer in zip(NO_POSITION, got)])
        check_all(f"{label}: look angles as CartConvert's local east, north and up give them",
                  check_look(program, samples))
        got = run(program, ["--station=0,0,0"], list(NO_POSITION.values()))
        check_all(f"{label}: no look angles where there is no position",
                  [(answer is None, f"{name}: {answer}") for name, answer in zip(NO_POSITION, got)])


if __name__ == "__main__":
    sys.exit(main())
