#!/usr/bin/env python3
"""orvella-decode.exe under Wine against the Linux orvella-decode, on the same logs.

   decode_wine_test.py LINUX_ORVELLA_DECODE WINDOWS_ORVELLA_DECODE_EXE TEST_FRAMES_PY WORK_DIR

Every output is compared byte for byte with the Linux program's, and so are standard error
and the exit status: each format with each set of options, the messages and usage errors, a
Unicode file name, leap seconds, wildcards, a log followed through a rename, a new file of its name and
rewrites (changed from Linux, and by a Windows logger), a closed pipe, a full disk and a
closed standard output. The console (WriteConsoleW out, ReadConsoleW in) is checked through a
pseudo-terminal, where Wine gives the program a console. Names beyond ASCII are also checked
against their text as written here, on both programs. A throw-away Wine prefix, HOME and
the XDG folders are inside WORK_DIR; the prefix's wineserver is stopped at the end.
"""
import fcntl
import json
import os
import pty
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time
import tty

WINE = os.environ.get("ORVELLA_WINE") or shutil.which("wine64") or "/usr/lib/wine/wine64"
WINESERVER = os.environ.get("ORVELLA_WINESERVER") or shutil.which("wineserver") or "/usr/lib/wine/wineserver"

# The option sets every format runs with. A new option is one row here.
LIMITS_NAME = "grenzen-日本.toml"
OPTION_SETS = [
    [],
    ["--all"],
    ["--received"],
    ["--received", "--all"],
    ["--limits", LIMITS_NAME],
    ["--limits", LIMITS_NAME, "--alarms", "--received"],
    ["--station", "Kiruna-Ø", "--received"],
    ["--station", "Москва-Łódź-東京-𝄞"],
]
# The frames' battery at 10.04 V is red low; their battery temperatures 20 to 25 °C cross both
# high limits.
LIMITS = b"""[limits]
battery_voltage = { red_low = 10.5, yellow_low = 11.0, yellow_high = 14.0, red_high = 14.5 }
battery_temp    = { yellow_high = 22, red_high = 24 }
"""
FORMATS = ["text", "json", "csv", "influx"]

# Lines that try the reading: CR LF, a lone CR, a byte order mark, malformed UTF-8, an escape
# sequence, a line over 4 KiB, the placeholder block, and a last line without its line end.
FULL = ("F1A101620345678.50000-2345678.901+4567890.123-3456789.01200000012.345"
        "-0000001.25000000000.0002552551000025-01200000100-999")
PLACEHOLDER = FULL[:93] + "B" * 29
ODD = (b"\xef\xbb\xbf" + FULL.encode() + b"\r\n" + b"not a frame\r" + PLACEHOLDER.encode() + b"\n"
       + b"F1\xff\xfe" + FULL[4:].encode() + b"\n" + b"\x1b[31mred\x07\n" + b"F" * 5000 + b"\n"
       + FULL.replace("F1", "F2", 1).encode())
# A name beyond the ANSI code pages, and beyond 16 bits.
UNICODE_NAME = "станция-ß-日本-😀.log"

failures = 0


def check(name, expected, actual):
    global failures
    if expected == actual:
        print(f"ok: {name}")
    else:
        failures += 1
        print(f"FAIL: {name}: expected {expected!r}, got {actual!r}")


class Programs:
    def __init__(self, linux, windows, work):
        self.linux = [linux]
        self.windows = [WINE, windows]
        self.work = work
        home = os.path.join(work, "home")
        for sub in ("", ".config", ".cache", ".local/share", ".local/state", "runtime"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        os.chmod(os.path.join(home, "runtime"), 0o700)
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all", LANG="C.UTF-8",
                        LC_ALL="C.UTF-8", HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_STATE_HOME=os.path.join(home, ".local", "state"),
                        XDG_RUNTIME_DIR=os.path.join(home, "runtime"), WINEDLLOVERRIDES="mscoree,mshtml=")
        self.logs = os.path.join(work, "logs")
        os.makedirs(self.logs, exist_ok=True)

    def start_wine(self):
        started = time.monotonic()
        boot = subprocess.run([WINE, "wineboot", "--init"], env=self.env, timeout=600,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print(f"wineboot: {time.monotonic() - started:.0f} s, status {boot.returncode}")
        # One wineserver for every run, instead of one started and stopped for each.
        subprocess.run([WINESERVER, "-p"], env=self.env, timeout=60)

    def stop_wine(self):
        subprocess.run([WINESERVER, "-k"], env=self.env, timeout=60)

    def run(self, which, args, stdin=b"", stdout=subprocess.PIPE):
        """(status, standard output, standard error) of one run in the folder of the logs."""
        result = subprocess.run(which + args, env=self.env, cwd=self.logs, input=stdin, stdout=stdout,
                                stderr=subprocess.PIPE, timeout=120)
        return result.returncode, result.stdout, result.stderr

    def same(self, name, args, stdin=b""):
        """Both programs on the same arguments: the same status, output and messages."""
        linux = self.run(self.linux, args, stdin)
        windows = self.run(self.windows, args, stdin)
        check(f"{name}: status", linux[0], windows[0])
        check(f"{name}: standard output, {len(linux[1])} bytes", linux[1], windows[1])
        check(f"{name}: standard error", linux[2].decode(errors="replace"), windows[2].decode(errors="replace"))
        return linux


def write(programs, name, data):
    with open(os.path.join(programs.logs, name), "wb") as f:
        f.write(data)


def options_of(programs):
    """The long options the Linux program's help names."""
    return set(re.findall(r"--[a-z]+", programs.run(programs.linux, ["--help"])[1].decode()))


def test_outputs(programs, frames_py):
    frames = subprocess.run([sys.executable, frames_py], stdout=subprocess.PIPE, check=True).stdout
    received = subprocess.run([sys.executable, frames_py, "--received"], stdout=subprocess.PIPE,
                              check=True).stdout
    write(programs, "frames.log", frames)
    write(programs, "received.log", received)
    write(programs, "odd.log", ODD)
    write(programs, LIMITS_NAME, LIMITS)
    known = options_of(programs)
    for options in OPTION_SETS:
        if not known.issuperset(o for o in options if o.startswith("--")):
            print(f"skip: {' '.join(options)}: not an option of this build")
            continue
        for form in FORMATS:
            args = [f"--format={form}", *options, "frames.log", "received.log", "odd.log"]
            status, out, _ = programs.same(" ".join(args), args)
            check(f"{' '.join(args)}: frames were found", (0, True), (status, len(out) > 0))
    # A leap second, and a :60 that ends no UTC day.
    write(programs, "leap.log", ("2016-12-31T23:59:60.5Z " + FULL + "\n2017-01-01T01:59:60+02:00 " + FULL
                                 + "\n2016-12-31T23:59:60+02:00 " + FULL + "\n").encode())
    for form in FORMATS:
        programs.same(f"a reception time in a leap second, {form}", [f"--format={form}", "--received", "--all",
                                                                      "leap.log"])
    _, out, _ = programs.run(programs.windows, ["--format=json", "--received", "--all", "leap.log"])
    check("a leap second: the last instant before midnight, and no time where it ends no UTC day",
          ["2016-12-31T23:59:59.9Z", "2016-12-31T23:59:59Z", None],
          [record.get("received") for record in lines_of(out)])
    # Standard input, between files, and as the only input.
    programs.same("standard input between files", ["--format=json", "frames.log", "-", "odd.log"], stdin=received)
    programs.same("standard input alone", ["--received"], stdin=received)


def test_messages(programs):
    os.makedirs(os.path.join(programs.logs, "a-folder"), exist_ok=True)
    write(programs, "no-frame.log", b"nothing here\r\n")
    rows = [
        ("help", ["--help"]),
        ("version", ["-V"]),
        ("a prefix of an option", ["--form=csv", "frames.log"]),
        ("a value as the next argument", ["--format", "influx", "frames.log"]),
        ("a missing value", ["--format"]),
        ("an unknown format", ["--format=yaml", "frames.log"]),
        ("an ambiguous option", ["--f", "frames.log"]),
        ("an unknown option", ["--bogus"]),
        ("an unknown short option", ["-x"]),
        ("a value to an option without one", ["--all=3", "frames.log"]),
        ("-- ends the options", ["--", "--all"]),
        ("a missing file among readable ones", ["frames.log", "missing.log", "odd.log"]),
        ("a folder", ["a-folder", "frames.log"]),
        ("no frame: status 1", ["no-frame.log"]),
        ("a limits file that is not TOML", ["--limits", "frames.log", "frames.log"]),
        ("a missing limits file", ["--limits", "missing-é.toml", "frames.log"]),
        ("--alarms without --limits", ["--alarms", "frames.log"]),
        ("an empty station", ["--station=", "frames.log"]),
        ("a station with an escape", ["--station=a\x1b[2Jb", "frames.log"]),
        ("a station with a C1 control", ["--station=a\u0085b", "frames.log"]),
    ]
    for name, args in rows:
        programs.same(name, args)
    # The same place and reason, status 2: 40,000 parts once overflowed the stack in toml++, which
    # ended the Windows program with status 1 and no message.
    write(programs, "deep.toml", b"[" + b".".join([b"a"] * 40000) + b"]\n")
    write(programs, "grenzen-Ålesund-東京.toml", b"[limits\n")
    for name, args in (("a limits file of 40,000 dotted parts", ["--limits", "deep.toml", "frames.log"]),
                       ("a bad limits file named beyond ASCII",
                        ["--limits", "grenzen-Ålesund-東京.toml", "frames.log"])):
        check(f"{name}: status 2", 2, programs.same(name, args)[0])
    # The Windows build has no SQLite.
    if "--archive" in options_of(programs):
        check("--archive: this build has none",
              (2, b"", b"orvella-decode: this build has no archive\n"
                       b"Try 'orvella-decode --help' for more information.\n"),
              programs.run(programs.windows, ["--archive=frames.db", "frames.log"]))
        check("--archive: no archive made", False, os.path.exists(os.path.join(programs.logs, "frames.db")))


# Names whose UTF-8 holds bytes from 0x80 to 0x9F ("М" is D0 9C, "Ł" C5 81, "Å" C3 85, "東"
# E6 9D B1, "😀" F0 9F 98 80), which are parts of characters and no C1 controls.
FARAWAY_NAMES = ["Ålesund-東京.log", "Łódź.log", "Москва.log", UNICODE_NAME]
FARAWAY_STATION = "Москва-Łódź-東京-𝄞"


def test_unicode_name(programs):
    shutil.copy(os.path.join(programs.logs, "frames.log"), os.path.join(programs.logs, UNICODE_NAME))
    _, out, _ = programs.same("a Unicode file name", ["--format=json", UNICODE_NAME])
    check("the Unicode name in the record", UNICODE_NAME, json.loads(out.splitlines()[0])["file"])
    programs.same("a missing Unicode file name", ["missing-" + UNICODE_NAME])
    # Both programs show each name as it is, in the text report and in the message.
    for name in FARAWAY_NAMES:
        shutil.copy(os.path.join(programs.logs, "frames.log"), os.path.join(programs.logs, name))
        for which, program in (("Linux", programs.linux), ("Windows", programs.windows)):
            _, out, _ = programs.run(program, [f"--station={FARAWAY_STATION}", name])
            check(f"{which}: {name} and the station in the text report",
                  [f"{name}, line 1: beacon frame", f"Station: {FARAWAY_STATION}"],
                  out.decode(errors="replace").splitlines()[:2])
            status, _, error = programs.run(program, ["missing-" + name])
            check(f"{which}: missing-{name} in the message",
                  (2, f"orvella-decode: missing-{name}: No such file or directory\n"),
                  (status, error.decode(errors="replace")))


def test_wildcards(programs):
    """cmd and PowerShell pass "*.log" on as it is: the program expands it, in name order."""
    frames = open(os.path.join(programs.logs, "frames.log"), "rb").read()
    for name in ("month-01.log", "month-02-é.log", "month-03.log"):
        write(programs, name, frames)
    linux = programs.run(programs.linux, ["--format=csv", "month-01.log", "month-02-é.log", "month-03.log"])
    windows = programs.run(programs.windows, ["--format=csv", "month-*.log"])
    check("a wildcard: the files it matches, in name order", linux, windows)
    check("a wildcard that matches nothing stays as it is",
          (2, b"", b"orvella-decode: nothing-*.log: No such file or directory\n"),
          programs.run(programs.windows, ["nothing-*.log"]))


def test_writing(programs):
    write(programs, "big.log", open(os.path.join(programs.logs, "frames.log"), "rb").read() * 3000)
    for name, which in (("Linux", programs.linux), ("Windows", programs.windows)):
        # A reader that goes away after 100 bytes.
        process = subprocess.Popen(which + ["big.log"], env=programs.env, cwd=programs.logs,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdout.read(100)
        process.stdout.close()
        error = process.stderr.read()
        status = process.wait(timeout=120)
        check(f"{name}: a closed pipe ends quietly with the status of what was decoded", (0, b""), (status, error))
        with open("/dev/full", "wb") as full:
            status, _, error = programs.run(which, ["--format=json", "frames.log"], stdout=full)
        check(f"{name}: a full disk", (2, b"orvella-decode: write error: No space left on device\n"), (status, error))
        result = subprocess.run(which + ["frames.log"], env=programs.env, cwd=programs.logs,
                                stderr=subprocess.PIPE, timeout=120, pass_fds=(), close_fds=True,
                                preexec_fn=lambda: os.close(1))
        check(f"{name}: a closed standard output",
              (2, b"orvella-decode: write error: Bad file descriptor\n"), (result.returncode, result.stderr))


def lines_of(stream_bytes):
    return [json.loads(line) for line in stream_bytes.splitlines()]


class LinuxWriter:
    """Changes the followed log from Linux."""

    def __init__(self, log):
        self.log = log

    def append(self, line):
        with open(self.log, "ab") as f:
            f.write(line)

    def create(self, line):
        with open(self.log, "wb") as f:
            f.write(line)

    def rename_away(self):
        os.rename(self.log, self.log + ".1")


class WindowsWriter:
    """Changes the followed log as a Windows logger would, with Wine's cmd, so that the reader's
    sharing is put to the test: without FILE_SHARE_WRITE and FILE_SHARE_DELETE, Windows refuses
    the append and the rename while the log is open. cmd's echo ends its lines in CR LF."""

    def __init__(self, programs, log):
        self.programs = programs
        self.name = os.path.basename(log)

    def cmd(self, command):
        result = subprocess.run([WINE, "cmd", "/c", command], env=self.programs.env, cwd=self.programs.logs,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        check(f"Windows writer: {command[:40]}", (0, b""), (result.returncode, result.stdout.strip()))

    def append(self, line):
        self.cmd(f"echo {line.rstrip().decode()}>> {self.name}")

    def create(self, line):
        self.cmd(f"echo {line.rstrip().decode()}> {self.name}")

    def rename_away(self):
        self.cmd(f"move {self.name} {self.name}.1")


def follow(programs, which, frames, writer_kind):
    """The follow steps on one program: its records, its messages and its status after SIGINT."""
    log = os.path.join(programs.logs, "followed.log")
    writer = writer_kind(log) if writer_kind is LinuxWriter else writer_kind(programs, log)
    for name in (log, log + ".1"):
        if os.path.exists(name):
            os.remove(name)
    with open(log, "wb") as f:
        f.write(frames[0])
    process = subprocess.Popen(which + ["--format=json", "--follow", "followed.log"], env=programs.env,
                               cwd=programs.logs, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.set_blocking(process.stdout.fileno(), False)
    os.set_blocking(process.stderr.fileno(), False)
    got = {"out": b"", "err": b""}

    def until(records, message=None, timeout=30):
        """Until `records` records in all, and one more `message` than before."""
        told = got["err"].count(message) if message else 0
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            got["out"] += process.stdout.read() or b""
            got["err"] += process.stderr.read() or b""
            if got["out"].count(b"\n") >= records and (message is None or got["err"].count(message) > told):
                return True
            time.sleep(0.02)
        return False

    steps = [
        ("the first line", lambda: None, 1, None),
        ("a line appended", lambda: writer.append(frames[1]), 2, None),
        ("renamed away, and written to there",
         lambda: (writer.rename_away(), LinuxWriter(log + ".1").append(frames[2])), 3, b"gone"),
        ("a new file of the name", lambda: writer.create(frames[3]), 4, b"a new file"),
        ("rewritten", lambda: writer.create(frames[4][:-1] + b"\r\n"), 5, b"truncated"),
        ("a line appended to the new content", lambda: writer.append(frames[5]), 6, None),
        ("truncated to one line", lambda: writer.create(frames[0]), 7, b"truncated"),
    ]
    reached = []
    for name, step, records, message in steps:
        step()
        reached.append(until(records, message))
    process.send_signal(signal.SIGINT)  # Wine makes it a CTRL_C_EVENT
    try:
        status = process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        status = process.wait()
    until(0, timeout=0)
    return reached, status, got["out"], got["err"]


def test_follow(programs):
    frames = open(os.path.join(programs.logs, "frames.log"), "rb").read().splitlines(keepends=True)[:6]
    linux = follow(programs, programs.linux, frames, LinuxWriter)
    runs = [("follow", follow(programs, programs.windows, frames, LinuxWriter)),
            ("follow, a Windows logger", follow(programs, programs.windows, frames, WindowsWriter))]
    for name, windows in runs:
        check(f"{name}: every step reached", [True] * 7, windows[0])
        check(f"{name}: Ctrl+C ends it with 130", 130, windows[1])
        # Written out by hand: the line numbers and seconds of each record, and the messages.
        check(f"{name}: lines and seconds",
              [(1, 345600.5), (2, 345610.5), (3, 345620.5), (1, 345630.5), (1, 345640.5), (2, 345650.5),
               (1, 345600.5)],
              [(r["line"], r["gps_seconds"]) for r in lines_of(windows[2])])
        check(f"{name}: messages",
              "orvella-decode: followed.log: gone (No such file or directory), waiting for a file of that name\n"
              "orvella-decode: followed.log: a new file of that name, decoding it from line 1\n"
              "orvella-decode: followed.log: file truncated, decoding it again from line 1\n"
              "orvella-decode: followed.log: file truncated, decoding it again from line 1\n",
              windows[3].decode(errors="replace"))
    check("follow: the same records as on Linux", linux[2], runs[0][1][2])
    check("follow: the same messages and status as on Linux", (linux[1], linux[3]), (runs[0][1][1], runs[0][1][3]))


def test_console(programs):
    """Through a pseudo-terminal Wine gives the program a console, with code page 437. Text
    written with WriteFile would show there in that code page ("é" as "├⌐"); WriteConsoleW
    shows it as it is. Wine's console leaves out of the pseudo-terminal what it cannot show
    in its cells (Cyrillic and CJK here become U+FFFD, also for `cmd`), so the names use
    letters it shows: Latin, Greek."""
    script = shutil.which("script")
    if not script:
        print("skip: the console check needs script(1) for a pseudo-terminal")
        return
    write(programs, "tête-λ.log", ("F\x1b" + FULL[2:] + "\n").encode())  # an escape as the satellite
    write(programs, "Łódź-Å.log", (FULL + "\n").encode())
    command = shlex.join([*programs.windows, "--all", "missing-é-λ.log", "tête-λ.log", "--station=Łódź",
                          "Łódź-Å.log"])
    result = subprocess.run([script, "-qec", command, "/dev/null"], env=programs.env, cwd=programs.logs,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=120)
    # The console's own sequences (the cursor shown and hidden) and its CR LF line ends out.
    shown = re.sub(rb"\x1b\[\?25[hl]", b"", result.stdout).replace(b"\r", b"").decode(errors="replace")
    lines = shown.splitlines()
    check("console: status 2, for the missing file", 2, result.returncode)
    check("console: the message with its accents", "orvella-decode: missing-é-λ.log: No such file or directory",
          lines[0] if lines else None)
    check("console: the file name in the report", "tête-λ.log, line 1: beacon frame",
          lines[1] if len(lines) > 1 else None)
    heading = "Łódź-Å.log, line 1: beacon frame"
    at = lines.index(heading) if heading in lines else -1
    check("console: a name in Latin Extended-A, whose UTF-8 holds C5 81", [heading, "Station: Łódź"],
          lines[at:at + 2] if at >= 0 else lines)
    check("console: no text in the wrong code page", False, "├⌐" in shown)
    check("console: the escape shown as U+FFFD", True, "Satellite: ORVE\ufffd" in lines)
    check("console: nothing escapes", False, "\x1b" in shown)


def test_console_input(programs):
    """Lines typed on a console are read as UTF-16 (ReadConsoleW), whatever its code page: a
    frame and "héllo-λ" typed into Wine's console through a pseudo-terminal, then Ctrl+C while
    the program waits for the next line."""
    master, slave = pty.openpty()
    # Wide enough that the console breaks no record; its own sequences are taken out below.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 1000, 0, 0))
    tty.setraw(slave)  # Enter reaches the console as CR, as from a keyboard

    def own_terminal():  # Wine makes a console only on the controlling terminal
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    process = subprocess.Popen([*programs.windows, "--format=json", "--all"], env=programs.env, cwd=programs.logs,
                               stdin=slave, stdout=slave, stderr=slave, close_fds=True, preexec_fn=own_terminal)
    os.close(slave)
    shown = b""

    def records():
        """(line, outcome, raw) of each record shown, without the console's own sequences."""
        text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\r", b"", shown).decode(errors="replace")
        found = [json.loads(line) for line in text.splitlines() if line.startswith('{"file":"-"')]
        return [(r["line"], r["outcome"], r["raw"]) for r in found]

    def until(count, timeout=30):
        nonlocal shown
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if select.select([master], [], [], 0.05)[0]:
                try:
                    shown += os.read(master, 65536)
                except OSError:
                    break
            if len(records()) >= count:
                return True
        return False

    os.write(master, FULL.encode() + b"\r")
    reached = [until(1)]
    os.write(master, "héllo-λ\r".encode())
    reached.append(until(2))
    process.send_signal(signal.SIGINT)
    try:
        status = process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        status = process.wait()
    os.close(master)
    check("console input: both lines read", [True] * 2, reached)
    check("console input: the records", [(1, "full", FULL), (2, "not-a-frame", "héllo-λ")], records())
    check("console input: Ctrl+C while waiting for a line ends it with 130", 130, status)


def main():
    linux, windows, frames_py, work = sys.argv[1:5]
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)
    programs = Programs(linux, windows, work)
    programs.start_wine()
    try:
        test_outputs(programs, frames_py)
        test_messages(programs)
        test_unicode_name(programs)
        test_wildcards(programs)
        test_writing(programs)
        test_follow(programs)
        test_console(programs)
        test_console_input(programs)
    finally:
        programs.stop_wine()
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
