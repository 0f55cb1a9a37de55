#!/usr/bin/env python3
"""200 slow clients against orvella-serve: half send a request a byte every 100 ms, half hold
their connection open without a byte. The server closes each at its deadline (3 s for a whole
request) and meanwhile goes on answering other requests within a few milliseconds.

    slow_clients_test.py ORVELLA_SERVE ORVELLA_DECODE SAMPLE_LOG_SCRIPT
"""
import selectors
import socket
import statistics
import sys
import tempfile
import time
import urllib.request

import console_fixture

SLOW = 200
DEADLINE = 3.0


def main():
    serve, decode, sample = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        log = console_fixture.sample_log(sample, folder)
        archive = console_fixture.make_archive(decode, log, folder + "/beacons.db")
        with console_fixture.Server(serve, archive) as server:
            run(server)
    print("ok")


def run(server):
    request = b"GET /api/now HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\n\r\n"
    selector = selectors.DefaultSelector()
    clients = []
    start = time.monotonic()
    for n in range(SLOW):
        s = socket.create_connection(("127.0.0.1", server.port))
        s.setblocking(False)
        client = {"socket": s, "opened": time.monotonic(), "closed": None, "sent": 0, "trickle": n % 2 == 0}
        clients.append(client)
        selector.register(s, selectors.EVENT_READ, client)

    latencies = []
    next_byte = time.monotonic()
    next_probe = time.monotonic()
    while any(c["closed"] is None for c in clients) and time.monotonic() - start < 15:
        now = time.monotonic()
        if now >= next_byte:  # a byte every 100 ms from each trickling client
            next_byte = now + 0.1
            for c in clients:
                if c["trickle"] and c["closed"] is None and c["sent"] < len(request) - 1:
                    try:
                        c["socket"].send(request[c["sent"]:c["sent"] + 1])
                        c["sent"] += 1
                    except OSError:
                        c["closed"] = time.monotonic()
        if now >= next_probe:  # another client's request, on a connection of its own
            next_probe = now + 0.05
            for path in ("/api/satellites", "/now"):
                t0 = time.monotonic()
                with urllib.request.urlopen(server.base + path, timeout=5) as answer:
                    answer.read()
                    assert answer.status == 200
                latencies.append(time.monotonic() - t0)
        for key, _ in selector.select(timeout=0.01):
            c = key.data
            try:
                data = c["socket"].recv(4096)
            except ConnectionResetError:
                data = b""
            if not data:
                c["closed"] = time.monotonic()
                selector.unregister(c["socket"])
                c["socket"].close()
            else:
                raise AssertionError(f"a slow client was answered: {data[:80]!r}")

    lives = [c["closed"] - c["opened"] for c in clients if c["closed"] is not None]
    assert len(lives) == SLOW, f"{SLOW - len(lives)} slow clients were never closed"
    # Each at its deadline: not before, and not long after (the probes share the one thread).
    assert min(lives) >= DEADLINE - 0.1, f"a slow client was closed after {min(lives):.2f} s"
    assert max(lives) <= DEADLINE + 1.0, f"a slow client was closed only after {max(lives):.2f} s"
    latencies.sort()
    median = statistics.median(latencies)
    worst = latencies[-1]
    print(f"{SLOW} slow clients closed after {min(lives):.2f} to {max(lives):.2f} s; "
          f"{len(latencies)} other requests meanwhile: median {median * 1000:.1f} ms, "
          f"worst {worst * 1000:.1f} ms")
    assert median < 0.02, f"other requests took {median * 1000:.1f} ms (median) beside the slow clients"
    assert worst < 0.25, f"another request took {worst * 1000:.1f} ms beside the slow clients"


if __name__ == "__main__":
    main()
