#!/usr/bin/env python3
"""orvella-decode --follow --alertmanager against a real Alertmanager (Debian's
prometheus-alertmanager), started here on a loopback port without clustering, its data in a
temporary folder, routing to a webhook receiver that this test runs: amtool sees the alert
while the value is out of limits, it leaves the query and the receiver gets "resolved" when the
value returns, and an amtool silence keeps the next alert's notification from the receiver.
    alertmanager_test.py ORVELLA_DECODE"""
import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM = sys.argv[1]
WORK = tempfile.mkdtemp(prefix="alertmanager-test-")
failures = 0


def check(name, condition, detail=""):
    global failures
    print(f"{'ok' if condition else 'FAIL'}: {name}{'' if condition else ': ' + str(detail)}")
    failures += 0 if condition else 1


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def frame(satellite, count, k):
    # Week 1620, second 345678 + 10 k; the battery count behind the voltage.
    seconds = "%06d.00000" % (345678 + 10 * k)
    return ("F" + satellite + "A10" + "1620" + seconds + "-2345678.901+4567890.123-3456789.012"
            "00000012.345-0000001.25000000000.000" + "%03d" % count + "255100" + "0025-0120000" + "0100-999")


def line(satellite, count, k):
    return f"{time.time():.3f} {frame(satellite, count, k)}\n"


notifications = []  # the webhook's bodies


class Hook(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        notifications.append(json.loads(body))
        self.send_response(200)
        self.end_headers()

    def log_message(self, *args):
        pass


def wait_for(what, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        got = what()
        if got:
            return got
        time.sleep(0.2)
    return what()


def main():
    if not shutil.which("prometheus-alertmanager") or not shutil.which("amtool"):
        print("FAIL: prometheus-alertmanager is missing (scripts/install-deps.sh installs it)")
        return 1
    hook = http.server.HTTPServer(("127.0.0.1", 0), Hook)
    threading.Thread(target=hook.serve_forever, daemon=True).start()
    port = free_port()
    url = f"http://127.0.0.1:{port}"
    with open(os.path.join(WORK, "alertmanager.yml"), "w") as config:
        config.write(f"""route:
  receiver: hook
  group_by: [alertname, satellite, key, station]
  group_wait: 1s
  group_interval: 1s
  repeat_interval: 1h
receivers:
  - name: hook
    webhook_configs:
      - url: http://127.0.0.1:{hook.server_address[1]}/hook
        send_resolved: true
""")
    decoder = None
    server = None
    try:
        def amtool(*args):
            return subprocess.run(["amtool", f"--alertmanager.url={url}", *args], capture_output=True, text=True,
                                  timeout=20)

        with open(os.path.join(WORK, "limits.toml"), "w") as limits:
            limits.write("[limits]\nbattery_count = { yellow_low = 280, red_low = 200 }\n")
        log = os.path.join(WORK, "live.log")
        with open(log, "w") as f:
            f.write(line("2", 300, 0))
        decoder = subprocess.Popen([PROGRAM, "--received", "--station=kiruna", "--limits", f"{WORK}/limits.toml",
                                    f"--alertmanager={url}", "--follow", log],
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(WORK, "decoder.err"), "w"))
        time.sleep(0.5)

        def append(text):
            with open(log, "a") as f:
                f.write(text)

        # No server yet: the alarm waits, told of once on standard error, and is posted once the
        # server answers.
        append(line("2", 250, 1))

        def told():
            with open(os.path.join(WORK, "decoder.err")) as err:
                return err.read()
        check("an unreachable server is told of", "retrying" in wait_for(told, 10), told())
        server = subprocess.Popen(
            ["prometheus-alertmanager", f"--config.file={WORK}/alertmanager.yml", f"--storage.path={WORK}/data",
             f"--web.listen-address=127.0.0.1:{port}", "--cluster.listen-address="],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(WORK, "alertmanager.log"), "w"))
        check("the Alertmanager answers", wait_for(lambda: amtool("alert", "query").returncode == 0))

        def query(*matchers):
            r = amtool("-o", "json", "alert", "query", *matchers)
            return json.loads(r.stdout or "[]") if r.returncode == 0 else []

        alerts = wait_for(lambda: query("satellite=ORVE2"))
        check("amtool sees the alert, posted once the server answered", len(alerts) == 1, alerts)
        if alerts:
            labels = alerts[0]["labels"]
            check("its labels: satellite, key, station", labels.get("satellite") == "ORVE2"
                  and labels.get("key") == "battery_count" and labels.get("station") == "kiruna", labels)
            check("its state an annotation", alerts[0]["annotations"].get("state") == "yellow_low",
                  alerts[0]["annotations"])
        check("reachable again is told of", "reachable again" in told(), told())
        firing = wait_for(lambda: [n for n in notifications if n["status"] == "firing"])
        check("the receiver is told", bool(firing), notifications)

        append(line("2", 150, 2))  # red: the same alert, its annotation changed
        wait_for(lambda: any(a["annotations"].get("state") == "red_low" for a in query("satellite=ORVE2")))
        alerts = query("satellite=ORVE2")
        check("red low is the same alert, not a second one",
              len(alerts) == 1 and alerts[0]["annotations"].get("state") == "red_low", alerts)

        append(line("2", 300, 3))  # back in limits
        check("resolved: the alert leaves the query", wait_for(lambda: not query("satellite=ORVE2")),
              query("satellite=ORVE2"))
        resolved = wait_for(lambda: [n for n in notifications if n["status"] == "resolved"])
        check("the receiver gets resolved", bool(resolved), notifications)

        # A silence on ORVE3: its alert is there, but no notification reaches the receiver.
        r = amtool("silence", "add", "satellite=ORVE3", "--comment=maintenance", "--author=test", "--duration=1h")
        check("amtool adds a silence", r.returncode == 0, r.stderr)
        told = len(notifications)
        append(line("3", 150, 4))
        silenced = wait_for(lambda: amtool("-o", "json", "alert", "query", "--silenced", "satellite=ORVE3").stdout
                            .strip() not in ("", "[]"))
        check("the silenced alert is there", silenced)
        time.sleep(3)  # group_wait and group_interval are 1 s
        check("no notification of a silenced alert",
              all(a["labels"].get("satellite") != "ORVE3" for n in notifications[told:] for a in n["alerts"]),
              notifications[told:])
    finally:
        if decoder:
            decoder.send_signal(signal.SIGTERM)
            decoder.wait(timeout=20)
            with open(os.path.join(WORK, "decoder.err")) as err:
                print("decoder:", err.read().strip())
        if server:
            server.terminate()
            server.wait(timeout=20)
        hook.shutdown()
        shutil.rmtree(WORK, ignore_errors=True)
    return 1 if failures else 0


sys.exit(main())
