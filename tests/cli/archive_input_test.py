#!/usr/bin/env python3
"""orvella-decode with archives as inputs: the records read back from an archive are those the
log gave, byte for byte in every format, in time order; --satellite, --from, --to (and --station
of an archive) take the same frames from a log and from an archive, as worked out here from the
frames' GPS weeks and seconds; --archive=all.db a.db b.db merges two stations' archives, and
merging again adds nothing; one reception written in five time notations is one frame. Works in
a temporary folder of its own.
    archive_input_test.py ORVELLA_DECODE"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
WORK = tempfile.mkdtemp(prefix="archive-input-test-")
failures = 0


def check(name, expected, actual):
    global failures
    if expected == actual:
        print(f"ok: {name}")
    else:
        print(f"FAIL: {name}: expected {expected!r}, got {actual!r}")
        failures += 1


def path(name):
    return os.path.join(WORK, name)


def decode(*args):
    return subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=60)


def query(db, sql):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True) as connection:
        return connection.execute(sql).fetchall()


BASE = ("F1A101620345678.50000-2345678.901+4567890.123-3456789.012"
        "00000012.345-0000001.25000000000.0002552551000025-01200000100-999")


def put(line, first, text):
    return line[:first - 1] + text + line[first - 1 + len(text):]


# The mixed log of the other tests (hostile characters, stopped frames, reception times), and
# frames of three satellites out of time order.
lines = subprocess.run([sys.executable, os.path.join(HERE, "test_frames.py"), "--received"],
                       capture_output=True, text=True, check=True).stdout.split("\n")[:-1]
for k, seconds in enumerate([345905, 345860, 345990, 345830, 345950, 345875]):
    lines.append(put(put(BASE, 10, f"{seconds:06d}.00000"), 2, str(1 + k % 3)))  # satellite ORVE1 to 3
log = path("station.log")
with open(log, "w", encoding="utf-8") as f:
    f.write("\n".join(lines[:3] + ["not a beacon line"] + lines[3:]) + "\n")

kiruna, svalbard = path("kiruna.db"), path("svalbard.db")
for station, db in (("Kiruna", kiruna), ("Svalbard", svalbard)):
    r = decode("--received", f"--station={station}", f"--archive={db}", log)
    check(f"{station}: archived", 0, r.returncode)

# --- Byte for byte: every record of the log again from the archive, in each format.
for form in ("json", "csv", "influx", "text"):
    from_log = decode(f"--format={form}", "--received", "--station=Kiruna", log)
    from_archive = decode(f"--format={form}", kiruna)
    check(f"{form}: status 0 both ways", (0, 0), (from_log.returncode, from_archive.returncode))
    if form == "text":  # records parted by blank lines
        as_set = lambda out: sorted(out.strip("\n").split("\n\n"))
    elif form == "csv":  # the header first
        as_set = lambda out: [out.split("\n")[0]] + sorted(out.split("\n")[1:])
    else:
        as_set = lambda out: sorted(out.split("\n"))
    check(f"{form}: the archive's records are the log's", as_set(from_log.stdout), as_set(from_archive.stdout))

# --- In time order: by the frames' true UTC, those without a time first.
GPS_EPOCH, LEAP = 315964800, 15  # 1980-01-06 in Unix seconds; GPS was 15 s ahead of UTC in 2011


def exact_utc(record):
    if "gps_seconds" not in record or record.get("gps_seconds") is None:
        return None
    return GPS_EPOCH + record["gps_week"] * 604800 + record["gps_seconds"] - LEAP


records = [json.loads(line) for line in decode("--format=json", kiruna).stdout.split("\n")[:-1]]
times = [exact_utc(r) for r in records]
check("from an archive in time order", sorted(times, key=lambda t: (t is not None, t or 0)), times)

# --- The selections: the same frames from the log and from the archive, as worked out here.
log_records = [json.loads(line) for line in
               decode("--format=json", "--received", "--station=Kiruna", log).stdout.split("\n")[:-1]]
UTC_2011_01_27 = 1296086400  # 2011-01-27T00:00:00Z: 15,001 days after 1970-01-01


def expected(satellites=None, start=None, end=None):
    taken = []
    for r in log_records:
        t = exact_utc(r)
        if (start is not None or end is not None) and t is None:
            continue
        if start is not None and t < start or end is not None and t > end:
            continue
        if satellites is not None and r.get("satellite") not in satellites:
            continue
        taken.append(json.dumps(r, sort_keys=True))
    return sorted(taken)


selections = [
    ("one satellite", ["--satellite=ORVE2"], expected({"ORVE2"})),
    ("two satellites", ["--satellite=ORVE2,ORVE3"], expected({"ORVE2", "ORVE3"})),
    ("from a minute", ["--from=2011-01-27T00:01"], expected(start=UTC_2011_01_27 + 60)),
    ("to a second with a zone", ["--to=2011-01-27T01:01:30+01:00"], expected(end=UTC_2011_01_27 + 90)),
    ("a range", ["--from=2011-01-27 00:00:30", "--to=2011-01-27T00:04"],
     expected(start=UTC_2011_01_27 + 30, end=UTC_2011_01_27 + 240)),
    ("a whole day", ["--from=2011-01-27", "--to=2011-01-27"],
     expected(start=UTC_2011_01_27, end=UTC_2011_01_27 + 86400 - 1e-6)),
    ("a day with no frame", ["--from=2011-01-28"], []),
    ("a satellite and a range", ["--satellite=ORVE1", "--from=2011-01-27T00:02"],
     expected({"ORVE1"}, start=UTC_2011_01_27 + 120)),
]
for name, options, want in selections:
    got_log = decode("--format=json", "--received", "--station=Kiruna", *options, log)
    got_archive = decode("--format=json", *options, kiruna)
    as_sorted = lambda out: sorted(json.dumps(json.loads(line), sort_keys=True) for line in out.split("\n")[:-1])
    check(f"{name}: from the log", want, as_sorted(got_log.stdout))
    check(f"{name}: from the archive", want, as_sorted(got_archive.stdout))
    check(f"{name}: status", (1 if not want else 0,) * 2, (got_log.returncode, got_archive.returncode))
check("the selections are not all the frames", True, all(len(w) < len(log_records) for _, _, w in selections))

# --- Merging two stations' archives, and again.
merged = path("all.db")
r = decode(f"--archive={merged}", kiruna, svalbard)
n = len(query(kiruna, "SELECT key FROM frames"))
check("merged: every frame of both", (0, f"orvella-decode: {merged}: {2 * n} frames added, 0 already there\n"),
      (r.returncode, r.stderr))
r = decode(f"--archive={merged}", kiruna, svalbard, merged)
check("merged again: nothing added", (0, f"orvella-decode: {merged}: 0 frames added, {4 * n} already there\n"),
      (r.returncode, r.stderr))
check("merged: each station's frames as its own archive holds them",
      [query(db, "SELECT file, line, station, prefix, frame FROM frames ORDER BY key") for db in (kiruna, svalbard)],
      [query(merged, f"SELECT file, line, station, prefix, frame FROM frames WHERE station = '{s}' ORDER BY key")
       for s in ("Kiruna", "Svalbard")])
check("merged: every beacon heard by both stations",
      [(n, n, n)], query(merged, "SELECT count(*), sum(station_count = 2), "
                                 "sum(stations IN ('Kiruna,Svalbard', 'Svalbard,Kiruna')) FROM beacons"))
r = decode("--format=json", "--station=Svalbard", merged)
check("--station of an archive: only its frames", sorted(decode("--format=json", svalbard).stdout.split("\n")),
      sorted(r.stdout.split("\n")))

# --- One reception in five notations of its time is one frame.
frame = put(BASE, 10, "345700.00000")
notations = ["2011-01-27T00:01:20Z", "2011-01-27T02:01:20+02:00", "2011-01-27T01:01:20+0100",
             "2011-01-26T23:01:20-01", "1296086480"]
five = path("five.log")
with open(five, "w") as f:
    f.write("".join(f"{t} {frame}\n" for t in notations))
once = path("once.db")
r = decode("--received", "--station=Kiruna", f"--archive={once}", five)
check("five notations of one instant: one frame", (0, f"orvella-decode: {once}: 1 frames added, 4 already there\n"),
      (r.returncode, r.stderr))
check("five notations: the first as written", [("2011-01-27T00:01:20Z ", 1296086480_000000000)],
      query(once, "SELECT prefix, received_ns FROM frames"))

# --- Errors: an input that is not an archive of ours, and times that cannot be.
other = path("other.db")
with sqlite3.connect(other) as connection:
    connection.execute("CREATE TABLE t (a)")
r = decode("--format=json", other)
check("another program's database: status 2 and the reason",
      (2, f"orvella-decode: {other}: not an archive of orvella-decode (it holds a table \"t\" that "
          "orvella-decode does not make)\n"), (r.returncode, r.stderr))
for options, said in [(["--from=2011-01-28", "--to=2011-01-27"], "--from is after --to"),
                      (["--from=yesterday"], "--from 'yesterday': use an ISO 8601 date or time, 2011-01-27 or "
                                             "2011-01-27T06:00:00Z"),
                      (["--satellite=ORVE1,"], "satellites 'ORVE1,': use names separated by commas")]:
    r = decode(*options, kiruna)
    check(f"{options}: a usage error", (2, f"orvella-decode: {said}\n"), (r.returncode, r.stderr.split("Try")[0]))

shutil.rmtree(WORK)
print(f"{failures} failed")
sys.exit(1 if failures else 0)
