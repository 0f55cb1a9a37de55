#!/usr/bin/env python3
"""The console's API against orvella-decode's own records of the same logs: two stations' day
made into an archive, and each endpoint's answer held against what the test works out from
orvella-decode --format=json (the last frame of each satellite and its limit states by the
limit rule written out here, the frames of a range, a series' least and greatest per column,
the export's bytes), the refusals of bad parameters, and the event stream's entry of a frame
added while a client listens (told within a few seconds; bench/ measures the delay); the
console started at once after orvella-decode --follow, before the archive exists.

    api_test.py ORVELLA_SERVE ORVELLA_DECODE SAMPLE_LOG_SCRIPT
"""
import calendar
import http.client
import json
import os
import queue
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
from decimal import Decimal

import console_fixture

# The limits the tiles are judged by; the test applies the rule itself.
LIMITS = {
    "battery_voltage": {"red_low": 11.0, "yellow_low": 11.6, "yellow_high": 12.2, "red_high": 12.4},
    "avr1_temp": {"yellow_high": 30, "red_high": 36},
    "comm_box_temp": {"red_low": 5},
}
LIMITS_TOML = "[limits]\n" + "".join(
    f"{key} = {{ " + ", ".join(f"{n} = {v}" for n, v in limit.items()) + " }\n" for key, limit in LIMITS.items())
STATIONS = [("kiruna", "Kiruna"), ("svalbard", "Svalbard")]
STALE_AFTER = 3600  # seconds, the file's
HELD_BACK = 12  # the last lines of Svalbard's log, added while the event stream listens
# A station whose log has no reception times: Kiruna's last lines without them, stored after
# the other two, so that the same frames of the same instants are stored last from it.
RELAY, RELAYED = "Relay", 60
GPS_EPOCH = calendar.timegm((1980, 1, 6, 0, 0, 0))
LEAP = 18


def state_of(value, limit):
    if "red_low" in limit and value < limit["red_low"]:
        return "red_low"
    if "yellow_low" in limit and value < limit["yellow_low"]:
        return "yellow_low"
    if "red_high" in limit and value > limit["red_high"]:
        return "red_high"
    if "yellow_high" in limit and value > limit["yellow_high"]:
        return "yellow_high"
    return "in_limits"


def utc_ns(record):
    """The frame's true UTC from its GPS week and seconds, by hand."""
    seconds = Decimal(record["gps_week"]) * 604800 + Decimal(record["gps_seconds"]) + GPS_EPOCH - LEAP
    return int(seconds * 1_000_000_000)


def iso(ns):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(ns // 1_000_000_000))


def decode(decode_program, folder, path, station, fmt):
    return subprocess.run([decode_program, "--received", f"--station={station}", f"--format={fmt}", path],
                          cwd=folder, check=True, capture_output=True).stdout


def main():
    serve, decode_program, sample = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, sample, "--days=1", "--out=" + os.path.join(folder, "logs"),
                        "--stations=" + ",".join(s for s, _ in STATIONS)], check=True, stdout=subprocess.DEVNULL)
        # Svalbard's last lines wait in a file of their own, for the event stream.
        svalbard = os.path.join(folder, "logs", "svalbard.log")
        with open(svalbard, encoding="utf-8") as f:
            lines = f.readlines()
        with open(svalbard, "w", encoding="utf-8") as f:
            f.writelines(lines[:-HELD_BACK])
        with open(os.path.join(folder, "logs", "later.log"), "w", encoding="utf-8") as f:
            f.writelines(lines[-HELD_BACK:])
        with open(os.path.join(folder, "logs", "kiruna.log"), encoding="utf-8") as f:
            relayed = [line.split(" ", 1)[1] for line in f.readlines()[-RELAYED:]]
        with open(os.path.join(folder, "logs", "relay.log"), "w", encoding="utf-8") as f:
            f.writelines(relayed)
        stored = STATIONS + [("relay", RELAY)]
        archive = os.path.join(folder, "beacons.db")
        for name, station in stored:
            subprocess.run([decode_program, "--received", f"--station={station}", f"--archive={archive}",
                            f"logs/{name}.log"], cwd=folder, check=True, stderr=subprocess.DEVNULL)
        limits = os.path.join(folder, "limits.toml")
        # Stale after an hour, but ORVE1 not for a month past the sample's days, whatever today is.
        fresh_days = (int(time.time()) - 1767225600) // 86400 + 30
        with open(limits, "w", encoding="utf-8") as f:
            f.write(f'stale_after = "{STALE_AFTER}s"\n' + LIMITS_TOML + f'[satellite.ORVE1]\nstale_after = "{fresh_days}d"\n')
        stale_after = {"ORVE1": fresh_days * 86400}

        # The archive's frames in the order they were added, as orvella-decode writes them.
        json_lines, csv_lines, records = [], [], []
        for name, station in stored:
            out = decode(decode_program, folder, f"logs/{name}.log", station, "json").decode().splitlines(True)
            csv = decode(decode_program, folder, f"logs/{name}.log", station, "csv").decode().splitlines(True)
            csv_header = csv[0]
            json_lines += out
            csv_lines += csv[1:]
            records += [json.loads(line, parse_float=Decimal) for line in out]
        reference = Reference(records, json_lines, csv_lines, csv_header)

        with console_fixture.Server(serve, archive, f"--limits={limits}") as server:
            check_satellites(server, reference)
            check_now(server, reference, stale_after)
            check_frames(server, reference)
            check_series(server, reference)
            check_export(server, reference)
            check_export_as_read(server, decode_program, archive)
            check_refusals(server)
            check_stream(server, reference, decode_program, folder, archive)
            assert server.stop() == 0, "orvella-serve did not end with status 0 after SIGTERM"
        check_live_start(serve, decode_program, folder)
    print("ok")


class Reference:
    def __init__(self, records, json_lines, csv_lines, csv_header):
        self.records = records
        self.json_lines = json_lines
        self.csv_lines = csv_lines
        self.csv_header = csv_header
        self.times = [utc_ns(r) for r in records]
        # The archive's order of a selection: true UTC, then the order of adding.
        self.order = sorted(range(len(records)), key=lambda i: (self.times[i], i))

    def select(self, satellites=(), stations=(), from_ns=None, to_ns=None):
        return [i for i in self.order
                if (not satellites or self.records[i]["satellite"] in satellites)
                and (not stations or self.records[i]["station"] in stations)
                and (from_ns is None or self.times[i] >= from_ns) and (to_ns is None or self.times[i] <= to_ns)]


def check_satellites(server, ref):
    answer = server.json("/api/satellites")
    assert answer["satellites"] == sorted({r["satellite"] for r in ref.records}), answer["satellites"]
    assert answer["stations"] == ["Kiruna", RELAY, "Svalbard"], answer["stations"]
    keys = [v["key"] for v in answer["values"]]
    assert "battery_voltage" in keys and "vreg_box_temp" in keys and "battery_count" in keys, keys
    # The position behind z, as the records write it.
    assert keys[keys.index("z") + 1:keys.index("z") + 4] == ["latitude", "longitude", "altitude"], keys
    altitude = next(v for v in answer["values"] if v["key"] == "altitude")
    assert altitude["unit"] == "m", altitude
    voltage = next(v for v in answer["values"] if v["key"] == "battery_voltage")
    assert voltage["unit"] == "V", voltage
    assert answer["limits"]["ORVE1"]["battery_voltage"] == LIMITS["battery_voltage"], answer["limits"]


def received_ns(text):
    """A record's reception time ("2026-01-05T23:10:22.514894Z"), by hand."""
    whole, fraction = text.rstrip("Z").split(".")
    seconds = calendar.timegm(time.strptime(whole, "%Y-%m-%dT%H:%M:%S"))
    return seconds * 10**9 + int(fraction.ljust(9, "0"))


def check_now(server, ref, stale_after):
    answer = server.json("/api/now")
    assert abs(answer["time"] - time.time()) < 5, answer["time"]
    by_satellite = {e["satellite"]: e for e in answer["satellites"]}
    assert sorted(by_satellite) == sorted({r["satellite"] for r in ref.records}), sorted(by_satellite)
    for satellite, entry in by_satellite.items():
        # The latest true UTC; among frames of one instant, the one added last.
        last = max((i for i in range(len(ref.records)) if ref.records[i]["satellite"] == satellite),
                   key=lambda i: (ref.times[i], i))
        record = ref.records[last]
        assert entry["utc"] == record["utc"], (satellite, entry["utc"], record["utc"])
        assert entry["station"] == record["station"], (satellite, entry["station"])
        # Left out where the frame has none (the relay's), as the record leaves it out.
        assert entry.get("received") == record.get("received"), (satellite, entry.get("received"))
        assert abs(entry["time"] - ref.times[last] / 1e9) < 1e-5, (satellite, entry["time"])
        assert abs(entry["age"] - (answer["time"] - entry["time"])) < 1, (satellite, entry["age"])
        for key in ("battery_voltage", "battery_count", "avr1_temp", "vreg_box_temp", "x", "latitude", "altitude"):
            assert Decimal(str(entry["values"][key])) == record[key], (satellite, key, entry["values"][key])
        position = {key: Decimal(str(value)) for key, value in entry["position"].items()}
        assert position == {key: record[key] for key in ("latitude", "longitude", "altitude")}, (satellite, position)
        expected = {key: state_of(float(record[key]), limit) for key, limit in LIMITS.items()}
        assert entry["states"] == expected, (satellite, entry["states"], expected)
        assert -90 <= entry["position"]["latitude"] <= 90 and 400e3 < entry["position"]["altitude"] < 800e3, entry
        # Stale where the server's clock is stale_after or more past the reception time, else the UTC.
        heard = received_ns(record["received"]) if "received" in record else ref.times[last]
        after = stale_after.get(satellite, STALE_AFTER)
        assert entry["stale"] == (answer["time"] * 1e9 - heard >= after * 1e9), (satellite, entry["stale"])
        assert abs(entry["stale_at"] - (heard / 1e9 + after)) < 1e-5, (satellite, entry["stale_at"])
    assert any("received" not in e for e in answer["satellites"]), "no satellite's last frame is the relay's"
    assert {e["stale"] for e in answer["satellites"]} == {True, False}, answer["satellites"]
    # One satellite asked for; one that the archive does not hold has no entry.
    only = server.json("/api/now?satellite=ORVE2,NONE")
    assert [e["satellite"] for e in only["satellites"]] == ["ORVE2"], only


def check_frames(server, ref):
    # The latest frames of a range, written in time order, and whether there are more.
    chosen = ref.select(satellites={"ORVE3"}, stations={"Kiruna"})
    frames = server.json("/api/frames?satellite=ORVE3&station=Kiruna&limit=5")
    assert frames["more"] is True
    assert [json.dumps(f, separators=(",", ":")) for f in frames["frames"]] == \
        [ref.json_lines[i].rstrip("\n") for i in chosen[-5:]], frames["frames"][:1]
    first = ref.times[chosen[0]]
    few = server.json(f"/api/frames?satellite=ORVE3&station=Kiruna&to={first // 10**9 + 1}")
    assert few["more"] is False and len(few["frames"]) == 1, few


def check_series(server, ref):
    day = ref.times[ref.order[0]] // 86400_000_000_000 * 86400_000_000_000
    cases = [
        # (from, to, columns, where the answer comes from)
        (day + 10 * 3600 * 10**9, day + 11 * 3600 * 10**9, 50, "archive"),
        (day, day + 86400 * 10**9 - 1, 12, "summary"),
    ]
    for from_ns, to_ns, columns, source in cases:
        path = (f"/api/series?satellite=ORVE1,ORVE4&key=battery_voltage,avr1_temp,latitude&from={iso(from_ns)}"
                f"&to={iso(to_ns) if to_ns % 10**9 == 0 else iso(to_ns).replace('Z', '.999999999Z')}"
                f"&columns={columns}")
        answer = server.json(path)
        assert answer["source"] == source, (path, answer["source"])
        step = round(answer["step"] * 1e9)
        assert (to_ns - from_ns) / columns <= step <= (to_ns - from_ns) / columns + 15 * 60 * 10**9, step
        assert len(answer["series"]) == 6
        for series in answer["series"]:
            expected = {}
            for i in ref.select(satellites={series["satellite"]}, from_ns=from_ns, to_ns=to_ns):
                if ref.records[i].get(series["key"]) is None:
                    continue  # a frame without housekeeping values
                column = (ref.times[i] - round(answer["from"] * 1e9)) // step
                value = float(ref.records[i][series["key"]])
                low, high, n = expected.get(column, (value, value, 0))
                expected[column] = (min(low, value), max(high, value), n + 1)
            got = {}
            for t, low, high, n in zip(answer["time"], series["min"], series["max"], series["frames"]):
                if n:
                    got[round((t - answer["from"]) * 1e9 / step)] = (low, high, n)
            assert got == expected, (path, series["satellite"], series["key"], sorted(got.items())[:3],
                                     sorted(expected.items())[:3])
            assert got, (path, "a series with no frames")


def check_export(server, ref):
    from_ns = ref.times[ref.order[len(ref.order) // 3]]
    to_ns = ref.times[ref.order[2 * len(ref.order) // 3]]
    cases = [
        ("", {}, {}),
        (f"&satellite=ORVE2,ORVE5&station=Svalbard&from={iso(from_ns)}&to={iso(to_ns)}",
         {"satellites": {"ORVE2", "ORVE5"}, "stations": {"Svalbard"},
          # `to` as a time is that instant: a frame later in its second is not in the range.
          "from_ns": from_ns // 10**9 * 10**9, "to_ns": to_ns // 10**9 * 10**9}, {}),
        ("&station=Nowhere", {"stations": {"Nowhere"}}, {}),
        (f"&station={RELAY}", {"stations": {RELAY}}, {}),
    ]
    for query, selection, _ in cases:
        chosen = ref.select(**selection)
        for fmt, lines, head in (("json", ref.json_lines, ""), ("csv", ref.csv_lines, ref.csv_header)):
            status, headers, body = server.get(f"/api/export?format={fmt}{query}")
            assert status == 200, (query, status, body[:200])
            expected = (head + "".join(lines[i] for i in chosen)).encode()
            assert body == expected, (fmt, query, len(body), len(expected))
            assert "attachment" in headers["Content-Disposition"], headers


def check_export_as_read(server, decode_program, archive):
    # The export against orvella-decode reading the archive itself, frames without a reception
    # time among them (the relay's).
    cases = [
        ("satellite=ORVE2,ORVE5&from=2026-01-05&to=2026-01-05", ["--satellite=ORVE2,ORVE5", "--from=2026-01-05",
                                                                "--to=2026-01-05"]),
        (f"station={RELAY}&satellite=ORVE1,ORVE3", [f"--station={RELAY}", "--satellite=ORVE1,ORVE3"]),
    ]
    for query, options in cases:
        for fmt in ("json", "csv"):
            status, _, body = server.get(f"/api/export?format={fmt}&{query}")
            assert status == 200, (query, status, body[:200])
            expected = subprocess.run([decode_program, f"--format={fmt}", *options, archive], check=True,
                                      capture_output=True).stdout
            assert body == expected and body.count(b"\n") > 2, (fmt, query, len(body), len(expected))


def check_refusals(server):
    cases = [
        ("/api/now?satellites=ORVE1", 400, "unknown parameter"),
        ("/api/frames?from=yesterday", 400, "not a time"),
        ("/api/frames?limit=0", 400, "whole number"),
        ("/api/frames?satellite=,ORVE1", 400, "empty name"),
        ("/api/series?satellite=ORVE1&key=battery_voltage", 400, "from and to"),
        ("/api/series?satellite=ORVE1&key=mode&from=2026-01-05&to=2026-01-06", 400, "not a numeric value"),
        ("/api/series?satellite=ORVE1&key=x&from=2026-01-06&to=2026-01-05", 400, "ends before"),
        ("/api/export?format=xml", 400, "json or csv"),
        ("/api/export?format=json&format=csv", 400, "more than once"),
        ("/api/tracks?satellite=ORVE1", 400, "from and to"),
        ("/api/nothing", 404, "no such endpoint"),
        ("/nothing.html", 404, "no such page"),
        ("/api/now?x=%ZZ", 400, "not a path"),
    ]
    for path, status, reason in cases:
        got, headers, body = server.get(path)
        assert got == status, (path, got, body)
        assert headers["Content-Type"].startswith("application/json"), (path, headers["Content-Type"])
        assert reason in json.loads(body)["error"], (path, body)


def event_reader(response):
    """A queue that a thread fills with the stream's events: (name, id, data)."""
    events = queue.Queue()

    def read():
        name, ident, data = None, None, []
        try:
            while True:
                line = response.readline()
                if not line:
                    return
                line = line.decode().rstrip("\r\n")
                if line == "":
                    if data:
                        events.put((name, ident, json.loads("\n".join(data))))
                    name, ident, data = None, None, []
                elif line.startswith("event:"):
                    name = line[6:].strip()
                elif line.startswith("id:"):
                    ident = line[3:].strip()
                elif line.startswith("data:"):
                    data.append(line[5:].strip())
        except (OSError, ValueError, AttributeError, http.client.HTTPException):
            return

    threading.Thread(target=read, daemon=True).start()
    return events


def check_stream(server, ref, decode_program, folder, archive):
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
    connection.request("GET", "/api/stream", headers={"Accept": "text/event-stream"})
    response = connection.getresponse()
    assert response.status == 200 and response.headers["Content-Type"].startswith("text/event-stream")
    events = event_reader(response)
    time.sleep(0.5)  # the stream is open before the frames are added
    subprocess.run([decode_program, "--received", "--station=Svalbard", f"--archive={archive}", "logs/later.log"],
                   cwd=folder, check=True, stderr=subprocess.DEVNULL)
    added = time.monotonic()
    later = [json.loads(line, parse_float=Decimal) for line in
             decode(decode_program, folder, "logs/later.log", "Svalbard", "json").decode().splitlines()]
    # The satellites whose last frame the added lines change (a frame of the same instant
    # added later counts as the last).
    latest = {}
    for i, record in enumerate(ref.records):
        latest[record["satellite"]] = max(latest.get(record["satellite"], 0), ref.times[i])
    newest = {}
    for record in later:
        if utc_ns(record) >= latest.get(record["satellite"], 0) and \
                utc_ns(record) >= utc_ns(newest.get(record["satellite"], record)):
            newest[record["satellite"]] = record
    assert newest, "the held-back lines change no satellite's last frame: the fixture shows nothing"
    frames = []
    while {d["satellite"] for d in frames} < set(newest) and time.monotonic() < added + 5.0:
        try:
            name, ident, entry = events.get(timeout=max(0.01, added + 5.0 - time.monotonic()))
        except queue.Empty:
            break
        if name == "frame":
            assert ident == str(entry["id"]), (ident, entry["id"])
            frames.append(entry)
    waited = time.monotonic() - added
    print(f"the event stream told the added frames {waited:.2f} s after orvella-decode ended")
    heard = {d["satellite"] for d in frames}
    assert heard >= set(newest), f"after {waited:.2f} s the stream had told {sorted(heard)} of {sorted(newest)}"
    now = {e["satellite"]: e for e in server.json("/api/now")["satellites"]}
    for satellite, record in newest.items():
        assert now[satellite]["utc"] == record["utc"] and now[satellite]["station"] == "Svalbard", now[satellite]
        # The event of the last frame is that frame's entry of /api/now.
        told = [e for e in frames if e["id"] == now[satellite]["id"]]
        assert told, (satellite, "the last frame was not told")
        assert {k: v for k, v in told[-1].items() if k != "age"} == \
            {k: v for k, v in now[satellite].items() if k != "age"}, told[-1]
    # The reader's thread holds the stream's buffer: the socket is shut under it first.
    connection.sock.shutdown(socket.SHUT_RDWR)
    connection.close()


def check_live_start(serve, decode_program, folder):
    """The README's live station: the decoder started in the background and the console at once,
    before the archive exists; the console waits for it and shows the frames."""
    live = os.path.join(folder, "live")
    os.mkdir(live)
    shutil.copy(os.path.join(folder, "logs", "kiruna.log"), live)
    archive = os.path.join(live, "beacons.db")
    feed = subprocess.Popen([decode_program, "--follow", "--received", "--station=Kiruna", f"--archive={archive}",
                             "kiruna.log"], cwd=live, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with console_fixture.Server(serve, archive) as server:
            console_fixture.wait_for(lambda: len(server.json("/api/now")["satellites"]) == 5, 10,
                                     "the live archive's five satellites")
    finally:
        feed.terminate()
        feed.wait()


if __name__ == "__main__":
    main()
