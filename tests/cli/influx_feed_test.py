#!/usr/bin/env python3
"""orvella-decode --influx: the points written by the program itself, in batches, to a real
influxd (1.x) started on free loopback ports, and to fake servers on loopback that check a
2.x request and answer 401, 413 and 500. A 200,000-frame log from two stations comes back
whole, its counts per satellite and station those of the archive written in the same runs;
a live run keeps every point through the server's stop and start; a failing server ends the
run with status 2, its message and the points written and not written. Works in a temporary
folder of its own.
    influx_feed_test.py ORVELLA_DECODE"""
import http.server
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import tomllib
import urllib.error
import urllib.parse
import urllib.request

PROGRAM = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
WORK = tempfile.mkdtemp(prefix="influx-feed-test-")
SATELLITES = ["ORVE1", "ORVE2", "ORVE3", "ORVE4", "ORVE5"]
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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def frame(i, satellite="1"):
    """A full frame whose GPS seconds count up with i, 2.5 s apart."""
    seconds = f"{100000 + 2.5 * i:012.5f}"
    return BASE[:1] + satellite + BASE[2:9] + seconds + BASE[21:]


def log_lines(first, count, satellites="12345"):
    """Frames with a reception time (Unix seconds) in front, the satellites in turn."""
    return "".join(f"{1700000000 + 2.5 * i:.1f} {frame(i, satellites[i % len(satellites)])}\n"
                   for i in range(first, first + count))


class Influxd:
    """A real influxd on free loopback ports, with its data in WORK; stopped and started again
    on the same data."""

    def __init__(self):
        self.port, rpc = free_port(), free_port()
        self.conf = path("influxdb.conf")
        with open(self.conf, "w") as f:
            f.write(f"""reporting-disabled = true
bind-address = "127.0.0.1:{rpc}"
[meta]
  dir = "{path('meta')}"
[data]
  dir = "{path('data')}"
  wal-dir = "{path('wal')}"
  query-log-enabled = false
[http]
  bind-address = "127.0.0.1:{self.port}"
  log-enabled = false
[monitor]
  store-enabled = false
[continuous_queries]
  enabled = false
""")
        self.process = None
        self.start()
        self.query("CREATE DATABASE orvella", post=True)

    def start(self):
        self.process = subprocess.Popen([shutil.which("influxd"), "-config", self.conf],
                                        stdout=subprocess.DEVNULL, stderr=open(path("influxd.log"), "a"))
        for _ in range(200):
            try:
                urllib.request.urlopen(f"http://127.0.0.1:{self.port}/ping", timeout=2)
                return
            except OSError:
                time.sleep(0.05)
        sys.exit("influxd did not start")

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=30)
            self.process = None

    def query(self, q, db=None, post=False):
        params = {"q": q, **({"db": db} if db else {})}
        url = f"http://127.0.0.1:{self.port}/query?" + urllib.parse.urlencode(params)
        reply = urllib.request.urlopen(urllib.request.Request(url, data=b"" if post else None), timeout=30)
        return json.loads(reply.read())["results"][0]

    def counts(self, db):
        """Points per (satellite, station)."""
        result = self.query("SELECT count(raw) FROM orvella_beacon GROUP BY satellite, station", db)
        return {(s["tags"]["satellite"], s["tags"]["station"]): s["values"][0][1] for s in result.get("series", [])}

    def url(self, db):
        return f"http://127.0.0.1:{self.port}/write?db={db}"


class Fake(http.server.ThreadingHTTPServer):
    """A server on loopback that answers every POST as `answer(handler, body)` says and keeps
    the requests."""

    def __init__(self, answer):
        self.answer = answer
        self.requests = []
        super().__init__(("127.0.0.1", 0), FakeHandler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def port(self):
        return self.server_address[1]


class FakeHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        self.server.requests.append((time.monotonic(), self.path, dict(self.headers), body))
        status, reply = self.server.answer(self, body)
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def decode(*args, timeout=120):
    return subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=timeout)


def write(name, text, mode="w"):
    with open(path(name), mode) as f:
        f.write(text)


def points_in(requests):
    return sum(body.count(b"\n") for _, _, _, body in requests)


influxd = None
try:
    # 2.x: the path, the organisation and bucket, the token and the body are what the server
    # needs; a wrong token is refused with the server's words, and nothing is retried.
    write("token", "s3cret\n")
    write("small.log", log_lines(0, 12))
    accepted = Fake(lambda h, body: (204, b"") if h.headers["Authorization"] == "Token s3cret"
                    else (401, b'{"code":"unauthorized","message":"unauthorized access"}'))
    v2 = f"http://127.0.0.1:{accepted.port}/api/v2/write?org=orbit&bucket=beacons"
    run = decode("--received", "--station=Kiruna", f"--influx={v2}", f"--influx-token-file={path('token')}",
                 "--influx-batch=5", path("small.log"))
    check("2.x: status", 0, run.returncode)
    check("2.x: nothing on standard output", "", run.stdout)
    check("2.x: the summary", "orvella-decode: influx: 12 points written\n", run.stderr)
    check("2.x: batches of at most 5 points", [5, 5, 2], [b.count(b"\n") for _, _, _, b in accepted.requests])
    _, target, headers, body = accepted.requests[0]
    check("2.x: path and query", "/api/v2/write?org=orbit&bucket=beacons", target)
    check("2.x: content type", "text/plain; charset=utf-8", headers.get("Content-Type"))
    check("2.x: the first point", b"orvella_beacon,satellite=ORVE1,station=Kiruna outcome=\"full\"",
          body.split(b"\n")[0][:60])
    check("2.x: the first point's time", b" 1700000000000000000", body.split(b"\n")[0][-20:])

    write("wrong", "guess\n")
    accepted.requests.clear()
    run = decode("--received", f"--influx={v2}", f"--influx-token-file={path('wrong')}", path("small.log"))
    check("wrong token: status", 2, run.returncode)
    check("wrong token: the server's words and the count",
          "orvella-decode: influx: HTTP 401: unauthorized access; 0 points written, 12 not written\n", run.stderr)
    check("wrong token: one request, no retry", 1, len(accepted.requests))

    # Usage errors: a URL of neither form, 2.x without a token, an empty token file.
    write("empty", "\n")
    accepted.requests.clear()
    for name, args, words in [
        ("no API path", ["--influx=http://127.0.0.1:1/"], "must end in /write?db=NAME"),
        ("1.x without db", ["--influx=http://127.0.0.1:1/write"], "must end in /write?db=NAME"),
        ("not http", ["--influx=file:///write?db=x"], "must begin with http:// or https://"),
        ("2.x without token", [f"--influx={v2}"], "needs --influx-token-file"),
        ("empty token", [f"--influx={v2}", f"--influx-token-file={path('empty')}"], "the token file is empty"),
        ("missing token file", [f"--influx={v2}", f"--influx-token-file={path('none')}"], "No such file"),
        ("batch of 0", ["--influx-batch=0"], "whole number from 1"),
    ]:
        run = decode(*args, path("small.log"))
        check(f"{name}: status 2 and its reason", (2, True), (run.returncode, words in run.stderr))
    check("no request after a usage error", 0, len(accepted.requests))

    # 413: too large a body is refused for good, with a hint at the batch size.
    too_large = Fake(lambda h, body: (413, b'{"error":"Request Entity Too Large"}'))
    run = decode("--received", f"--influx=http://127.0.0.1:{too_large.port}/write?db=x", path("small.log"))
    check("413: status", 2, run.returncode)
    check("413: the server's words, the hint and the count",
          "orvella-decode: influx: HTTP 413: Request Entity Too Large (a smaller --influx-batch may fit the "
          "server's body limit); 0 points written, 12 not written\n", run.stderr)

    # 500: retried with backoff until the time limit, then status 2; the second batch is
    # written before the server fails for good.
    answers = iter([(204, b"")])
    failing = Fake(lambda h, body: next(answers, (500, b'{"error":"engine: cache full"}')))
    started = time.monotonic()
    run = decode("--received", f"--influx=http://127.0.0.1:{failing.port}/write?db=x", "--influx-batch=6",
                 "--feed-timeout=2", path("small.log"))
    took = time.monotonic() - started
    check("500: status", 2, run.returncode)
    check("500: said once that it retries", 1, run.stderr.count("HTTP 500: engine: cache full; retrying"))
    check("500: the reason, how long it retried, and the counts",
          True, run.stderr.endswith("influx: HTTP 500: engine: cache full (retried for 2 s); "
                                    "6 points written, 6 not written\n"))
    check("500: retried more than once, with backoff (fewer than 20 tries in 2 s)",
          True, 3 <= len(failing.requests) - 1 < 20)
    check("500: gave up after about 2 s", True, 1.9 < took < 10)

    # A server that fails for a while and then takes the points: nothing lost.
    answers = iter([(503, b'{"error":"service unavailable"}'), (500, b"{}"), (204, b"")])
    recovering = Fake(lambda h, body: next(answers, (204, b"")))
    run = decode("--received", f"--influx=http://127.0.0.1:{recovering.port}/write?db=x", path("small.log"))
    check("recovered: status", 0, run.returncode)
    check("recovered: told of the retry, of the recovery, and summed up",
          ["orvella-decode: influx: HTTP 503: service unavailable; retrying", "orvella-decode: influx: written again",
           "orvella-decode: influx: 12 points written"], run.stderr.splitlines())
    check("recovered: the batch sent three times, all points", 36, points_in(recovering.requests))

    # No server at all: the same, with the reason that no answer came.
    run = decode("--received", f"--influx=http://127.0.0.1:{free_port()}/write?db=x", "--feed-timeout=1",
                 path("small.log"))
    check("no server: status 2 and the reason", (2, True),
          (run.returncode, "no answer from the server" in run.stderr and "0 points written, 12 not written"
           in run.stderr))

    # A server that takes the request and never answers: a stop signal ends the run within
    # its grace of 2 s, with the points not written.
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen()
    held = []
    threading.Thread(target=lambda: held.append(silent.accept()), daemon=True).start()
    follower = subprocess.Popen([PROGRAM, "--follow", "--received",
                                 f"--influx=http://127.0.0.1:{silent.getsockname()[1]}/write?db=x", path("small.log")],
                                stderr=subprocess.PIPE, text=True)
    time.sleep(1)
    follower.send_signal(signal.SIGTERM)
    stopped = time.monotonic()
    try:
        _, err = follower.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        follower.kill()
        _, err = follower.communicate()
    check("silent server: ends by the signal within the grace, with what was not written",
          (143, True, "orvella-decode: influx: stopped before the server answered; 0 points written, 12 not written\n"),
          (follower.returncode, time.monotonic() - stopped < 6, err))
    silent.close()

    # Live: each line appended reaches the server within a second.
    live = Fake(lambda h, body: (204, b""))
    write("live.log", "")
    follower = subprocess.Popen([PROGRAM, "--follow", "--received", f"--influx=http://127.0.0.1:{live.port}/write?db=x",
                                 path("live.log")], stderr=subprocess.PIPE, text=True)
    delays = []
    for i in range(3):
        time.sleep(0.3)
        written = time.monotonic()
        write("live.log", log_lines(i, 1), "a")
        while points_in(live.requests) < i + 1 and time.monotonic() - written < 5:
            time.sleep(0.01)
        delays.append(live.requests[-1][0] - written if points_in(live.requests) == i + 1 else None)
    follower.send_signal(signal.SIGTERM)
    _, err = follower.communicate(timeout=30)
    check("live: every point within a second", [True] * 3, [d is not None and d < 1.0 for d in delays])
    check("live: ends by the signal, with the summary", (143, "orvella-decode: influx: 3 points written\n"),
          (follower.returncode, err))

    # The real influxd: 200,000 frames heard by two stations, stored into an archive in the
    # same run; every point is there, counted as the archive counts.
    influxd = Influxd()
    run = decode("--received", f"--influx={influxd.url('missing')}", path("small.log"))
    check("a database not made: status 2 and the server's words",
          (2, 'orvella-decode: influx: HTTP 404: database not found: "missing"; 0 points written, 12 not written\n'),
          (run.returncode, run.stderr))
    write("big.log", log_lines(0, 100000))
    for station in ("Kiruna", "Svalbard"):
        run = decode("--received", f"--station={station}", f"--archive={path('big.db')}",
                     f"--influx={influxd.url('orvella')}", path("big.log"), timeout=600)
        check(f"{station}: status and summary", (0, "orvella-decode: influx: 100000 points written"),
              (run.returncode, run.stderr.splitlines()[-1]))
    with sqlite3.connect(path("big.db")) as db:
        archived = {(s, st): n for s, st, n in
                    db.execute("SELECT satellite, station, count(*) FROM frames GROUP BY 1, 2")}
    check("200,000 frames in the archive", 200000, sum(archived.values()))
    check("counts per satellite and station as in the archive", archived, influxd.counts("orvella"))

    # The Grafana dashboard's queries, with Grafana's macros as it fills them, answer on the
    # points: a series per satellite for every panel.
    dashboard = json.load(open(os.path.join(HERE, "..", "..", "docs", "grafana-dashboard.json")))
    for panel in dashboard["panels"]:
        for target in panel["targets"]:
            q = target["query"].replace("$timeFilter", "time > now() - 36500d").replace("$__interval", "1h")
            result = influxd.query(q, "orvella")
            satellites = sorted(s["tags"]["satellite"] for s in result.get("series", []))
            check(f"dashboard: {panel['title']}: a series per satellite", (None, SATELLITES),
                  (result.get("error"), satellites))
    # Its thresholds are the sample limits file's examples.
    sample_file = open(os.path.join(HERE, "..", "..", "packaging", "limits.toml")).read()
    examples = "".join(line[2:] + "\n" for line in sample_file.split("# [satellite.")[0].splitlines()
                       if re.match(r"# [a-z0-9_]+ += \{", line))
    sample = tomllib.loads(examples)
    for panel in dashboard["panels"][1:]:
        key = re.search(r'mean\("([a-z0-9_]+)"\)', panel["targets"][0]["query"]).group(1)
        steps = [(step["color"], step["value"]) for step in panel["fieldConfig"]["defaults"]["thresholds"]["steps"]]
        limits = sample[key]
        check(f"dashboard: {key}: the sample limits as thresholds",
              [("red", None), ("yellow", limits["red_low"]), ("transparent", limits["yellow_low"]),
               ("yellow", limits["yellow_high"]), ("red", limits["red_high"])], steps)
    check("dashboard: a panel per voltage and temperature", sorted(k for k in sample if k.endswith(("_voltage", "_temp"))),
          sorted(re.search(r'mean\("([a-z0-9_]+)"\)', p["targets"][0]["query"]).group(1)
                 for p in dashboard["panels"][1:]))

    # The Telegraf input: TOML with the tail input's keys alone, the line-protocol parser, and
    # a file to follow.
    telegraf = tomllib.load(open(os.path.join(HERE, "..", "..", "docs", "telegraf.conf"), "rb"))
    tails = telegraf.get("inputs", {}).get("tail")
    check("telegraf: one tail input", (list, 1), (type(tails), len(tails or [])))
    tail = tails[0]
    known = {"files", "from_beginning", "pipe", "watch_method", "max_undelivered_lines", "character_encoding",
             "path_tag", "data_format", "influx_parser_type", "interval", "name_override", "name_prefix",
             "name_suffix", "tags", "alias"}
    check("telegraf: only the tail input's keys", set(), set(tail) - known)
    check("telegraf: the line-protocol parser", "influx", tail.get("data_format"))
    check("telegraf: files to follow, from their end, by inotify", (True, False, "inotify"),
          (bool(tail.get("files")) and all(isinstance(f, str) for f in tail["files"]),
           tail.get("from_beginning"), tail.get("watch_method")))

    # Live through an outage: the server stops in the middle of a run and starts again; every
    # point is there once.
    influxd.query("CREATE DATABASE live", post=True)
    write("outage.log", "")
    follower = subprocess.Popen([PROGRAM, "--follow", "--received", "--station=Kiruna",
                                 f"--influx={influxd.url('live')}", path("outage.log")],
                                stderr=subprocess.PIPE, text=True)
    write("outage.log", log_lines(0, 1000), "a")
    time.sleep(1.5)
    influxd.stop()
    write("outage.log", log_lines(1000, 1000), "a")
    time.sleep(2)
    influxd.start()
    write("outage.log", log_lines(2000, 1000), "a")
    deadline = time.monotonic() + 30
    while sum(influxd.counts("live").values()) < 3000 and time.monotonic() < deadline:
        time.sleep(0.2)
    follower.send_signal(signal.SIGTERM)
    _, err = follower.communicate(timeout=60)
    check("outage: ends by the signal, having said it retried and wrote again",
          (143, True, True, "orvella-decode: influx: 3000 points written"),
          (follower.returncode, "; retrying" in err, "influx: written again" in err, err.splitlines()[-1]))
    result = influxd.query("SELECT count(raw) FROM orvella_beacon", "live")
    check("outage: every point there, once", 3000, result["series"][0]["values"][0][1])
    influxd.stop()
finally:
    if influxd:
        influxd.stop()  # also where a check raised
    shutil.rmtree(WORK, ignore_errors=True)

print("FAILED" if failures else "passed")
sys.exit(1 if failures else 0)
