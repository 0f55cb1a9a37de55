#!/usr/bin/env python3
"""orvella-decode --archive ended by SIGTERM, SIGINT or SIGHUP: in the middle of an import
with --format=json, every frame whose record was written is in the archive, and no other (50
tries of SIGTERM at random moments, SIGINT and SIGHUP once each); while it waits for input (a
pipe held open, a FIFO without a writer, a followed log at its end), the signal ends the wait.
Each time the summary is on standard error and the status is 128 + the signal's number. Works
in a temporary folder of its own.
    archive_signal_test.py ORVELLA_DECODE"""
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1]
WORK = tempfile.mkdtemp(prefix="archive-signal-test-")
failures = 0


def check(name, expected, actual):
    global failures
    if expected == actual:
        print(f"ok: {name}")
    else:
        print(f"FAIL: {name}: expected {expected!r}, got {actual!r}")
        failures += 1


def path(name):
    return os.path.join(WORK, name)


def stored_lines(db):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True) as connection:
        return {line for (line,) in connection.execute("SELECT line FROM frames")}


def stored(db):
    """How many frames the archive holds; -1 while it is not made yet."""
    try:
        return len(stored_lines(db))
    except sqlite3.Error:
        return -1


def wait_for(condition, seconds=20):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.001)
    return condition()


def summary(db, added):
    return f"orvella-decode: {db}: {added} frames added, 0 already there\n"


BASE = ("F1A101620345678.50000-2345678.901+4567890.123-3456789.012"
        "00000012.345-0000001.25000000000.0002552551000025-01200000100-999")


def frame(i):
    """The sample frame with seconds of week `i`: a frame of its own in the archive."""
    return BASE[:9] + f"{i:06d}.00000" + BASE[21:]


# Long enough that the import is still running some 60 ms after its first records, even in an
# optimised build (about 250,000 frames a second): three batches of 20,000 frames.
LINES = 60000
log = path("station.log")
with open(log, "w") as f:
    f.write("".join(frame(i) + "\n" for i in range(LINES)))

# --- In the middle of an import: killed at a random moment after the first records came out
# (64 KiB of them), while a batch is open.
random.seed(24)
tries = [signal.SIGTERM] * 50 + [signal.SIGINT, signal.SIGHUP]
mismatches = []
for n, sent in enumerate(tries):
    db = path(f"try-{n}.db")
    out = path(f"try-{n}.jsonl")
    with open(out, "wb") as records:
        run = subprocess.Popen([PROGRAM, "--format=json", f"--archive={db}", log], stdout=records,
                               stderr=subprocess.PIPE, text=True)
    wait_for(lambda: os.path.getsize(out) > 0)
    time.sleep(random.uniform(0, 0.06))
    run.send_signal(sent)
    _, err = run.communicate(timeout=60)
    with open(out, "rb") as records:
        written = {json.loads(line)["line"] for line in records}  # a cut record fails here
    archived = stored_lines(db)
    outcome = (run.returncode, err, archived == written)
    expected = (128 + sent, summary(db, len(written)), True)
    if outcome != expected or not 0 < len(written) < LINES:
        mismatches.append(f"try {n} ({signal.Signals(sent).name}): status {run.returncode}, {len(written)} "
                          f"records written, {len(archived)} frames archived, said {err!r}")
    os.remove(db)
    os.remove(out)
shown = mismatches[:5] + ([f"{len(mismatches)} tries in all"] if len(mismatches) > 5 else [])
check(f"{len(tries)} signals during an import: the archive holds exactly the frames whose records were "
      "written, the summary is told, the status is the signal's", [], shown)

# --- While it waits for input: the wait ends on the signal, and what was read is committed.
held = path("held.db")
run = subprocess.Popen([PROGRAM, f"--archive={held}"], stdin=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
run.stdin.write("".join(frame(i) + "\n" for i in range(100)))
run.stdin.flush()  # and held open: the program waits for more
check("a pipe held open: its frames are committed while it waits", True,
      wait_for(lambda: stored(held) == 100))
run.send_signal(signal.SIGTERM)
_, err = run.communicate(timeout=20)
check("a pipe held open: SIGTERM ends the wait, with the summary and 143", (143, summary(held, 100)),
      (run.returncode, err))

fifo = path("fifo.log")
os.mkfifo(fifo)
waiting = path("fifo.db")
run = subprocess.Popen([PROGRAM, f"--archive={waiting}", fifo], stderr=subprocess.PIPE, text=True)
wait_for(lambda: os.path.exists(waiting))
time.sleep(0.2)  # opening the FIFO, which waits for a writer
run.send_signal(signal.SIGTERM)
_, err = run.communicate(timeout=20)
check("a FIFO without a writer: SIGTERM ends its opening, with the summary and 143", (143, summary(waiting, 0)),
      (run.returncode, err))

short = path("short.log")
with open(short, "w") as f:
    f.write("".join(frame(i) + "\n" for i in range(100)))
followed = path("followed.db")
run = subprocess.Popen([PROGRAM, "--follow", f"--archive={followed}", short], stderr=subprocess.PIPE, text=True)
check("a followed log: its frames are committed while it waits at the end", True,
      wait_for(lambda: stored(followed) == 100))
run.send_signal(signal.SIGHUP)
_, err = run.communicate(timeout=20)
check("a followed log: SIGHUP ends the wait, with the summary and 129", (129, summary(followed, 100)),
      (run.returncode, err))

shutil.rmtree(WORK)
print(f"{failures} failed")
sys.exit(1 if failures else 0)
