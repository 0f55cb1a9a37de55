#!/usr/bin/env python3
"""The feeds side by side with their references, in one run, on servers of its own on
loopback ports (a 1.x influxd, a PostgreSQL 15 cluster), in a temporary folder:

  influx    orvella-decode --influx on an N-frame log, against a plain client (Python's
            http.client on one kept connection) that posts the decoder's own line protocol,
            already written to a file, to the same influxd in batches of 5,000
  postgres  orvella-decode --postgres on the same log into an empty orvella_frames, against
            psql's \\copy of the decoder's CSV into the same emptied table
  decoder   orvella-decode's own processor time with --influx, against --format=influx to a
            file; and instructions per frame of each, by callgrind (the difference of a run of
            2M and one of M frames, divided by M, so that start-up drops out)

Each pair runs --repeat times in turn, and the best wall time of each counts.

    bench/feed_bench.py [--build DIR] [--frames N] [--repeat R] [--callgrind-frames M]
"""
import argparse
import glob
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BASE = ("F1A101620345678.50000-2345678.901+4567890.123-3456789.012"
        "00000012.345-0000001.25000000000.0002552551000025-01200000100-999")

parser = argparse.ArgumentParser()
parser.add_argument("--build", default=str(ROOT / "build" / "release"))
parser.add_argument("--frames", type=int, default=1_000_000)
parser.add_argument("--repeat", type=int, default=2)
parser.add_argument("--callgrind-frames", type=int, default=10_000)
args = parser.parse_args()
PROGRAM = str(Path(args.build) / "cli" / "orvella-decode")
WORK = tempfile.mkdtemp(prefix="feed-bench-")
AS_SERVER = ["runuser", "-u", "postgres", "--"] if os.getuid() == 0 else []


def path(name):
    return os.path.join(WORK, name)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_log(name, count):
    """Frames of five satellites, 2.5 s apart, each with its reception time."""
    with open(path(name), "w") as f:
        for i in range(count):
            seconds = f"{100000 + 0.5 * (i % 1000000):012.5f}"
            line = BASE[:1] + "12345"[i % 5] + BASE[2:9] + seconds + BASE[21:]
            f.write(f"{1700000000 + 0.5 * i:.1f} {line}\n")


def timed(command, stdout=None):
    """Wall seconds and the child's processor seconds (user + system)."""
    started = time.monotonic()
    child = subprocess.Popen(command, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - started
    err = child.stderr.read().decode()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[0]} failed: {err}")
    return wall, usage.ru_utime + usage.ru_stime


def instructions(command, stdout=subprocess.DEVNULL):
    out = path("callgrind.out")
    run = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *command],
                         stdout=stdout, stderr=subprocess.PIPE, text=True)
    match = re.search(r"Collected : (\d+)", run.stderr)
    if run.returncode != 0 or not match:
        sys.exit(f"callgrind failed: {run.stderr[-2000:]}")
    return int(match.group(1))


influxd = pg_data = None
try:
    # influxd
    http_port, rpc = free_port(), free_port()
    with open(path("influxdb.conf"), "w") as f:
        f.write(f"""reporting-disabled = true
bind-address = "127.0.0.1:{rpc}"
[meta]
  dir = "{path('meta')}"
[data]
  dir = "{path('data')}"
  wal-dir = "{path('wal')}"
  query-log-enabled = false
[http]
  bind-address = "127.0.0.1:{http_port}"
  log-enabled = false
[monitor]
  store-enabled = false
[continuous_queries]
  enabled = false
""")
    influxd = subprocess.Popen([shutil.which("influxd"), "-config", path("influxdb.conf")],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        try:
            urllib.request.urlopen(f"http://127.0.0.1:{http_port}/ping", timeout=2)
            break
        except OSError:
            time.sleep(0.05)

    def influx_query(q, db=None):
        url = f"http://127.0.0.1:{http_port}/query?" + urllib.parse.urlencode({"q": q, **({"db": db} if db else {})})
        return json.loads(urllib.request.urlopen(urllib.request.Request(url, data=b""), timeout=600).read())

    def influx_count(db):
        series = influx_query("SELECT count(raw) FROM orvella_beacon", db)["results"][0].get("series")
        return series[0]["values"][0][1] if series else 0

    # PostgreSQL
    if AS_SERVER:
        shutil.chown(WORK, "postgres")
    pg_bin = sorted(glob.glob("/usr/lib/postgresql/*/bin"))[-1]
    pg_port = free_port()
    pg_data = path("pg")
    subprocess.run([*AS_SERVER, f"{pg_bin}/initdb", "-D", pg_data, "-U", "orvella", "-A", "trust", "--no-sync",
                    "-E", "UTF8", "--locale=C.UTF-8"], check=True, capture_output=True)
    subprocess.run([*AS_SERVER, f"{pg_bin}/pg_ctl", "-D", pg_data, "-l", path("pg.log"), "-w", "-o",
                    f"-c listen_addresses=127.0.0.1 -p {pg_port} -c unix_socket_directories={WORK}", "start"],
                   check=True, stdout=subprocess.DEVNULL)
    conninfo = f"host=127.0.0.1 port={pg_port} user=orvella dbname=postgres"
    psql = [f"{pg_bin}/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", str(pg_port),
            "-U", "orvella", "-d", "postgres"]
    subprocess.run([*psql, "-f", str(ROOT / "docs" / "postgresql.sql")], check=True)

    n = args.frames
    write_log("bench.log", n)
    common = ["--received", "--station=Kiruna"]
    subprocess.run([PROGRAM, *common, "--format=influx", path("bench.log")], stdout=open(path("points.lp"), "wb"),
                   check=True)
    subprocess.run([PROGRAM, *common, "--format=csv", path("bench.log")], stdout=open(path("frames.csv"), "wb"),
                   check=True)
    csv_columns = open(path("frames.csv")).readline().strip()

    def plain_client(db):
        started = time.monotonic()
        connection = http.client.HTTPConnection("127.0.0.1", http_port, timeout=600)
        batch = []
        def post():
            connection.request("POST", f"/write?db={db}", body=b"".join(batch))
            reply = connection.getresponse()
            reply.read()
            if reply.status != 204:
                sys.exit(f"plain client: HTTP {reply.status}")
            batch.clear()
        with open(path("points.lp"), "rb") as points:
            for line in points:
                batch.append(line)
                if len(batch) == 5000:
                    post()
        if batch:
            post()
        return time.monotonic() - started

    results = {"plain client": [], "--influx": [], "psql copy": [], "--postgres": [],
               "--format=influx to a file": [], "--influx (processor)": [], "file (processor)": []}
    for r in range(args.repeat):
        for db in (f"plain{r}", f"feed{r}"):
            influx_query(f"CREATE DATABASE {db}")
        results["plain client"].append(plain_client(f"plain{r}"))
        wall, cpu = timed([PROGRAM, *common, f"--influx=http://127.0.0.1:{http_port}/write?db=feed{r}",
                           path("bench.log")])
        results["--influx"].append(wall)
        results["--influx (processor)"].append(cpu)
        assert influx_count(f"feed{r}") == n == influx_count(f"plain{r}"), "every point is there"
        wall, cpu = timed([PROGRAM, *common, "--format=influx", path("bench.log")], stdout=open(path("out.lp"), "wb"))
        results["--format=influx to a file"].append(wall)
        results["file (processor)"].append(cpu)

        subprocess.run([*psql, "-c", "TRUNCATE orvella_frames"], check=True)
        started = time.monotonic()
        subprocess.run([*psql, "-c", f"\\copy orvella_frames ({csv_columns}) FROM '{path('frames.csv')}' "
                        "WITH (FORMAT csv, HEADER match)"], check=True)
        results["psql copy"].append(time.monotonic() - started)
        subprocess.run([*psql, "-c", "TRUNCATE orvella_frames"], check=True)
        wall, _ = timed([PROGRAM, *common, f"--postgres={conninfo}", path("bench.log")])
        results["--postgres"].append(wall)
        for db in (f"plain{r}", f"feed{r}"):
            influx_query(f"DROP DATABASE {db}")

    best = {k: min(v) for k, v in results.items()}
    print(f"{n} frames, best of {args.repeat}:")
    for key, value in best.items():
        print(f"  {key:28} {value:8.2f} s   ({n / value:,.0f} frames/s)" if "processor" not in key
              else f"  {key:28} {value:8.2f} s of processor")
    print(f"  --influx / plain client           {best['--influx'] / best['plain client']:.2f} (at most 1.2)")
    ratio = best["--postgres"] / best["psql copy"]
    print(f"  --postgres / psql copy            {ratio:.2f} (at most 1.5)")
    print(f"  processor --influx / to a file    "
          f"{best['--influx (processor)'] / best['file (processor)']:.2f} (at most 1.2)")

    # Instructions per frame, by callgrind.
    m = args.callgrind_frames
    write_log("m.log", m)
    write_log("2m.log", 2 * m)
    influx_query("CREATE DATABASE counted")
    per_frame = {}
    for name, options in [("--format=influx to a file", ["--format=influx"]),
                          ("--influx", [f"--influx=http://127.0.0.1:{http_port}/write?db=counted"])]:
        counts = [instructions([PROGRAM, *common, *options, path(log)]) for log in ("m.log", "2m.log")]
        per_frame[name] = (counts[1] - counts[0]) / m
        print(f"  instructions a frame, {name:26} {per_frame[name]:,.0f}")
    print(f"  instructions --influx / to a file {per_frame['--influx'] / per_frame['--format=influx to a file']:.2f}")
finally:
    if influxd:
        influxd.terminate()
        influxd.wait()
    if pg_data and os.path.exists(pg_data):
        subprocess.run([*AS_SERVER, f"{pg_bin}/pg_ctl", "-D", pg_data, "-m", "immediate", "stop"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(WORK, ignore_errors=True)
