#!/usr/bin/env python3
"""orvella-decode --postgres: the frames written by the program itself into a real PostgreSQL
15 cluster made by the test (on a free loopback port, its socket in the test's folder), into
the table of docs/postgresql.sql. A log imported twice adds nothing, also when its reception
times are written another way; a CSV with the limits' states loads; a live run keeps every
frame once through the server's stop and start; a table of other columns, a missing table,
a password on the command line and a refused row each end with status 2 and the reason.
Works in a temporary folder of its own.
    postgres_feed_test.py ORVELLA_DECODE"""
import datetime
import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "..", "docs", "postgresql.sql")
WORK = tempfile.mkdtemp(prefix="postgres-feed-test-")
BIN = sorted(glob.glob("/usr/lib/postgresql/*/bin"))[-1]
AS_SERVER = ["runuser", "-u", "postgres", "--"] if os.getuid() == 0 else []
failures = 0

BASE = ("F1A101620345678.50000-2345678.901+4567890.123-3456789.012"
        "00000012.345-0000001.25000000000.0002552551000025-01200000100-999")


def check(name, expected, actual):
    global failures
    if expected == actual:
        print(f"ok: {name}")
    else:
        print(f"FAIL: {name}: expected {expected!r}, got {actual!r}")
        failures += 1


def path(name):
    return os.path.join(WORK, name)


def frame(i, satellite="1"):
    seconds = f"{100000 + 2.5 * i:012.5f}"
    return BASE[:1] + satellite + BASE[2:9] + seconds + BASE[21:]


def log_lines(first, count, iso=False):
    """Frames with a reception time in front, Unix seconds or the same instant in ISO 8601."""
    def when(i):
        seconds = 1700000000 + 2.5 * i
        if iso:
            return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).isoformat().replace("+00:00", "Z")
        return f"{seconds:.1f}"
    return "".join(f"{when(i)} {frame(i, '12345'[i % 5])}\n" for i in range(first, first + count))


def write(name, text, mode="w"):
    with open(path(name), mode) as f:
        f.write(text)


with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    PORT = s.getsockname()[1]
DATA = path("data")
CONNINFO = f"host=127.0.0.1 port={PORT} user=orvella dbname=postgres"


def server(*args):
    subprocess.run([*AS_SERVER, f"{BIN}/pg_ctl", "-D", DATA, *args], check=True, stdout=subprocess.DEVNULL)


def start():
    server("-l", path("server.log"), "-w", "-t", "60", "-o",
           f"-c listen_addresses=127.0.0.1 -p {PORT} -c unix_socket_directories={WORK} -c fsync=off", "start")


def psql(sql):
    return subprocess.run([f"{BIN}/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1",
                           "-p", str(PORT), "-U", "orvella", "-d", "postgres", "-c", sql],
                          capture_output=True, text=True, check=True).stdout.strip()


def decode(*args, timeout=300):
    return subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=timeout)


running = False
try:
    if AS_SERVER:
        shutil.chown(WORK, "postgres")
    subprocess.run([*AS_SERVER, f"{BIN}/initdb", "-D", DATA, "-U", "orvella", "-A", "trust", "--no-sync",
                    "-E", "UTF8", "--locale=C.UTF-8"], check=True, capture_output=True)
    start()
    running = True

    # Before the table is there, and with a table of other columns (the first release's,
    # without the key): refused, nothing written.
    write("small.log", log_lines(0, 10))
    run = decode("--received", f"--postgres={CONNINFO}", path("small.log"))
    check("no table: status 2 and the reason", (2, "orvella-decode: postgres: there is no table orvella_frames: "
                                                   "make it with docs/postgresql.sql\n"), (run.returncode, run.stderr))
    psql("CREATE TABLE orvella_frames (file text NOT NULL, line bigint NOT NULL, received timestamptz, "
         "station text, outcome text NOT NULL, raw text)")
    run = decode("--received", f"--postgres={CONNINFO}", path("small.log"))
    check("old table: status 2 and the missing column", (2, True),
          (run.returncode, "has no column received_ns (bigint)" in run.stderr))
    psql("DROP TABLE orvella_frames")
    psql(open(TABLE).read().replace("NULLS NOT DISTINCT", ""))
    run = decode("--received", f"--postgres={CONNINFO}", path("small.log"))
    check("a key that lets frames without a time double: refused", (2, True),
          (run.returncode, "no unique key on (station, received_ns, right(raw, 122))" in run.stderr))
    psql("DROP TABLE orvella_frames")
    psql(open(TABLE).read())

    # Usage errors: a password on the command line, a connection string libpq cannot read.
    for name, conninfo, words in [
        ("password in key=value", CONNINFO + " password=secret", "a password goes in PGPASSWORD or ~/.pgpass"),
        ("password in a URI", f"postgresql://orvella:secret@127.0.0.1:{PORT}/postgres", "a password goes in"),
        ("not a connection string", "host", "--postgres: missing \"=\" after \"host\""),
    ]:
        run = decode(f"--postgres={conninfo}", path("small.log"))
        check(f"{name}: status 2 and the reason", (2, True), (run.returncode, words in run.stderr))
    check("nothing written after the errors", "0", psql("SELECT count(*) FROM orvella_frames"))

    # 100,000 frames from each of two stations, then the same log again, with its times in
    # another notation: nothing added the second time.
    write("big.log", log_lines(0, 100000))
    write("big-iso.log", log_lines(0, 100000, iso=True))
    for station in ("Kiruna", "Svalbard"):
        run = decode("--received", f"--station={station}", f"--postgres={CONNINFO}", path("big.log"))
        check(f"{station}: status and summary",
              (0, "orvella-decode: postgres: 100000 frames written, 100000 added, 0 already there\n"),
              (run.returncode, run.stderr))
    run = decode("--received", "--station=Kiruna", f"--postgres={CONNINFO}", path("big-iso.log"))
    check("again, in ISO times: nothing added",
          (0, "orvella-decode: postgres: 100000 frames written, 0 added, 100000 already there\n"),
          (run.returncode, run.stderr))
    check("200,000 rows", "200000", psql("SELECT count(*) FROM orvella_frames"))
    check("rows per station and satellite", "Kiruna|ORVE1|20000\nKiruna|ORVE5|20000\nSvalbard|ORVE3|20000",
          psql("SELECT station, satellite, count(*) FROM orvella_frames WHERE satellite IN ('ORVE1', 'ORVE5') "
               "AND station = 'Kiruna' OR satellite = 'ORVE3' AND station = 'Svalbard' GROUP BY 1, 2 ORDER BY 1, 2"))
    check("the exact reception instant", "1700000002500000000|2023-11-14 22:13:22.5+00",
          psql("SET TIME ZONE 'UTC'; SELECT received_ns, received FROM orvella_frames WHERE line = 2 "
               "AND station = 'Kiruna'"))

    # Frames without a station or reception time are one frame each too; with --limits the
    # states go into their column.
    write("plain.log", "".join(frame(i) + "\n" for i in range(5)))
    write("limits.toml", "[limits]\nbattery_voltage = { red_low = 10.5 }\nbattery_temp = { yellow_high = 10 }\n")
    for attempt in (1, 2):
        run = decode(f"--limits={path('limits.toml')}", f"--postgres={CONNINFO}", path("plain.log"))
        check(f"no station, no time, import {attempt}: status", 0, run.returncode)
    check("no station, no time: five rows, once", "5", psql("SELECT count(*) FROM orvella_frames WHERE station IS NULL"))
    # The frame's battery count is 255 (10.04 V) and its battery temperature 25 °C.
    check("the limits' states", "battery_voltage=red_low battery_temp=yellow_high",
          psql("SELECT DISTINCT limits FROM orvella_frames WHERE station IS NULL"))

    # A row the table refuses (a check of the operator's): not retried, status 2, the reason.
    psql("ALTER TABLE orvella_frames ADD CONSTRAINT not_here CHECK (station <> 'Elsewhere')")
    write("refused.log", log_lines(200000, 10))
    started = time.monotonic()
    run = decode("--received", "--station=Elsewhere", f"--postgres={CONNINFO}", path("refused.log"))
    check("refused row: status 2, the server's words and the counts", (2, True, True),
          (run.returncode, "violates check constraint \"not_here\"" in run.stderr,
           run.stderr.endswith("; 0 frames written, 10 not written\n")))
    check("refused row: no retry", True, time.monotonic() - started < 5)
    psql("ALTER TABLE orvella_frames DROP CONSTRAINT not_here")

    # Live through an outage: the server stops in the middle of a run and starts again; every
    # frame is there once.
    write("live.log", "")
    follower = subprocess.Popen([PROGRAM, "--follow", "--received", "--station=Live", f"--postgres={CONNINFO}",
                                 path("live.log")], stderr=subprocess.PIPE, text=True)
    write("live.log", log_lines(0, 1000), "a")
    deadline = time.monotonic() + 10
    while psql("SELECT count(*) FROM orvella_frames WHERE station = 'Live'") != "1000" and time.monotonic() < deadline:
        time.sleep(0.1)
    check("live: the first frames within the wait", "1000", psql("SELECT count(*) FROM orvella_frames WHERE station = 'Live'"))
    server("-m", "fast", "-w", "stop")
    running = False
    write("live.log", log_lines(1000, 1000), "a")
    time.sleep(2)
    start()
    running = True
    write("live.log", log_lines(2000, 1000), "a")
    deadline = time.monotonic() + 30
    while psql("SELECT count(*) FROM orvella_frames WHERE station = 'Live'") != "3000" and time.monotonic() < deadline:
        time.sleep(0.2)
    follower.send_signal(signal.SIGTERM)
    _, err = follower.communicate(timeout=60)
    check("outage: ends by the signal, having retried", (143, True, True),
          (follower.returncode, "; retrying" in err, "postgres: written again" in err))
    check("outage: the summary", "orvella-decode: postgres: 3000 frames written, 3000 added, 0 already there",
          err.splitlines()[-1])
    check("outage: every frame there, once", "3000|3000",
          psql("SELECT count(*), count(DISTINCT received_ns) FROM orvella_frames WHERE station = 'Live'"))
finally:
    if running:
        subprocess.run([*AS_SERVER, f"{BIN}/pg_ctl", "-D", DATA, "-m", "immediate", "stop"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(WORK, ignore_errors=True)

print("FAILED" if failures else "passed")
sys.exit(1 if failures else 0)
