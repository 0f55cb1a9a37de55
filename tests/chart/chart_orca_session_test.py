#!/usr/bin/env python3
"""What Orca says of the chart's window: a real Orca, headless, its debug log the transcript.

As tests/ui/orca_session_test.py does for the beacon window (its session, Xvfb, window manager
and private folders), orvella-chart is started on a log of ORVE1's frames every 10 s. Each
step of the readout's keys must make Orca say the new readout at once, with no Tab; Tab must
reach the readout and the "Reset view" button.

  chart_orca_session_test.py PROGRAM

Exits 77 (skipped) when Orca or another tool is missing, unless CI is set: then it fails.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui"))
import orca_session_test as session  # noqa: E402


def frames(count):
    """ORVE1's frames every 10 s from 2011-01-26 23:59:45 UTC; frame k has the battery count
    300 + k % 13 (11.817 V at 300, 11.856 V at 301, 11.896 V at 302)."""
    lines = []
    for k in range(count):
        lines.append("F1A101620" + str(345600 + 10 * k).rjust(6, "0") + ".00000"
                     + "-2345678.901+4567890.123-3456789.01200000012.345-0000001.25000000000.000"
                     + str(300 + k % 13) + "200350" + "0025-01200000100-099")
    return "\n".join(lines) + "\n"


def run(program, work):
    env = dict(os.environ)
    env.update(session.private_folders(work),
               SPEECHD_ADDRESS="unix_socket:" + os.path.join(work, "no-speech-dispatcher"))
    env.pop("QT_QPA_PLATFORM", None)
    logs = open(os.path.join(work, "processes.log"), "w")
    processes = []
    log = os.path.join(work, "station.log")
    with open(log, "w") as file:
        file.write(frames(60))
    try:
        read_display, write_display = os.pipe()
        session.start(processes, ["Xvfb", "-displayfd", str(write_display), "-screen", "0", "1280x1024x24",
                                  "-nolisten", "tcp", "-noreset"], logs, pass_fds=(write_display,))
        os.close(write_display)
        with os.fdopen(read_display) as display:
            env["DISPLAY"] = ":" + session.wait_for(display.readline, 10, "Xvfb gives its display").strip()
        os.environ.update(env)
        session.start(processes, ["openbox"], logs)
        session.wait_for(lambda: b"window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, timeout=5).stdout,
            10, "the window manager starts")
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                        "string:IsEnabled", "variant:boolean:true"],
                       check=True, stdout=subprocess.DEVNULL, timeout=10)
        settings = os.path.join(work, "orca")
        os.makedirs(settings)
        with open(os.path.join(settings, "orca-customizations.py"), "w") as file:
            file.write(session.CUSTOMIZATIONS)
        transcript = session.Transcript(os.path.join(work, "orca-debug.log"))
        session.start(processes, ["orca", "-u", settings, "--debug-file", transcript.path], logs)
        session.wait_for(lambda: "Screen reader on." in transcript.spoken(), 60, "Orca says it is on")

        session.start(processes, [program, log], logs, env=dict(env, LANG="en_US.UTF-8"))
        session.wait_for(lambda: any("Chart" in s for s in transcript.spoken()), 30,
                         "Orca reads the chart when the window opens")
        transcript.wait_until_quiet()

        for key, value in (("bracketright", "11.856 V"), ("bracketright", "11.896 V"), ("bracketleft", "11.856 V")):
            before = len(transcript.spoken())
            session.xdotool("key", key)
            what = f"{key}: the readout at {value} said at once"
            try:
                session.wait_for(lambda: any(value in s and "Battery Voltage" in s
                                             for s in transcript.spoken()[before:]), 10, what)
                session.check(what, True, True)
            except TimeoutError as error:
                session.check(what, value, f"{error}: {transcript.spoken()[before:]}")
            transcript.wait_until_quiet()

        for name in ("Readout", "Reset view"):
            before = len(transcript.spoken())
            session.xdotool("key", "Tab")
            try:
                session.wait_for(lambda: any(name in s for s in transcript.spoken()[before:]), 10,
                                 f"Orca reads {name} after Tab")
                session.check(f"Tab reaches {name}", True, True)
            except TimeoutError as error:
                session.check(f"Tab reaches {name}", name, f"{error}: {transcript.spoken()[before:]}")
            transcript.wait_until_quiet()
    except (TimeoutError, subprocess.SubprocessError) as error:
        session.check("the session ran", "ran", str(error))
    finally:
        session.stop(processes)
        logs.close()
    if session.failures:
        for name in ("processes.log", "orca-debug.log"):
            with open(os.path.join(work, name), errors="replace") as file:
                print(f"--- {name}:\n{file.read()[-4000:]}")


def main():
    program = sys.argv[1]
    for tool in ("orca", "Xvfb", "openbox", "xdotool", "xprop", "dbus-send", "dbus-run-session"):
        if not shutil.which(tool):
            verdict, status = ("FAIL", 1) if os.environ.get("CI") else ("SKIP", 77)
            print(f"{verdict}: {tool} is missing (scripts/install-deps.sh installs it)")
            return status
    if not os.environ.get("ORVELLA_WORK"):
        with tempfile.TemporaryDirectory() as work:
            env = dict(os.environ, ORVELLA_WORK=work, **session.private_folders(work))
            return subprocess.run(["dbus-run-session", "--", sys.executable, __file__, program], env=env,
                                  timeout=230).returncode
    run(program, os.environ["ORVELLA_WORK"])
    print(f"{session.failures} failed")
    return 1 if session.failures else 0


if __name__ == "__main__":
    sys.exit(main())
