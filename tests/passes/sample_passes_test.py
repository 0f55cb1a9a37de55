#!/usr/bin/python3
"""The pass finder on the sample logs against the passes their generator made.

    sample_passes_test.py FIND_PASSES SAMPLE_LOG_PY

Three days of both stations. Without bit errors every pass the generator made is found, and
nothing else: the same satellite and station, AOS and LOS to the nanosecond, the frames, and
the highest elevation to the generator's three decimals. With bit errors (one line in a
hundred: stray weeks and times, other satellites, lines that are no frames), each generated
pass is still found once, neither split nor merged with another, short of at most the frames
that a bit error took away, and the passes found beyond them hold no more frames than there
were bit errors. Works in a temporary folder of its own.
"""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile

FIND_PASSES, GENERATOR = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="sample-passes-test-")
# As the generator's help gives them: latitude, longitude, height above the ellipsoid.
STATIONS = {"kiruna": ("Kiruna", "67.857,20.964,390"), "svalbard": ("Svalbard", "78.229,15.408,460")}
UNIX_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
failures = 0


def check(name, ok, detail=""):
    global failures
    print(f"{'ok' if ok else 'FAIL'}: {name}{'' if ok else ': ' + str(detail)}")
    failures += not ok


def nanoseconds(iso):
    """A time written YYYY-MM-DDTHH:MM:SS.ffffffZ as nanoseconds since 1970."""
    moment = datetime.datetime.fromisoformat(iso.replace("Z", "+00:00"))
    return (moment - UNIX_EPOCH) // datetime.timedelta(microseconds=1) * 1000


def passes_of(folder, *options):
    """The generator's passes, and the finder's, on logs made with the options."""
    out = os.path.join(WORK, folder)
    subprocess.run([GENERATOR, "--days=3", f"--out={out}", f"--passes={out}/passes.jsonl", *options],
                   check=True, timeout=120)
    with open(os.path.join(out, "passes.jsonl"), encoding="ascii") as f:
        made = [json.loads(line) for line in f]
    for p in made:
        p["aos_ns"], p["los_ns"] = nanoseconds(p["aos"]), nanoseconds(p["los"])
    arguments = []
    for station, (name, location) in STATIONS.items():
        arguments += [name, location, os.path.join(out, f"{station}.log")]
    result = subprocess.run([FIND_PASSES, *arguments], capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise SystemExit(f"find_passes: status {result.returncode}: {result.stderr}")
    found = [json.loads(line) for line in result.stdout.splitlines()]
    return made, found


def battery_ranges(folder, made):
    """The least and greatest battery voltage of each generated pass, read from its lines here:
    the frame's GPS week and seconds for its true UTC (18 s behind GPS), the count at positions
    94 to 96 times 175540 / 4456448; null for a pass of placeholder frames alone."""
    volts = {}
    for station, (name, _) in STATIONS.items():
        with open(os.path.join(folder, f"{station}.log"), encoding="ascii") as log:
            for line in log:
                frame = line.rstrip("\n").split(" ", 1)[1]
                whole, fraction = frame[9:21].split(".")
                utc = ((315964800 + int(frame[5:9]) * 604800 - 18 + int(whole)) * 10**9
                       + int(fraction.ljust(9, "0")))
                if frame[93:122] != "B" * 29:
                    volts.setdefault((f"ORVE{frame[1]}", name), []).append((utc, int(frame[93:96]) * 175540 / 4456448))
    ranges = {}
    for p in made:
        inside = [v for t, v in volts.get(key(p), []) if p["aos_ns"] <= t <= p["los_ns"]]
        ranges[(*key(p), p["aos_ns"])] = [min(inside), max(inside)] if inside else [None, None]
    return ranges


def key(p):
    return p["satellite"], p["station"]


def overlapping(p, passes):
    return [q for q in passes if key(q) == key(p) and q["aos_ns"] <= p["los_ns"] and p["aos_ns"] <= q["los_ns"]]


def main():
    try:
        check_passes()
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
    return 1 if failures else 0


def check_passes():
    made, found = passes_of("clean", "--bit-errors=0")
    check(f"without bit errors: the generator made passes at both stations ({len(made)})",
          {p["station"] for p in made} == {"Kiruna", "Svalbard"} and any(p["frames"] == 1 for p in made))
    expected = {(*key(p), p["aos_ns"], p["los_ns"], p["frames"]) for p in made}
    got = {(*key(p), p["aos_ns"], p["los_ns"], p["frames"]) for p in found}
    check(f"without bit errors: every pass found with its AOS, LOS and frames, and no other ({len(found)})",
          expected == got, {"missing": sorted(expected - got)[:3], "beyond": sorted(got - expected)[:3]})
    elevations = {(*key(p), p["aos_ns"]): p["max_elevation"] for p in made}
    off = [(p, elevations.get((*key(p), p["aos_ns"]))) for p in found
           if p["max_elevation"] is None or elevations.get((*key(p), p["aos_ns"])) is None
           or abs(p["max_elevation"] - elevations[(*key(p), p["aos_ns"])]) > 0.0005 + 1e-5]
    check("without bit errors: the highest elevation of each pass, to the generator's three decimals",
          not off, off[:3])
    outcomes = [p for p in found if p["full"] + p["no_housekeeping"] + p["stopped"] != p["frames"]
                or p["stopped"] != 0]
    check("without bit errors: the frames per outcome add up, none stopped", not outcomes, outcomes[:3])
    volts = battery_ranges(os.path.join(WORK, "clean"), made)
    wrong = [(p, volts.get((*key(p), p["aos_ns"]))) for p in found
             if p["battery_voltage"] != volts.get((*key(p), p["aos_ns"]))]
    check("without bit errors: the least and greatest battery voltage of each pass, as its lines give them",
          not wrong, wrong[:3])

    made, found = passes_of("errors", "--bit-errors=0.01")
    errors = sum(p["bit_errors"] for p in made)
    check(f"with bit errors: the generator made some ({errors})", errors > 50)
    matched, bad = set(), []
    for p in made:
        over = overlapping(p, found)
        if len(over) != 1:
            bad.append((p, over))
            continue
        q = over[0]
        matched.add(id(q))
        if len(overlapping(q, made)) != 1 or q["frames"] < p["frames"] - p["bit_errors"]:
            bad.append((p, q))
    check("with bit errors: each pass found once, neither split nor merged, short of no more frames than "
          "its bit errors", not bad, bad[:3])
    beyond = [q for q in found if id(q) not in matched]
    check(f"with bit errors: the passes beyond them ({len(beyond)}) hold no more frames than there were bit errors",
          sum(q["frames"] for q in beyond) <= errors, beyond[:3])


if __name__ == "__main__":
    sys.exit(main())
