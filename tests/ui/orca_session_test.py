#!/usr/bin/env python3
"""What Orca says of the window: a real Orca, headless, and its debug log as the transcript.

Under a session bus of its own (dbus-run-session), with its own Xvfb and window manager and
every folder of settings in a temporary folder, Orca and the program are started with LIMITS
as the user's default limits file, a beacon line is pasted into Text2 and the focus is moved
with Tab through every box. The paste must make Orca say how the line was decoded at once,
without a Tab; each Tab must make Orca say the box's name, its value and its unit, each once,
and for a box out of limits the limit after the unit; Tab back into Text2 must read its whole
text, and Shift+F10 there the context menu's first item. Orca never speaks here: it finds no
speech server, and writes what it would say to its debug log.

  orca_session_test.py PROGRAM LIMITS

Exits 77 (skipped) when Orca or another tool is missing, unless CI is set: then it fails.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the shared table is imported without a cache beside it
from window_boxes import BOXES, FRAME, LIMIT_STATES  # noqa: E402

# A Tab from Text2 reaches Satellite Mode first and Satellite last.
TAB_CYCLE = BOXES[1:] + BOXES[:1]
# Orca's own orca-customizations.py, read from its settings folder when it starts: its debug
# log is written line by line, so that the test can wait on what Orca has said.
CUSTOMIZATIONS = """import orca.debug
if orca.debug.debugFile:
    orca.debug.debugFile.reconfigure(line_buffering=True)
"""
# "SPEECH OUTPUT: 'Satellite read only text.'{'established': False}", the voice optional.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)' ?(?:\{[^{}]*\})?$")

failures = 0


def check(what, expected, actual):
    global failures
    if expected == actual:
        print(f"ok: {what}")
    else:
        print(f"FAIL: {what}: expected {expected!r}, got {actual!r}")
        failures += 1


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise TimeoutError(f"{what} within {seconds} s")


class Transcript:
    """What Orca has said so far, from its debug log."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def spoken(self):
        # Blanks tidied: "Battery  Temp" sounds as "Battery Temp".
        return [" ".join(m.group(1).split()) for line in self.lines() if (m := SPEECH.search(line))]

    def wait_until_quiet(self, seconds=0.4, limit=5):
        """Until the log has not grown for `seconds`, for at most `limit` seconds."""
        deadline = time.monotonic() + limit
        size, since = -1, time.monotonic()
        while time.monotonic() < deadline:
            now = os.path.getsize(self.path) if os.path.exists(self.path) else 0
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= seconds:
                return
            time.sleep(0.05)


def start(processes, command, log, **kwargs):
    process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, **kwargs)
    processes.append(process)
    return process


def stop(processes):
    for process in reversed(processes):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=10)


def private_folders(work):
    """Home, XDG folders and settings in `work`, made if missing: for the session bus too, whose
    services (the accessibility bus, dconf) would otherwise write into the user's home."""
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "runtime")
    os.makedirs(home, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    return dict(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
                XDG_RUNTIME_DIR=runtime, GSETTINGS_BACKEND="memory")


def said_since(transcript, before):
    # The key echo of Tab and of the keys pressed is no part of what the window says.
    return " ".join(s for s in transcript.spoken()[before:] if s not in ("tab", "left shift", "F10", "escape"))


def run(program, limits, work):
    env = dict(os.environ)
    env.update(private_folders(work),
               # No speech server: Orca finds none at this address and starts none.
               SPEECHD_ADDRESS="unix_socket:" + os.path.join(work, "no-speech-dispatcher"))
    env.pop("QT_QPA_PLATFORM", None)
    logs = open(os.path.join(work, "processes.log"), "w")
    processes = []
    try:
        read_display, write_display = os.pipe()
        start(processes, ["Xvfb", "-displayfd", str(write_display), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp", "-noreset"], logs, pass_fds=(write_display,))
        os.close(write_display)
        with os.fdopen(read_display) as display:
            env["DISPLAY"] = ":" + wait_for(display.readline, 10, "Xvfb gives its display").strip()
        os.environ.update(env)
        start(processes, ["openbox"], logs)
        wait_for(lambda: b"window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, timeout=5).stdout,
            10, "the window manager starts")

        # What a screen reader's desktop sets: applications turn their accessibility on.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                        "string:IsEnabled", "variant:boolean:true"],
                       check=True, stdout=subprocess.DEVNULL, timeout=10)

        settings = os.path.join(work, "orca")
        os.makedirs(settings)
        with open(os.path.join(settings, "orca-customizations.py"), "w") as file:
            file.write(CUSTOMIZATIONS)
        transcript = Transcript(os.path.join(work, "orca-debug.log"))
        start(processes, ["orca", "-u", settings, "--debug-file", transcript.path], logs)
        # Orca's start takes seconds, and on a loaded machine much longer.
        wait_for(lambda: "Screen reader on." in transcript.spoken(), 60, "Orca says it is on")

        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "orvella"), exist_ok=True)
        shutil.copy(limits, os.path.join(env["XDG_CONFIG_HOME"], "orvella", "limits.toml"))
        start(processes, [program], logs, env=dict(env, LANG="en_US.UTF-8"))
        wait_for(lambda: any(s.startswith("Satellite") for s in transcript.spoken()), 30,
                 "Orca reads the first box when the window opens")
        transcript.wait_until_quiet()

        subprocess.run(["xclip", "-selection", "clipboard"], input=FRAME.encode(), check=True, timeout=10)
        xdotool("key", "Tab")
        wait_for(lambda: any(s.startswith("Beacon line") for s in transcript.spoken()), 10,
                 "Orca reads Text2 after Tab")
        transcript.wait_until_quiet()
        before = len(transcript.spoken())
        xdotool("key", "ctrl+v")
        # At once: no Tab away and back.
        cue = ("notification Decoded: 1/27/2011 12:01:18 AM UTC; 3 red: GPS Week, Battery Voltage, "
               "COMM Box Temp; 4 yellow: dr_x (ECEF), 12V Bus Voltage, Battery Temp, AVR1 Temp.")
        try:
            wait_for(lambda: cue in transcript.spoken()[before:], 10, "Orca says the paste's cue")
            check("the paste's cue, said at once", True, True)
        except TimeoutError as error:
            check("the paste's cue, said at once", cue, f"{error}: {transcript.spoken()[before:]}")
        transcript.wait_until_quiet()

        for name, unit, value in TAB_CYCLE:
            before = len(transcript.spoken())
            xdotool("key", "Tab")
            try:
                wait_for(lambda: any(s.startswith(name) for s in transcript.spoken()[before:]), 10,
                         f"Orca reads {name}")
            except TimeoutError as error:
                check(f"{name}: read on Tab", "read", str(error))
                continue
            transcript.wait_until_quiet()
            said = said_since(transcript, before)
            check(f"{name}: name said once", 1, said.count(name))
            check(f"{name}: value said once", 1, len(re.findall(rf"(?<![\w.+-]){re.escape(value)}(?![\w.])", said)))
            if unit:
                check(f"{name}: unit said once", 1, said.count(unit))
            if name in LIMIT_STATES:
                check(f"{name}: its limit after the unit", True, LIMIT_STATES[name] in said)
            check(f"{name}: nothing said of the box left", False, "unselected" in said)
            print(f"   Orca said: {said!r}")

        # From Satellite back into Text2: its whole text, not the last line it wraps to.
        before = len(transcript.spoken())
        xdotool("key", "Tab")
        wait_for(lambda: any(s.startswith("Beacon line") for s in transcript.spoken()[before:]), 10,
                 "Orca reads Text2 after Tab")
        transcript.wait_until_quiet()
        said = said_since(transcript, before)
        check("Beacon line: its whole text said once", 1, said.count(FRAME))
        print(f"   Orca said: {said!r}")

        # The context menu from the keyboard: its first item said as it opens, before any Down.
        before = len(transcript.spoken())
        xdotool("key", "shift+F10")
        try:
            wait_for(lambda: any(s.startswith("Undo") for s in transcript.spoken()[before:]), 10,
                     "Orca says the menu's first item")
            check("Shift+F10: the menu's first item said at once", True, True)
        except TimeoutError as error:
            check("Shift+F10: the menu's first item said at once", "Undo", f"{error}: {said_since(transcript, before)}")
        transcript.wait_until_quiet()
        xdotool("key", "Escape")
        transcript.wait_until_quiet()

        # A second paste, of a text that is no beacon line: its cue too, at once.
        subprocess.run(["xclip", "-selection", "clipboard"], input=FRAME[:121].encode(), check=True, timeout=10)
        xdotool("key", "ctrl+a")
        transcript.wait_until_quiet()
        before = len(transcript.spoken())
        xdotool("key", "ctrl+v")
        cue = "notification Not a beacon line: 121 characters, not 122 starting with F; the boxes keep their values."
        try:
            wait_for(lambda: cue in transcript.spoken()[before:], 10, "Orca says the second paste's cue")
            check("the second paste's cue, said at once", True, True)
        except TimeoutError as error:
            check("the second paste's cue, said at once", cue, f"{error}: {transcript.spoken()[before:]}")

    except (TimeoutError, subprocess.SubprocessError) as error:
        check("the session ran", "ran", str(error))
    finally:
        stop(processes)
        logs.close()
    if failures:
        for name in ("processes.log", "orca-debug.log"):
            with open(os.path.join(work, name), errors="replace") as file:
                print(f"--- {name}:\n{file.read()[-4000:]}")


def main():
    program, limits = sys.argv[1], os.path.abspath(sys.argv[2])
    for tool in ("orca", "Xvfb", "openbox", "xdotool", "xclip", "xprop", "dbus-send", "dbus-run-session"):
        if not shutil.which(tool):
            # CI must hear the window: there a missing tool fails the test instead.
            verdict, status = ("FAIL", 1) if os.environ.get("CI") else ("SKIP", 77)
            print(f"{verdict}: {tool} is missing (scripts/install-deps.sh installs it)")
            return status
    if not os.environ.get("ORVELLA_WORK"):
        # A session bus of the test's own: Orca and the program meet on it, and nothing of the
        # user's desktop (nor another Orca) is seen or touched.
        with tempfile.TemporaryDirectory() as work:
            env = dict(os.environ, ORVELLA_WORK=work, **private_folders(work))
            return subprocess.run(["dbus-run-session", "--", sys.executable, __file__, program, limits], env=env,
                                  timeout=230).returncode
    run(program, limits, os.environ["ORVELLA_WORK"])
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
