#!/usr/bin/env python3
"""The README's questions to the archive, each answered by its query or command as the README
writes it, against this test's own reading of the two stations' sample logs
(scripts/sample-log.py, with a frame of a stray GPS week added) and the passes the generator
made: frames per satellite per day, the last reception per satellite, the least and greatest
battery voltage per pass, the beacons both stations heard, the frames of one satellite between
two times. Works in a temporary folder of its own.
    archive_questions_test.py ORVELLA_DECODE"""
import collections
import datetime
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WORK = tempfile.mkdtemp(prefix="archive-questions-test-")
failures = 0


def check(name, expected, actual):
    global failures
    if expected == actual:
        print(f"ok: {name}")
    else:
        print(f"FAIL: {name}: expected {expected!r}, got {actual!r}")
        failures += 1


# The README's queries (each after its comment lines) and its command, in the archive section.
readme = open(os.path.join(TOP, "README.md"), encoding="utf-8").read()
section = readme[readme.index("The questions an operator asks every day"):]
sql_block = section[section.index("```sql\n") + 7:section.index("\n```", section.index("```sql\n"))]
queries = [q.strip() for q in re.split(r"(?:^--.*\n)+", sql_block, flags=re.M) if q.strip()]
sh_block = section[section.index("```sh\n") + 6:section.index("\n```", section.index("```sh\n"))]
command = [line for line in sh_block.split("\n") if line.startswith("orvella-decode")][0].split()
check("four queries and a command", (4, "orvella-decode"), (len(queries), command[0]))

logs = os.path.join(WORK, "logs")
subprocess.run([sys.executable, os.path.join(TOP, "scripts", "sample-log.py"), "--days=2", f"--out={logs}",
                f"--passes={logs}/passes.jsonl"], check=True)
# A frame whose GPS week a bit error turned from 2400 into 3400 (2045), received at Kiruna in
# the middle of the log.
kiruna_log = os.path.join(logs, "kiruna.log")
kiruna = open(kiruna_log).read().split("\n")[:-1]
middle = kiruna[len(kiruna) // 2]
stray = middle[:middle.index(" ") + 1 + 5] + "3" + middle[middle.index(" ") + 1 + 6:]
kiruna.insert(len(kiruna) // 2 + 1, stray)
open(kiruna_log, "w").write("\n".join(kiruna) + "\n")

db = os.path.join(WORK, "all.db")
for station in ("Kiruna", "Svalbard"):
    subprocess.run([PROGRAM, "--received", f"--station={station}", f"--archive={db}",
                    os.path.join(logs, station.lower() + ".log")], check=True, capture_output=True)


def query(sql):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True) as connection:
        return connection.execute(sql).fetchall()


# --- The logs as read here: a reception time, a blank, the 122 characters of a beacon line.
GPS_EPOCH = datetime.datetime(1980, 1, 6, tzinfo=datetime.timezone.utc)
LEAP = 18  # GPS ahead of UTC since 2017
HEAD = re.compile(r"F(.)(.)([01])([01])(\d{4})")
LEADING = re.compile(r"\d+(?:\.\d+)?")  # a field's number: its leading digits, as the window reads them


def number(field):
    found = LEADING.match(field)
    return found[0] if found else None


def utc_ns(week, seconds):
    """The true UTC of a GPS week and seconds text, in nanoseconds since 1970, exactly."""
    whole, _, fraction = seconds.partition(".")
    ns = (int(week) * 604800 + int(whole) - LEAP) * 10**9 + int(fraction.ljust(9, "0")[:9])
    return int(GPS_EPOCH.timestamp()) * 10**9 + ns


def received_ns(text):
    seconds, fraction = text[:-1].split(".")
    whole = datetime.datetime.fromisoformat(seconds + "+00:00")
    return int(whole.timestamp()) * 10**9 + int(fraction.ljust(9, "0"))


Frame = collections.namedtuple("Frame", "station received ns satellite utc utc_ns battery line")
frames = []
for station in ("Kiruna", "Svalbard"):
    for line in open(os.path.join(logs, station.lower() + ".log")).read().split("\n")[:-1]:
        received, beacon = line.split(" ", 1)
        head = HEAD.match(beacon)
        seconds = number(beacon[9:21]) if head else None
        ns = utc_ns(head[5], seconds) if seconds else None
        utc = datetime.datetime.fromtimestamp(ns // 10**9, datetime.timezone.utc).strftime("%Y-%m-%d") if ns else None
        count = number(beacon[93:96]) if ns else None
        battery = int(count) * 175540 / 4456448 if count else None
        frames.append(Frame(station, received, received_ns(received), "ORVE" + beacon[1], utc, ns, battery, beacon))

# Frames per satellite per day.
per_day = collections.Counter((f.satellite, f.utc) for f in frames)
by_day = lambda rows: sorted(rows, key=lambda r: (r[0], r[1] is not None, r[1] or ""))  # as SQL: NULL first
check("frames per satellite per day", by_day((s, d, n) for (s, d), n in per_day.items()), query(queries[0]))
check("the stray week is among them, in 2045", True, any(d and d.startswith("2045") for (_, d) in per_day))

# The last reception per satellite.
last = {}
for f in frames:
    if f.satellite not in last or f.ns > last[f.satellite].ns:
        last[f.satellite] = f
check("last reception per satellite",
      [(s, last[s].ns, last[s].received) for s in sorted(last)], query(queries[1]))

# The least and greatest battery voltage in each pass the generator made.
passes = [json.loads(line) for line in open(os.path.join(logs, "passes.jsonl"))]
per_pass = []
for p in passes:
    # The generator's AOS and LOS are the first and last beacons' UTC.
    aos, los = received_ns(p["aos"]), received_ns(p["los"])
    inside = [f for f in frames if f.satellite == p["satellite"] and f.station == p["station"]
              and f.utc_ns is not None and aos <= f.utc_ns <= los]
    volts = [f.battery for f in inside if f.battery is not None]
    per_pass.append((p["satellite"], p["station"], aos, los, len(inside),
                     round(min(volts), 9) if volts else None, round(max(volts), 9) if volts else None))
answered = {(r[0], r[1], r[2], r[3]): (r[0], r[1], r[2], r[3], r[4], None if r[5] is None else round(r[5], 9),
                                        None if r[6] is None else round(r[6], 9)) for r in query(queries[2])}
check("least and greatest battery voltage per pass", per_pass,
      [answered.get((p[0], p[1], p[2], p[3])) for p in per_pass])
check("as many passes as the generator made, and a stray frame's own", len(passes) + 1, len(answered))

# The beacons both stations heard: the same beacon line at both, the first reception first.
by_line = collections.defaultdict(list)
for f in frames:
    by_line[f.line].append(f)
both = []
for line, heard in by_line.items():
    if len({f.station for f in heard}) == 2:
        first = min(heard, key=lambda f: f.ns)
        both.append((first.ns, first.satellite, first.station, first.received))
got = query(queries[3])
check("beacons both stations heard", sorted(both),
      sorted((received_ns(r[4]), r[0], r[3], r[4]) for r in got))
check("each of them names both stations", True, all(set(r[2].split(",")) == {"Kiruna", "Svalbard"} for r in got))
print(f"  ({len(got)} of {len(by_line)} beacons heard by both)")

# --- All frames of one satellite between two times: the command, against the logs' lines.
run = subprocess.run([PROGRAM] + command[1:-1] + [db], capture_output=True, text=True, timeout=60)
option = {o.split("=")[0]: o.split("=", 1)[1] for o in command[1:-1]}
start = datetime.datetime.fromisoformat(option["--from"] + ":00+00:00")
end = datetime.datetime.fromisoformat(option["--to"] + ":00+00:00")
wanted = []
for f in frames:
    if f.satellite != option["--satellite"] or f.utc_ns is None:
        continue
    if int(start.timestamp()) * 10**9 <= f.utc_ns <= int(end.timestamp()) * 10**9:
        wanted.append((f.utc_ns, f.station, f.received + " " + f.line))
records = [json.loads(line) for line in run.stdout.split("\n")[:-1]]
check("the frames of one satellite between two times, in time order",
      [w[2] for w in sorted(wanted, key=lambda w: w[0])], [r["raw"] for r in records])
check("they are some", True, 0 < len(records) < len(frames))

shutil.rmtree(WORK)
print(f"{failures} failed")
sys.exit(1 if failures else 0)
