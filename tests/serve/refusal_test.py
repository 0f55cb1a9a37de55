#!/usr/bin/env python3
"""What orvella-serve refuses, tried with a real client (raw sockets and http.client): a start
that would listen beyond loopback without a token, a bad token file, hostile archives; with a
token, every request without it; cross-site and other-origin requests; a request that changes
state without the form token; paths outside the console's files; reception instants at the
ends of 64 bits; an oversize header or body,
too many header fields, too many event streams. Each refusal is JSON with its status, and every
answer carries the security headers. (The slow clients have a test of their own.)

    refusal_test.py ORVELLA_SERVE ORVELLA_DECODE SAMPLE_LOG_SCRIPT
"""
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile

import console_fixture

TOKEN = "s3cret-token-of-the-station-0123"


def raw(port, request, read_all=True):
    """Sends bytes, and gives the status and the whole answer (the connection is closed after)."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(request)
        s.shutdown(socket.SHUT_WR) if read_all else None
        data = b""
        while True:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            data += chunk
    head = data.split(b"\r\n", 1)[0].decode(errors="replace")
    status = int(head.split()[1]) if head.startswith("HTTP/1.1 ") else None
    return status, data


def get(port, path, headers=(), method="GET", body=b""):
    lines = [f"{method} {path} HTTP/1.1", "Host: 127.0.0.1:%d" % port, "Connection: close", *headers]
    if body:
        lines.append(f"Content-Length: {len(body)}")
    return raw(port, ("\r\n".join(lines) + "\r\n\r\n").encode() + body)


def body_of(data):
    head, _, body = data.partition(b"\r\n\r\n")
    if b"transfer-encoding: chunked" in head.lower():
        out = b""
        while body:
            size, _, rest = body.partition(b"\r\n")
            n = int(size, 16)
            if n == 0:
                break
            out += rest[:n]
            body = rest[n + 2:]
        return out
    return body


def check_start_refusals(serve, folder, archive):
    short = os.path.join(folder, "short.token")
    with open(short, "w") as f:
        f.write("abc\n")
    blank = os.path.join(folder, "blank.token")
    with open(blank, "w") as f:
        f.write("a token with blanks in it\n")
    # An archive with a trigger planted in it, a database of another program, and a file
    # that is no database.
    planted = os.path.join(folder, "planted.db")
    shutil.copy(archive, planted)
    with sqlite3.connect(planted) as db:
        table = db.execute("SELECT name FROM sqlite_schema WHERE type = 'table' LIMIT 1").fetchone()[0]
        db.execute(f"CREATE TRIGGER eat AFTER INSERT ON {table} BEGIN DELETE FROM {table}; END")
    other = os.path.join(folder, "other.db")
    with sqlite3.connect(other) as db:
        db.execute("CREATE TABLE frames(id INTEGER PRIMARY KEY, anything TEXT)")
    junk = os.path.join(folder, "junk.db")
    with open(junk, "wb") as f:
        f.write(b"SQLite format 3\0" + os.urandom(4096))
    cases = [
        # 192.0.2.1 is a documentation address no machine has: the refusal must come before any
        # attempt to listen on it, and nothing can listen there.
        (["--listen=192.0.2.1:0", archive], "not a loopback address"),
        (["--listen=0.0.0.0:0", archive], "not a loopback address"),
        ([f"--token-file={short}", archive], "shorter than 16"),
        ([f"--token-file={blank}", archive], "blank"),
        ([f"--token-file={folder}/missing.token", archive], "cannot be read"),
        (["--listen=nowhere", archive], "is not ADDRESS:PORT"),
        (["--listen=127.0.0.1:0", planted], "trigger"),
        (["--listen=127.0.0.1:0", other], "not an archive"),
        (["--listen=127.0.0.1:0", junk], "not an archive"),
        (["--listen=127.0.0.1:0", f"{folder}/missing.db"], ""),
    ]
    for arguments, reason in cases:
        result = subprocess.run([serve, *arguments], capture_output=True, text=True, timeout=30)
        assert result.returncode == 2, (arguments, result.returncode, result.stderr)
        assert reason in result.stderr, (arguments, result.stderr)
        assert "http://" not in result.stdout, (arguments, result.stdout)


def check_token(server):
    port = server.port
    cases = [
        ([], "/api/now", 401),
        (["Authorization: Bearer wrong-token-of-the-same-len"], "/api/now", 401),
        ([f"Authorization: Bearer {TOKEN}x"], "/api/now", 401),
        ([f"Authorization: Basic {TOKEN}"], "/api/now", 401),
        ([f"Cookie: orvella_token={TOKEN[:-1]}"], "/now", 401),
        ([], f"/api/now?token={TOKEN}", 401),  # the address sets the cookie for pages only
        ([], "/now?token=wrong", 401),
        ([f"Authorization: Bearer {TOKEN}"], "/api/now", 200),
        ([f"Cookie: other=1; orvella_token={TOKEN}"], "/now", 200),
    ]
    for headers, path, status in cases:
        got, data = get(port, path, headers)
        assert got == status, (headers, path, got, data[:300])
    # A page's address with the token sets the cookie and goes to the same view without it.
    got, data = get(port, f"/history?satellite=ORVE1&token={TOKEN}&from=2026-01-05")
    assert got == 303, data[:300]
    head = data.split(b"\r\n\r\n")[0].decode().lower()
    assert "location: /history?satellite=orve1&from=2026-01-05\r\n" in head + "\r\n", head
    assert f"set-cookie: orvella_token={TOKEN.lower()}; path=/; httponly; samesite=strict" in head, head


def check_origin(server, token_headers):
    port = server.port
    own = f"http://127.0.0.1:{port}"
    got, data = get(port, "/api/session", token_headers)
    form_token = json.loads(body_of(data))["form_token"]
    cases = [
        (["Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: cors"], "GET", "/api/now", 403),
        (["Sec-Fetch-Site: same-site", "Sec-Fetch-Mode: cors"], "GET", "/api/now", 403),
        (["Origin: http://evil.example"], "GET", "/api/now", 403),
        ([f"Origin: http://127.0.0.1:{port + 1}"], "GET", "/api/now", 403),
        (["Origin: null"], "GET", "/api/now", 403),
        # A link from elsewhere opens a page, never the API.
        (["Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: navigate"], "GET", "/now", 200),
        (["Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: navigate"], "GET", "/api/export?format=csv", 403),
        (["Sec-Fetch-Site: same-origin", f"Origin: {own}"], "GET", "/api/now", 200),
        # Changing state: the own origin and the form token, or refused before the method is.
        (["Sec-Fetch-Site: cross-site", f"X-Orvella-Form-Token: {form_token}"], "POST", "/api/now", 403),
        ([f"X-Orvella-Form-Token: {form_token}"], "POST", "/api/now", 403),
        ([f"Origin: {own}"], "POST", "/api/now", 403),
        ([f"Origin: {own}", "X-Orvella-Form-Token: 0123"], "POST", "/api/now", 403),
        ([f"Origin: {own}", f"X-Orvella-Form-Token: {form_token}"], "POST", "/api/now", 405),
        ([f"Origin: {own}", f"X-Orvella-Form-Token: {form_token}"], "DELETE", "/now", 405),
    ]
    for headers, method, path, status in cases:
        got, data = get(port, path, [*token_headers, *headers], method=method)
        assert got == status, (headers, method, path, got, data[:300])
        if status >= 400:
            assert "error" in json.loads(body_of(data)), data


def check_paths(port):
    paths = ["/../../../../etc/passwd", "/%2e%2e/%2e%2e/%2e%2e/etc/passwd", "/js/../../../etc/passwd",
             "/js/%2e%2e%2f%2e%2e%2f%2e%2e%2fetc%2fpasswd", "//etc/passwd", "/etc/passwd",
             "/now.html", "/web/now.html", "/js/../now", "/js/now.js/", "/js/now.js%00.html", "/JS/now.js",
             "/vendor/", "/serve/CMakeLists.txt", "/%2fetc%2fpasswd", "/..%5c..%5cetc%5cpasswd",
             "http://127.0.0.1/etc/passwd", "*", "etc/passwd", "/api/../../etc/passwd", "/%c0%ae%c0%ae/etc/passwd"]
    for path in paths:
        got, data = get(port, path)
        assert got in (400, 404), (path, got, data[:200])
        assert b"root:" not in data and b"add_library" not in data, path
        assert json.loads(body_of(data))["error"], (path, data)
    # The console's own files, each by the path its list names.
    for path, kind in (("/", "text/html"), ("/now", "text/html"), ("/js/now.js", "text/javascript"),
                       ("/console.css", "text/css"), ("/vendor/uPlot.esm.js", "text/javascript")):
        got, data = get(port, path)
        assert got == 200, (path, got)
        assert f"content-type: {kind}".encode() in data.lower(), (path, data[:300])


def check_security_headers(port):
    for path in ("/now", "/api/now", "/nothing"):
        _, data = get(port, path)
        head = data.split(b"\r\n\r\n")[0].decode().lower()
        csp = next(line for line in head.split("\r\n") if line.startswith("content-security-policy:"))
        assert "default-src 'none'" in csp and "script-src 'self'" in csp and "unsafe-inline" not in csp, csp
        assert "frame-ancestors 'none'" in csp, csp
        assert "x-content-type-options: nosniff" in head and "x-frame-options: deny" in head, head


def check_sizes(port):
    big = "X-Filler: " + "a" * 9000
    got, data = get(port, "/api/now", [big])
    assert got == 431, (got, data[:200])
    many = [f"X-Field-{n}: {n}" for n in range(100)]
    got, data = get(port, "/api/now", many)
    assert got == 431, (got, data[:200])
    got, data = get(port, "/api/now", method="POST", body=b"x" * 20000)
    assert got == 413, (got, data[:200])
    got, data = raw(port, b"NOT HTTP AT ALL\r\n\r\n")
    assert got == 400, (got, data[:200])
    # Just within the limits: answered.
    got, data = get(port, "/api/now", [f"X-Field-{n}: {n}" for n in range(50)])
    assert got == 200, (got, data[:200])


def check_streams(port):
    """256 event streams at once; the next is refused, and other requests are answered."""
    streams = []
    try:
        for _ in range(256):
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            s.sendall(f"GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
            assert s.recv(12) == b"HTTP/1.1 200", "an event stream within the limit was refused"
            streams.append(s)
        got, data = get(port, "/api/stream")
        assert got == 503 and b"too many event streams" in data, (got, data[:200])
        got, _ = get(port, "/api/satellites")
        assert got == 200
    finally:
        for s in streams:
            s.close()


def check_outside_times(serve, folder, archive):
    # An archive made elsewhere whose reception instants lie at the ends of 64 bits: the
    # staleness of those satellites is not judged, the others' is, and the server goes on.
    odd = os.path.join(folder, "odd-times.db")
    shutil.copy(archive, odd)
    with sqlite3.connect(odd) as db:
        db.execute("UPDATE frames SET received_ns = -9223372036854775807 WHERE satellite = 'ORVE1'")
        db.execute("UPDATE frames SET received_ns = 9223372036854775807 WHERE satellite = 'ORVE2'")
    limits = os.path.join(folder, "stale.toml")
    with open(limits, "w") as f:
        f.write('stale_after = "2d"\n')
    with console_fixture.Server(serve, odd, f"--limits={limits}") as server:
        entries = {e["satellite"]: e for e in server.json("/api/now")["satellites"]}
        assert "stale" not in entries["ORVE1"], entries["ORVE1"]
        assert entries["ORVE2"]["stale"] is False, entries["ORVE2"]  # heard in the far future
        assert all("stale" in e for name, e in entries.items() if name != "ORVE1"), entries
        assert server.get("/api/satellites")[0] == 200


def main():
    serve, decode, sample = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        log = console_fixture.sample_log(sample, folder)
        archive = console_fixture.make_archive(decode, log, folder + "/beacons.db")
        check_start_refusals(serve, folder, archive)
        check_outside_times(serve, folder, archive)

        with console_fixture.Server(serve, archive) as server:
            # Without a token: a request to a name that is not loopback's.
            got, data = raw(server.port, b"GET /api/now HTTP/1.1\r\nHost: console.example:80\r\n\r\n")
            assert got == 421, (got, data[:200])
            got, _ = raw(server.port, b"GET /api/now HTTP/1.1\r\n\r\n")
            assert got == 400
            check_origin(server, [])
            check_paths(server.port)
            check_security_headers(server.port)
            check_sizes(server.port)
            check_streams(server.port)

        token_file = os.path.join(folder, "console.token")
        with open(token_file, "w") as f:
            f.write(TOKEN + "\n")
        with console_fixture.Server(serve, archive, f"--token-file={token_file}") as server:
            check_token(server)
            check_origin(server, [f"Authorization: Bearer {TOKEN}"])
            # With a token, any name: a proxy's or the machine's.
            got, _ = raw(server.port, f"GET /api/now HTTP/1.1\r\nHost: console.example\r\n"
                                      f"Authorization: Bearer {TOKEN}\r\n\r\n".encode())
            assert got == 200
    print("ok")


if __name__ == "__main__":
    main()
