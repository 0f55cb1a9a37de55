#!/usr/bin/env python3
"""orvella-decode --archive on an archive of version 1, as orvella-decode 1.10 made it (its dump,
tests/archive/version1_archive.sql): upgraded in place, every row kept, the reception instant in
nanoseconds beside its text; an upgrade that cannot finish (a read-only file, a full disk, a
lock held past the busy timeout, a stop signal) leaves the file byte for byte as it was, and an
archive of a later version is refused unchanged. Works in a temporary folder of its own.
    archive_upgrade_test.py ORVELLA_DECODE VERSION1_DUMP"""
import os
import resource
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

PROGRAM, DUMP = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="archive-upgrade-test-")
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


def query(db, sql):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True) as connection:
        return connection.execute(sql).fetchall()


def version1(name, wal=False, copies=0):
    """A version-1 archive from the dump; in the write-ahead log as 1.10 left its own where `wal`;
    with `copies` more frames of each line of the dump without a reception time, at other seconds."""
    db = path(name)
    with sqlite3.connect(db) as connection:
        connection.executescript(open(DUMP).read())
        if copies:
            # Characters 10 to 21 of a frame are its GPS seconds.
            connection.execute(
                "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?) "
                "INSERT INTO frames SELECT station, received, file, line + 10 * k, outcome, stopped_at, satellite, "
                "mode, crosslink, thruster, gps_week, gps_seconds, gps_time, utc, utc_ns, x, y, z, dr_x, dr_y, dr_z, "
                "battery_voltage, battery_count, bus_5v_voltage, bus_5v_count, bus_12v_voltage, bus_12v_count, "
                "battery_temp, avr1_temp, avr2_temp, comm_box_temp, vreg_box_temp, "
                "substr(raw, 1, 9) || printf('%06d.00000', k) || substr(raw, 22) FROM frames, n "
                "WHERE received = '' AND outcome = 'full'", (copies,))
    if wal:
        sqlite3.connect(db).execute("PRAGMA journal_mode = WAL").close()
    return db


# Every column of version 1, read as version 1 holds them and as version 2 does.
COLUMNS = ("station, {received}, file, line, outcome, stopped_at, satellite, mode, crosslink, thruster, "
           "gps_week, gps_seconds, gps_time, utc, utc_ns, x, y, z, dr_x, dr_y, dr_z, battery_voltage, "
           "battery_count, bus_5v_voltage, bus_5v_count, bus_12v_voltage, bus_12v_count, battery_temp, "
           "avr1_temp, avr2_temp, comm_box_temp, vreg_box_temp, {raw}")
V1 = "SELECT " + COLUMNS.format(received="received", raw="raw") + " FROM frames ORDER BY station, line"
V2 = "SELECT " + COLUMNS.format(received="coalesce(received, '')", raw="coalesce(raw, prefix || frame)") + \
     " FROM frames ORDER BY station, line"
log = path("new.log")
with open(log, "w") as f:
    f.write("F1A101620349999.00000-2345678.901+4567890.123-3456789.01200000012.345-0000001.25000000000."
            "0002552551000025-01200000100-999\n")


def decode(db, preexec_fn=None, **kwargs):
    return subprocess.run([PROGRAM, "--station=Kiruna", f"--archive={db}", log], capture_output=True, text=True,
                          timeout=60, preexec_fn=preexec_fn, **kwargs)


# --- The upgrade, of a file in either journal mode: every row as it was, one frame added.
for wal in (False, True):
    kind = "write-ahead log" if wal else "rollback journal"
    db = version1(f"v1-{int(wal)}.db", wal)
    before = query(db, V1)
    r = decode(db)
    check(f"{kind}: upgraded and the frame added",
          (0, f"orvella-decode: {db}: 1 frames added, 0 already there\n"), (r.returncode, r.stderr))
    check(f"{kind}: version 2", [(2,)], query(db, "PRAGMA user_version"))
    after = query(db, V2)
    check(f"{kind}: every row of version 1 kept", before, [row for row in after if row[3] != 1 or row[2] != log])
    check(f"{kind}: the archive whole", [("ok",)], query(db, "PRAGMA integrity_check"))
    # 2011-01-26T23:59:00.125Z: 15,000 days after 1970-01-01 and 86,340 s, then 125 ms.
    check(f"{kind}: the reception instant in nanoseconds", [(5, 1296086340_125000000, "2011-01-26T23:59:00.125Z ")],
          query(db, "SELECT line, received_ns, prefix FROM frames WHERE received_ns IS NOT NULL"))
    check(f"{kind}: the old table gone", [], query(db, "SELECT name FROM sqlite_schema WHERE name LIKE '%version1%'"))
r = decode(db)
check("upgraded again: nothing to do, nothing added",
      (0, f"orvella-decode: {db}: 0 frames added, 1 already there\n"), (r.returncode, r.stderr))


# --- Upgrades that cannot finish: status 2, the reason, the file as it was.
def unchanged(name, db, run, reason, status=2):
    before = open(db, "rb").read()
    r = run(db)
    check(f"{name}: status {status} and the reason", (status, True),
          (r.returncode, r.stderr.startswith(f"orvella-decode: {db}: cannot upgrade the archive from version 1: "
                                             + reason)))
    print("  (said:", r.stderr.strip(), ")")
    check(f"{name}: the file byte for byte as it was", True, before == open(db, "rb").read())
    check(f"{name}: still version 1", [(1,)], query(db, "PRAGMA user_version"))


# A read-only file. Root may write any file, so as root the program runs as nobody.
ro_dir = path("readonly")
os.mkdir(ro_dir)
ro_db = version1("readonly/ro.db")
os.chmod(ro_db, 0o444)
as_user = []
if os.geteuid() == 0:
    os.chmod(WORK, 0o755)
    os.chmod(ro_dir, 0o777)
    as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
unchanged("a read-only file", ro_db,
          lambda db: subprocess.run(as_user + [PROGRAM, f"--archive={db}", log], capture_output=True, text=True,
                                    timeout=60), "the archive is read-only")
os.chmod(WORK, 0o700)


# A full disk: no file of the program may grow past the archive's size now.
def full_disk_for(size):
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a write past the limit fails instead
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


for wal in (False, True):
    db = version1(f"full-{int(wal)}.db", wal, copies=2000)
    unchanged("a full disk" + (" (write-ahead log)" if wal else ""), db,
              lambda db: decode(db, preexec_fn=full_disk_for(os.path.getsize(db))), "")

# A lock held by another writer past the busy timeout.
db = version1("locked.db", True)
holder = sqlite3.connect(db, isolation_level=None)
holder.execute("BEGIN IMMEDIATE")
started = time.monotonic()
unchanged("a lock held", db, decode, "database is locked")
check("a lock held: it waited for the lock first", True, time.monotonic() - started >= 4)
holder.execute("ROLLBACK")
holder.close()

# A stop signal in the middle of a long upgrade: the status of the signal, as any run ended by one.
db = version1("stopped.db", True, copies=60000)
before = open(db, "rb").read()
run = subprocess.Popen([PROGRAM, f"--archive={db}", log], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
deadline = time.monotonic() + 30
while not os.path.exists(db + "-wal") or os.path.getsize(db + "-wal") == 0:
    if time.monotonic() > deadline or run.poll() is not None:
        break
    time.sleep(0.005)
run.send_signal(signal.SIGTERM)
err = run.communicate(timeout=60)[1]
check("a stop signal: 143 and the reason", (143, True),
      (run.returncode, err.startswith(f"orvella-decode: {db}: cannot upgrade the archive from version 1: ")))
print("  (said:", err.strip(), ")")
check("a stop signal: the file byte for byte as it was", True, before == open(db, "rb").read())
check("a stop signal: still version 1", [(1,)], query(db, "PRAGMA user_version"))

# --- An archive of a later version: refused, unchanged.
db = version1("later.db")
with sqlite3.connect(db) as connection:
    connection.execute("PRAGMA user_version = 3")
before = open(db, "rb").read()
r = decode(db)
check("a later version: status 2 and the reason",
      (2, f"orvella-decode: {db}: was written by a newer orvella-decode (archive version 3)\n"),
      (r.returncode, r.stderr))
check("a later version: the file byte for byte as it was", True, before == open(db, "rb").read())

shutil.rmtree(WORK)
print(f"{failures} failed")
sys.exit(1 if failures else 0)
