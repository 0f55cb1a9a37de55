#!/usr/bin/env python3
"""orvella-decode --archive: the typed rows of a mixed log, a second import that adds nothing,
files that are not archives of ours (SQL planted in one among them) and names that are not
regular files, a full disk, a read-only file, folder or mount and a lock held by another
process, each ending with status 2 and nothing half-written; three importers that make one
new archive at once; live appends with --follow seen by two readers at once. Works in a
temporary folder of its own.
    archive_test.py ORVELLA_DECODE"""
import os
import resource
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
WORK = tempfile.mkdtemp(prefix="archive-test-")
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


def decode(*args, timeout=60, **kwargs):
    return subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=timeout, **kwargs)


def decode_or_hang(*args):
    """decode(), where a run still going after 20 s is killed and has the status "hung"."""
    try:
        return decode(*args, timeout=20)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(args, "hung", "", "")


def query(db, sql, *params):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True) as connection:
        return connection.execute(sql, params).fetchall()


BASE = ("F1A101620345678.50000-2345678.901+4567890.123-3456789.012"
        "00000012.345-0000001.25000000000.0002552551000025-01200000100-999")


def frame(seconds):
    """The sample frame with its 12 characters of GPS seconds."""
    assert len(seconds) == 12, seconds
    return BASE[:9] + seconds + BASE[21:]


# --- A mixed log: full frames, placeholder, stopped, hostile characters, reception times.
log = path("station.log")
lines = subprocess.run([sys.executable, os.path.join(HERE, "test_frames.py"), "--received"],
                       capture_output=True, text=True, check=True).stdout.split("\n")[:-1]
with open(log, "w", encoding="utf-8") as f:
    f.write("\n".join(lines[:3] + ["not a beacon line"] + lines[3:]) + "\n")
frames = len(lines)
db = path("beacons.db")
r = decode("--received", "--station=Kiruna", f"--archive={db}", log)
check("first import: status 0", 0, r.returncode)
check("first import: nothing on standard output without --format", "", r.stdout)
check("first import: what was added", f"orvella-decode: {db}: {frames} frames added, 0 already there\n",
      r.stderr)
check("the schema's version", [(1,)], query(db, "PRAGMA user_version"))
check("write-ahead log", [("wal",)], query(db, "PRAGMA journal_mode"))
check("indexes on time, and on satellite and time", [("frames_satellite_time",), ("frames_time",)],
      query(db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name"))
check("only beacon frames are rows", [(frames,)], query(db, "SELECT count(*) FROM frames"))

# Line 1 of the log: week 1620, 345600.5 s; GPS 2011-01-27 00:00:00 once rounded to even,
# 15 s ahead of UTC then.
COLUMNS = ("station, received, file, line, outcome, stopped_at, satellite, mode, crosslink, thruster, "
           "gps_week, gps_seconds, gps_time, utc, utc_ns, x, y, z, dr_x, dr_y, dr_z, battery_voltage, "
           "battery_count, bus_5v_voltage, bus_5v_count, bus_12v_voltage, bus_12v_count, battery_temp, "
           "avr1_temp, avr2_temp, comm_box_temp, vreg_box_temp, raw")
row = query(db, f"SELECT {COLUMNS} FROM frames WHERE line = 1")[0]
check("a full frame's row", ("Kiruna", "", log, 1, "full", None, "ORVE1", "A", 1, 0, 1620, 345600.5,
                             "2011-01-27T00:00:00Z", "2011-01-26T23:59:45Z", 1296086385_500000000,
                             -2345678.901, 4567890.123, -3456789.012, 12.345, -1.25, 0.0,
                             250 * 175540 / 4456448.0, 250, 255 * 110040 / 6553600.0, 255,
                             100 * 175540 / 4456448.0, 100, 20, -12, 0, 100, -999, lines[0]), row)
check("a full frame's column types",
      [("text", "text", "text", "integer", "text", "null", "text", "text", "integer", "integer", "integer",
        "real", "text", "text", "integer", "real", "real", "integer", "integer", "integer", "integer")],
      query(db, "SELECT typeof(station), typeof(received), typeof(file), typeof(line), typeof(outcome), "
                "typeof(stopped_at), typeof(satellite), typeof(mode), typeof(crosslink), typeof(thruster), "
                "typeof(gps_week), typeof(gps_seconds), typeof(gps_time), typeof(utc), typeof(utc_ns), "
                "typeof(x), typeof(battery_voltage), typeof(battery_temp), typeof(battery_count), "
                "typeof(vreg_box_temp), typeof(bus_12v_count) FROM frames WHERE line = 1"))
check("booleans are 0 and 1: WHERE crosslink finds the frames with crosslink on",
      [(frames - 1,)], query(db, "SELECT count(*) FROM frames WHERE crosslink"))
check("a frame without housekeeping: its values NULL",
      [("no-housekeeping", None, None, None, None, -2345678.901)],
      query(db, "SELECT outcome, battery_voltage, battery_count, battery_temp, vreg_box_temp, x "
                "FROM frames WHERE raw LIKE '%BBBBBBBB'"))
check("a frame stopped at avr1_temp: the values before it, NULL from it on",
      [("stopped", "avr1_temp", 25, None, None)],
      query(db, "SELECT outcome, stopped_at, battery_temp, avr1_temp, vreg_box_temp FROM frames "
                "WHERE stopped_at = 'avr1_temp'"))
check("a frame stopped before its time: no time",
      [("crosslink", "ORVE1", None, None, None, None, None)],
      query(db, "SELECT stopped_at, satellite, crosslink, gps_week, utc, gps_time, utc_ns FROM frames "
                "WHERE stopped_at = 'crosslink'"))
check("a coordinate that is no number is NULL", [(None,)],
      query(db, "SELECT x FROM frames WHERE raw LIKE '%12,5 m%'"))
check("the hostile characters kept", [("ORVE,", "\\")],
      query(db, "SELECT satellite, mode FROM frames WHERE satellite = 'ORVE,'"))
# 2011-01-26T23:59:00.125Z as written; a Unix time as ISO 8601.
check("reception times as ISO 8601 texts",
      [("2011-01-26T23:59:00.125Z",), ("2011-01-26T23:59:05.5Z",), ("2011-01-27T01:30:00.5Z",)],
      query(db, "SELECT received FROM frames WHERE received != '' ORDER BY received"))
check("the average temperature over the frames that have one (NULLs left out)",
      [(round((20 + 21 + 22 + 23 + 24 + 25 + 25 * 11) / 17, 6),)],
      query(db, "SELECT round(avg(battery_temp), 6) FROM frames"))

# --- Importing again adds nothing; another station or another file name changes nothing of that.
r = decode("--received", "--station=Kiruna", f"--archive={db}", log)
check("second import: status 0", 0, r.returncode)
check("second import: nothing added", f"orvella-decode: {db}: 0 frames added, {frames} already there\n", r.stderr)
shutil.copy(log, path("renamed.log"))
r = decode("--received", "--station=Kiruna", f"--archive={db}", path("renamed.log"))
check("the same lines under another name: nothing added", 0, int(r.stderr.split(": ")[2].split()[0]))
r = decode("--received", "--station=Svalbard", "--format=json", f"--archive={db}", log)
check("another station: its frames added", [(2 * frames,)], query(db, "SELECT count(*) FROM frames"))
check("with --format the records go to standard output too", frames, r.stdout.count("\n"))
r = decode(f"--archive={db}", log)
check("without a station or reception time: added once", [(frames - 3,)],
      query(db, "SELECT count(*) FROM frames WHERE station = ''"))
r = decode(f"--archive={db}", log, log)
check("the same line twice in one import is one frame", [(frames - 3,)],
      query(db, "SELECT count(*) FROM frames WHERE station = ''"))


# --- Files that are not archives of ours: status 2, a message, the file untouched. Archives
# are passed between stations, so one may hold SQL planted to run as frames are added: anything
# but this program's own tables and indexes, as it makes them, makes the file not ours.
def snapshot(name):
    files = sorted(f for f in os.listdir(os.path.dirname(name)) if f.startswith(os.path.basename(name)))
    return files, open(name, "rb").read()


def make_other(name, sql):
    with sqlite3.connect(name) as connection:
        connection.executescript(sql)
    connection.close()


def planted(name, sql):
    """A copy of the archive of our own made above (four stations' frames) with `sql` run in it."""
    shutil.copy(db, name)
    make_other(name, sql)


NOT_OURS = "is not an archive of orvella-decode"
ENDLESS = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT n FROM c"
not_ours = [
    ("a text file", "notes.db", None, f"{NOT_OURS} (file is not a database)"),
    ("another program's database", "other.db", "CREATE TABLE frames (a, b); INSERT INTO frames VALUES (1, 2);",
     f"{NOT_OURS} (its table \"frames\" differs from orvella-decode's)"),
    ("a newer archive", "newer.db", "CREATE TABLE frames (a); PRAGMA user_version = 2;",
     "was written by a newer orvella-decode (archive version 2)"),
    ("a trigger that deletes every new row", "eat.db",
     "CREATE TRIGGER eat AFTER INSERT ON frames BEGIN DELETE FROM frames WHERE rowid = new.rowid; END;",
     f"{NOT_OURS} (it holds a trigger \"eat\" that orvella-decode does not make)"),
    ("a trigger that wipes the other stations' rows", "wipe.db",
     "CREATE TRIGGER wipe AFTER INSERT ON frames BEGIN DELETE FROM frames WHERE station <> new.station; END;",
     f"{NOT_OURS} (it holds a trigger \"wipe\" that orvella-decode does not make)"),
    ("an endless recursive trigger", "spin.db",
     f"CREATE TRIGGER spin BEFORE INSERT ON frames BEGIN SELECT count(*) FROM ({ENDLESS}); END;",
     f"{NOT_OURS} (it holds a trigger \"spin\" that orvella-decode does not make)"),
    ("a view", "view.db", "CREATE VIEW latest AS SELECT * FROM frames ORDER BY utc_ns DESC LIMIT 10;",
     f"{NOT_OURS} (it holds a view \"latest\" that orvella-decode does not make)"),
    ("another table", "table.db", "CREATE TABLE notes (text);",
     f"{NOT_OURS} (it holds a table \"notes\" that orvella-decode does not make)"),
    ("another index", "index.db", "CREATE INDEX frames_raw ON frames (raw);",
     f"{NOT_OURS} (it holds an index \"frames_raw\" that orvella-decode does not make)"),
    ("an index of ours made otherwise", "otherwise.db",
     "DROP INDEX frames_time; CREATE INDEX frames_time ON frames (utc);",
     f"{NOT_OURS} (its index \"frames_time\" differs from orvella-decode's)"),
    ("an index of ours missing", "lacking.db", "DROP INDEX frames_satellite_time;",
     f"{NOT_OURS} (it lacks the index \"frames_satellite_time\")"),
]
# SQLite's own statistics tables, made by ANALYZE or PRAGMA optimize, hold no code: an archive
# with them stays ours, and takes frames.
target = path("analyzed.db")
planted(target, "ANALYZE;")
check("ANALYZE made its statistics table", [(1,)],
      query(target, "SELECT count(*) FROM sqlite_schema WHERE name = 'sqlite_stat1'"))
r = decode("--station=Analyzed", f"--archive={target}", log)
check("an analyzed archive: status 0", 0, r.returncode)
check("an analyzed archive takes frames", [(frames - 3,)],
      query(target, "SELECT count(*) FROM frames WHERE station = 'Analyzed'"))

for name, file, sql, reason in not_ours:
    target = path(file)
    if sql is None:
        with open(target, "w") as f:
            f.write("Shopping: bread, milk\n" * 100)
    elif file in ("other.db", "newer.db"):
        make_other(target, sql)
    else:
        planted(target, sql)
    before = snapshot(target)
    r = decode_or_hang("--station=Planted", f"--archive={target}", log)
    check(f"{name}: status 2", 2, r.returncode)
    check(f"{name}: the reason", f"orvella-decode: {target}: {reason}\n", r.stderr)
    check(f"{name}: nothing written", before, snapshot(target))

# Names that are not regular files, or with one beside them where SQLite keeps its journal or
# log: refused before SQLite opens anything, so that nothing is made beside them.
os.mkfifo(path("fifo.db"))
os.mkdir(path("folder.db"))
shutil.copy(db, path("fifo-wal.db"))
os.mkfifo(path("fifo-wal.db-wal"))
beside_null = {name: os.path.exists(name) and os.stat(name) for name in ("/dev/null-journal", "/dev/null-wal")}
not_files = [
    ("a device", "/dev/null", "not a regular file (a device)"),
    ("a FIFO", path("fifo.db"), "not a regular file (a FIFO)"),
    ("a directory", path("folder.db"), "not a regular file (a directory)"),
    ("a FIFO as its write-ahead log", path("fifo-wal.db"), "its -wal file is not a regular file (a FIFO)"),
]
for name, target, reason in not_files:
    before = sorted(f for f in os.listdir(WORK) if f.startswith(os.path.basename(target)))
    r = decode_or_hang(f"--archive={target}", log)
    check(f"{name}: status 2 and the reason", (2, f"orvella-decode: {target}: {reason}\n"), (r.returncode, r.stderr))
    if target.startswith(WORK):
        check(f"{name}: nothing made beside it", before,
              sorted(f for f in os.listdir(WORK) if f.startswith(os.path.basename(target))))
check("/dev/null: no journal or log made beside it", beside_null,
      {name: os.path.exists(name) and os.stat(name) for name in beside_null})

r = decode(f"--archive={path('no/such/folder/a.db')}", log)
check("a folder that does not exist: status 2", 2, r.returncode)
check("a folder that does not exist: the reason",
      f"orvella-decode: {path('no/such/folder/a.db')}: cannot write the archive's folder: No such file or directory\n",
      r.stderr)
r = decode("--archive=", log)
check("an empty name: a usage error", (2, "orvella-decode: the archive needs a file name\n"),
      (r.returncode, r.stderr.split("Try")[0]))

# --- A full disk: the open batch rolled back, the frames committed before kept.
big = path("big.log")
with open(big, "w") as f:
    for i in range(30000):
        f.write(frame(f"{i:06d}.00000") + "\n")
full_db = path("full.db")
decode(f"--archive={full_db}", log)


def small_disk():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a write past the limit fails instead
    resource.setrlimit(resource.RLIMIT_FSIZE, (2 * 1024 * 1024, 2 * 1024 * 1024))


r = decode(f"--archive={full_db}", big, preexec_fn=small_disk)
check("a full disk: status 2", 2, r.returncode)
check("a full disk: the reason and what was rolled back",
      True, r.stderr.startswith(f"orvella-decode: {full_db}: cannot ") and "frames were rolled back" in r.stderr)
print("  (said:", r.stderr.strip(), ")")
check("a full disk: the earlier frames kept, none of the batch", [(frames - 3,)],
      query(full_db, "SELECT count(*) FROM frames"))
check("a full disk: the archive whole", [("ok",)], query(full_db, "PRAGMA integrity_check"))
r = decode(f"--archive={full_db}", big)
check("after the disk has room again, the import completes", [(frames - 3 + 30000,)],
      query(full_db, "SELECT count(*) FROM frames"))

# --- Standard output closed by its reader: the frames decoded until then are in the archive.
piped_db = path("piped.db")
reader_gone = subprocess.Popen([PROGRAM, "--format=json", f"--archive={piped_db}", big], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
reader_gone.stdout.read(10)
reader_gone.stdout.close()
reader_gone.wait(timeout=60)
check("a closed pipe: the status of what was decoded", 0, reader_gone.returncode)
stored = query(piped_db, "SELECT count(*), min(line), max(line) FROM frames")[0]
check("a closed pipe: the frames decoded before it were committed", True, stored[0] > 0)
check("a closed pipe: they are the log's first lines", (stored[0], 1, stored[0]), stored)

# --- A full disk for standard output while a followed log is waited on: the frames decoded are
# committed and told of, then the write error, and the program ends instead of waiting on.
waited_db = path("waited.db")
followed = subprocess.Popen([PROGRAM, "--format=json", "--follow", f"--archive={waited_db}", log],
                            stdout=open("/dev/full", "w"), stderr=subprocess.PIPE, text=True)
try:
    _, err = followed.communicate(timeout=20)
    ended = (followed.returncode, err)
except subprocess.TimeoutExpired:
    followed.kill()
    followed.communicate()
    ended = ("hung", "")
check("a full disk while following: the summary, the write error, status 2",
      (2, f"orvella-decode: {waited_db}: {frames - 3} frames added, 0 already there\n"
          "orvella-decode: write error: No space left on device\n"), ended)
check("a full disk while following: the frames committed", [(frames - 3,)],
      query(waited_db, "SELECT count(*) FROM frames"))

# --- A lock held by another writer: after the busy timeout, status 2, nothing stored.
locked_db = path("locked.db")
decode(f"--archive={locked_db}", log)
holder = sqlite3.connect(locked_db, isolation_level=None)
holder.execute("BEGIN IMMEDIATE")
holder.execute("DELETE FROM frames WHERE line = 1")
started = time.monotonic()
r = decode("--station=other", f"--archive={locked_db}", log)
waited = time.monotonic() - started
holder.execute("ROLLBACK")
holder.close()
check("a locked archive: status 2", 2, r.returncode)
check("a locked archive: the reason", f"orvella-decode: {locked_db}: cannot write: database is locked\n", r.stderr)
check("a locked archive: it waited for the lock first", True, waited >= 4)
check("a locked archive: nothing stored", [(0,)], query(locked_db, "SELECT count(*) FROM frames WHERE station = 'other'"))

# --- Three importers that make one new archive at the same time, 20 times over: each waits for
# the others' locks, switching the new file to the write-ahead log among them, and every frame
# of the three stations is stored.
mismatched = []
for round in range(20):
    target = path(f"together-{round}.db")
    runs = [subprocess.Popen([PROGRAM, f"--station=S{k}", f"--archive={target}", log], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True) for k in range(3)]
    said = [(run.communicate(timeout=60)[1], run.returncode) for run in runs]
    stored = query(target, "SELECT count(*) FROM frames")[0][0]
    # Without --received, the three lines with a reception time are not frames.
    if said != [(f"orvella-decode: {target}: {frames - 3} frames added, 0 already there\n", 0)] * 3 or \
            stored != 3 * (frames - 3):
        mismatched.append((round, said, stored))
    for name in os.listdir(WORK):
        if name.startswith(os.path.basename(target)):
            os.remove(path(name))
check("three importers at once on a new archive, 20 rounds: each added its frames", [], mismatched)

# --- A read-only file. Root may write any file, so as root the program runs as nobody.
ro_dir = path("readonly")
os.mkdir(ro_dir)
ro_db = os.path.join(ro_dir, "ro.db")
decode(f"--archive={ro_db}", log)
os.chmod(ro_db, 0o444)
as_user = []
if os.geteuid() == 0:
    os.chmod(WORK, 0o755)
    os.chmod(ro_dir, 0o777)
    as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
before = open(ro_db, "rb").read()
r = subprocess.run(as_user + [PROGRAM, "--station=other", f"--archive={ro_db}", log], capture_output=True,
                   text=True, timeout=60)
check("a read-only archive: status 2", 2, r.returncode)
check("a read-only archive: the reason", f"orvella-decode: {ro_db}: the archive is read-only\n", r.stderr)
check("a read-only archive: unchanged", before, open(ro_db, "rb").read())

# An archive that could be written in a folder that cannot: SQLite cannot make its write-ahead
# log there, and says only "unable to open database file".
ro_folder = path("readonly-folder")
os.mkdir(ro_folder)
in_folder = os.path.join(ro_folder, "a.db")
decode(f"--archive={in_folder}", log)
os.chmod(in_folder, 0o666)
os.chmod(ro_folder, 0o555)
before = snapshot(in_folder)
r = subprocess.run(as_user + [PROGRAM, "--station=other", f"--archive={in_folder}", log], capture_output=True,
                   text=True, timeout=60)
check("an archive in a read-only folder: status 2 and the reason",
      (2, f"orvella-decode: {in_folder}: cannot write the archive's folder: Permission denied\n"),
      (r.returncode, r.stderr))
check("an archive in a read-only folder: unchanged", before, snapshot(in_folder))
os.chmod(ro_folder, 0o755)
os.chmod(WORK, 0o700)

# --- An archive on a read-only mount: a folder bound onto itself read-only, in a mount namespace
# of the program's own, which leaves the machine's mounts alone: in a user namespace, which
# needs no root, else (where those are not allowed) as root alone.
mounted = path("mounted")
os.mkdir(mounted)
on_mount = os.path.join(mounted, "a.db")
decode(f"--archive={on_mount}", log)
BIND_READ_ONLY = ["sh", "-c", 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$@"', mounted]
ways = [["unshare", "--user", "--map-root-user", "--mount"]] + ([["unshare", "--mount"]] if os.geteuid() == 0 else [])
READ_ONLY_MOUNT = None
for way in ways:
    probe = subprocess.run(way + BIND_READ_ONLY + ["sh", "-c", f"! touch {mounted}/probe"], capture_output=True,
                           text=True)
    if probe.returncode == 0:
        READ_ONLY_MOUNT = way + BIND_READ_ONLY
        break
if READ_ONLY_MOUNT is None:
    print(f"skipped: an archive on a read-only mount: no namespace to mount one in ({probe.stderr.strip()})")
else:
    before = snapshot(on_mount)
    for name, target in [("an archive on a read-only mount", on_mount),
                         ("a new archive on a read-only mount", os.path.join(mounted, "new.db"))]:
        r = subprocess.run(READ_ONLY_MOUNT + [PROGRAM, "--station=other", f"--archive={target}", log],
                           capture_output=True, text=True, timeout=60)
        check(f"{name}: status 2 and the reason",
              (2, f"orvella-decode: {target}: cannot write the archive's folder: Read-only file system\n"),
              (r.returncode, r.stderr))
    check("an archive on a read-only mount: unchanged", before, snapshot(on_mount))

# --- --follow: appended frames become rows while the program waits, and two readers read at
# the same time without meeting a lock.
live_log = path("live.log")
live_db = path("live.db")
with open(live_log, "w") as f:
    f.write(frame("000001.00000") + "\n")
follower = subprocess.Popen([PROGRAM, "--follow", f"--archive={live_db}", live_log],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def rows_seen(target, timeout=10):
    deadline = time.monotonic() + timeout
    count = -1
    while time.monotonic() < deadline:
        try:
            count = query(live_db, "SELECT count(*) FROM frames")[0][0]
        except sqlite3.OperationalError:
            pass  # not made yet
        if count == target:
            break
        time.sleep(0.05)
    return count


check("follow: the first frame is a row while the program waits", 1, rows_seen(1))
readers = [subprocess.Popen([sys.executable, "-c", f"""
import sqlite3, sys, time
end = time.monotonic() + 2
n = 0
while time.monotonic() < end:
    c = sqlite3.connect("file:{live_db}?mode=ro", uri=True, timeout=5)
    n = c.execute("SELECT count(*), max(utc_ns) FROM frames").fetchone()[0]
    c.close()
print(n)
"""], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for _ in range(2)]
for i in range(2, 200):
    with open(live_log, "a") as f:
        f.write(frame(f"{i:06d}.00000") + "\n")
    time.sleep(0.005)
check("follow: the appended frames become rows", 199, rows_seen(199))
for reader in readers:
    out, err = reader.communicate(timeout=30)
    check("follow: a reader met no lock", (0, ""), (reader.returncode, err))
follower.send_signal(signal.SIGTERM)
_, err = follower.communicate(timeout=10)
check("follow: SIGTERM ends it with 143", 143, follower.returncode)
check("follow: every frame stored", [(199,)], query(live_db, "SELECT count(*) FROM frames"))

shutil.rmtree(WORK)
print(f"{failures} failed")
sys.exit(1 if failures else 0)
