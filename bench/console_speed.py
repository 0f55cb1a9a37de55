#!/usr/bin/env python3
"""The console's figures over a big archive (not a test; run it on an optimised build):
  start   a cold start of orvella-serve to the Now page drawn in headless Chromium;
  series  /api/series of one value: a day (from the archive) and a year (from the summary, and
          from the archive while the summary is still being read at start);
  live    a line appended to the log that orvella-decode --follow --archive follows, to the
          tile's update in Chromium, over LIVE frames;
  load    event-stream clients held open and requests at a steady rate for a while, the errors,
          and the server's memory as the stream clients grow.
The archive is made by bench/console_log.py and orvella-decode --archive (20 M frames: five
satellites over a year); the live frames continue its log. Everything listens on loopback.

    bench/console_speed.py SERVE DECODE ARCHIVE [start|series|live|load|all|instructions] [LIVE] [SECONDS]

instructions: the instructions of a day's and a year's series under callgrind (slow: give it
an archive of 2 M frames over a year, bench/console_log.py 2000000 15780, whose summary has as
many buckets as the 20 M frames' and whose day holds a tenth of the frames).
"""
import http.client
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "serve"))
import console_fixture  # noqa: E402

sys.path.insert(0, os.path.dirname(__file__))
import console_log  # noqa: E402

GPS_EPOCH = 315964800
LEAP = 18


def frame_utc(k):
    ms = k * console_log.STEP_MS
    return GPS_EPOCH + console_log.WEEK * 604800 + ms / 1000 - LEAP


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def get(connection, path):
    connection.request("GET", path)
    answer = connection.getresponse()
    body = answer.read()
    return answer.status, body


def rows(archive):
    import sqlite3
    with sqlite3.connect(f"file:{archive}?mode=ro", uri=True) as db:
        return db.execute("SELECT max(rowid) FROM frames").fetchone()[0]


def bench_start(serve, archive, folder, runs=3):
    driver = console_fixture.chromium(folder)
    times = []
    try:
        driver.get("about:blank")
        for _ in range(runs):
            t0 = time.monotonic()
            server = console_fixture.Server(serve, archive)
            listening = time.monotonic() - t0
            driver.get(server.base + "/now")
            while driver.execute_script("return document.body.dataset.ready") != "true" or \
                    len(driver.find_elements("css selector", "#tiles .tile")) < 5:
                time.sleep(0.005)
            times.append((time.monotonic() - t0, listening))
            server.stop()
    finally:
        driver.quit()
    for total, listening in times:
        print(f"start: the Now page drawn {total * 1000:.0f} ms after the server's start "
              f"(listening after {listening * 1000:.0f} ms)")


def timed(connection, path, runs):
    spent, source = [], None
    for _ in range(runs):
        t0 = time.perf_counter()
        status, body = get(connection, path)
        spent.append(time.perf_counter() - t0)
        assert status == 200, (path, status, body[:200])
        source = json.loads(body)["source"]
    spent.sort()
    return statistics.median(spent), spent[int(len(spent) * 0.95) - 1] if len(spent) > 1 else spent[0], source


def bench_series(serve, archive):
    first = frame_utc(0)
    last = max(frame_utc(rows(archive) - 1), first + 365.25 * 86400)  # a year, whatever the archive holds
    day_from = int(last) // 86400 * 86400 - 86400 * 30
    queries = [
        ("day", f"/api/series?satellite=ORVE3&key=battery_voltage&from={day_from}&to={day_from + 86400}&columns=1000"),
        ("year", f"/api/series?satellite=ORVE3&key=battery_voltage&from={int(first)}&to={int(last) + 1}&columns=1000"),
        ("year, 5 satellites", f"/api/series?satellite=ORVE1,ORVE2,ORVE3,ORVE4,ORVE5&key=battery_voltage"
                               f"&from={int(first)}&to={int(last) + 1}&columns=1000"),
    ]
    t0 = time.monotonic()
    with console_fixture.Server(serve, archive) as server:
        connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=600)
        # At once, while the summary is read: a year from the archive.
        median, _, source = timed(connection, queries[1][1], 1)
        print(f"series: a year at start ({source}): {median * 1000:.0f} ms")
        while True:
            status, body = get(connection, queries[1][1])
            if json.loads(body)["source"] == "summary":
                break
            time.sleep(0.5)
        print(f"series: the summary complete {time.monotonic() - t0:.1f} s after the start; "
              f"server memory {rss_kib(server.process.pid) / 1024:.0f} MiB")
        for name, path in queries:
            median, p95, source = timed(connection, path, 30)
            print(f"series: {name} ({source}): median {median * 1000:.1f} ms, 95th percentile {p95 * 1000:.1f} ms")


def bench_live(serve, decode, archive, folder, count):
    log = os.path.join(folder, "live.log")
    open(log, "w").close()
    feed = subprocess.Popen([decode, "--follow", f"--archive={archive}", log], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    start = rows(archive)
    driver = console_fixture.chromium(folder)
    try:
        with console_fixture.Server(serve, archive) as server:
            driver.get(server.base + "/now")
            while driver.execute_script("return document.body.dataset.ready") != "true":
                time.sleep(0.01)
            time.sleep(1)
            driver.execute_script("""
                window.seen = [];
                new MutationObserver((changes) => {
                  const now = Date.now();
                  for (const c of changes) {
                    const tile = (c.target.nodeType === 1 ? c.target : c.target.parentElement).closest('.tile');
                    const time = tile && tile.querySelector('.time');
                    if (time) window.seen.push([now, tile.dataset.satellite, time.textContent]);
                  }
                }).observe(document.getElementById('tiles'), {subtree: true, childList: true, characterData: true});""")
            appended = {}
            with open(log, "a") as f:
                for n in range(count):
                    k = start + n
                    f.write(console_log.line(k) + "\n")
                    f.flush()
                    utc = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(round(frame_utc(k))))
                    appended[(f"ORVE{k % 5 + 1}", utc)] = time.time()
                    time.sleep(0.05)
            time.sleep(2)
            seen = driver.execute_script("return window.seen")
    finally:
        driver.quit()
        feed.terminate()
        feed.wait()
    shown = {}
    for when, satellite, text in seen:
        shown.setdefault((satellite, text), when / 1000)
    delays = sorted(shown[key] - t for key, t in appended.items() if key in shown)
    missing = len(appended) - len(delays)
    p99 = delays[int(len(delays) * 0.99) - 1]
    print(f"live: {len(delays)} of {count} appended frames shown ({missing} not seen): median "
          f"{statistics.median(delays) * 1000:.0f} ms, 99th percentile {p99 * 1000:.0f} ms, worst {delays[-1] * 1000:.0f} ms")


def bench_load(serve, archive, seconds, streams=100, rate=200):
    with console_fixture.Server(serve, archive) as server:
        pid = server.process.pid
        time.sleep(2)
        base_rss = rss_kib(pid)
        clients = []
        memory = [(0, base_rss)]
        for n in range(1, 201):
            s = socket.create_connection(("127.0.0.1", server.port))
            s.sendall(f"GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:{server.port}\r\n\r\n".encode())
            assert s.recv(12) == b"HTTP/1.1 200"
            clients.append(s)
            if n in (50, 100, 200):
                time.sleep(0.5)
                memory.append((n, rss_kib(pid)))
        for s in clients[streams:]:
            s.close()
        clients = clients[:streams]
        print("load: server memory with event-stream clients: " +
              ", ".join(f"{n}: {kib / 1024:.1f} MiB" for n, kib in memory) +
              f" ({(memory[2][1] - memory[0][1]) / 100:.0f} KiB a client from 0 to 100)")
        paths = ["/api/now", "/api/satellites", "/now", "/js/now.js",
                 "/api/series?satellite=ORVE1&key=battery_temp&from=2026-06-01&to=2026-06-01&columns=500"]
        errors, done, latencies = [], [0], []
        lock = threading.Lock()
        stop = time.monotonic() + seconds

        def worker(offset):
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            k = offset
            next_at = time.monotonic()
            while time.monotonic() < stop:
                next_at += 10 / rate  # ten workers share the rate
                path = paths[k % len(paths)]
                k += 1
                t0 = time.perf_counter()
                try:
                    status, _ = get(connection, path)
                    if status != 200:
                        raise RuntimeError(f"{path}: {status}")
                except Exception as error:  # an error is counted, the connection made again
                    with lock:
                        errors.append(str(error))
                    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
                with lock:
                    done[0] += 1
                    latencies.append(time.perf_counter() - t0)
                time.sleep(max(0, next_at - time.monotonic()))

        workers = [threading.Thread(target=worker, args=(i,)) for i in range(10)]
        peak = rss_kib(pid)
        for w in workers:
            w.start()
        while any(w.is_alive() for w in workers):
            time.sleep(1)
            peak = max(peak, rss_kib(pid))
        for w in workers:
            w.join()
        # The stream clients are still open and read nothing: the server holds their backlog.
        alive = 0
        for s in clients:
            s.setblocking(False)
            try:
                alive += 1 if s.recv(65536) != b"" else 0
            except BlockingIOError:
                alive += 1
            s.close()
        latencies.sort()
        print(f"load: {done[0]} requests in {seconds} s ({done[0] / seconds:.0f}/s) beside {streams} event streams "
              f"({alive} open at the end): {len(errors)} errors; median {statistics.median(latencies) * 1000:.1f} ms, "
              f"99th percentile {latencies[int(len(latencies) * 0.99) - 1] * 1000:.1f} ms; "
              f"server memory at most {peak / 1024:.1f} MiB, at the end {rss_kib(pid) / 1024:.1f} MiB")
        if errors:
            print("load: first errors: " + "; ".join(errors[:5]))


def bench_instructions(serve, archive, folder):
    """The instructions of one request of each series, the whole server's (its HTTP thread and
    the pool's), by callgrind, switched on for the request alone."""
    import glob
    import re
    out = os.path.join(folder, "callgrind.out")
    process = subprocess.Popen(["valgrind", "--tool=callgrind", "--instr-atstart=no", f"--callgrind-out-file={out}",
                                serve, "--listen=127.0.0.1:0", archive], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        port = int(re.search(r"127\.0\.0\.1:(\d+)/", process.stdout.readline()).group(1))
        def ask(path):  # a connection each time: the server closes one idle for 3 s
            return get(http.client.HTTPConnection("127.0.0.1", port, timeout=3600), path)

        first = frame_utc(0)
        probe = f"/api/series?satellite=ORVE1&key=battery_voltage&from={int(first)}&to={int(first) + 1800}&columns=1"
        while json.loads(ask(probe)[1])["source"] != "summary":
            time.sleep(5)
        last = first + 365.25 * 86400
        day = int(first) // 86400 * 86400 + 86400 * 30
        queries = [("day", f"/api/series?satellite=ORVE3&key=battery_voltage&from={day}&to={day + 86400}&columns=1000"),
                   ("year", f"/api/series?satellite=ORVE3&key=battery_voltage&from={int(first)}&to={int(last)}"
                            f"&columns=1000")]
        for name, path in queries:
            ask(path)  # the statement prepared, the pages in the cache
            subprocess.run(["callgrind_control", "-i", "on", str(process.pid)], check=True, capture_output=True)
            status, body = ask(path)
            subprocess.run(["callgrind_control", "-i", "off", str(process.pid)], check=True, capture_output=True)
            subprocess.run(["callgrind_control", "-d", name, str(process.pid)], check=True, capture_output=True)
            source = json.loads(body)["source"]
            dumps = sorted(glob.glob(out + ".*"), key=os.path.getmtime)
            with open(dumps[-1]) as f:
                total = next(int(line.split()[1]) for line in f if line.startswith("totals:"))
            print(f"instructions: {name} ({source}): {total / 1e6:.1f} M instructions for the request")
    finally:
        process.terminate()
        process.wait()


def main():
    serve, decode, archive = sys.argv[1:4]
    what = sys.argv[4] if len(sys.argv) > 4 else "all"
    live = int(sys.argv[5]) if len(sys.argv) > 5 else 1000
    seconds = int(sys.argv[6]) if len(sys.argv) > 6 else 60
    with tempfile.TemporaryDirectory() as folder:
        if what in ("start", "all"):
            bench_start(serve, archive, folder)
        if what in ("series", "all"):
            bench_series(serve, archive)
        if what in ("load", "all"):
            bench_load(serve, archive, seconds)
        if what == "instructions":
            bench_instructions(serve, archive, folder)
        if what in ("live", "all"):
            bench_live(serve, decode, archive, folder, live)


if __name__ == "__main__":
    main()
