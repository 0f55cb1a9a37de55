#!/usr/bin/env python3
"""orvella-beacon.exe under Wine and Xvfb, driven as a person would.

   wine_session_test.py ORVELLA_BEACON_EXE FORM1_WIN32_TEST_EXE WORK_DIR LIMITS_SAMPLE

Makes a throw-away Wine prefix and the locales it needs inside WORK_DIR, starts Xvfb and
openbox, runs the in-process checks at 96 and 144 dpi, then starts the program three times
(en_US, de_DE, en_GB): the window's client size, a frame pasted and one typed into Text2, the
boxes read back with Tab, Ctrl+C and xclip, the focus cycle both ways, read-only boxes
refusing typing, a placeholder frame after a full one, Enter breaking a frame, closing with
Alt+F4, with the system menu and with the close button, and exit status 0, Ctrl+Shift+J's
record against orvella-decode.exe's; then bad default
limits files (one of 40,000 dotted parts) and a good one, --limits without a file, --help,
--version and an unknown option. Stops every process it starts. It waits on what it can see (a
window, the focus, the clipboard's owner and contents), not for fixed times; HOME and the XDG
folders are inside WORK_DIR.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

WINE = os.environ.get("ORVELLA_WINE") or shutil.which("wine64") or "/usr/lib/wine/wine64"
WINESERVER = os.environ.get("ORVELLA_WINESERVER") or shutil.which("wineserver") or "/usr/lib/wine/wineserver"
CAPTION = "Tamrik - Orvella Beacon Message Converter  V. 1.1"

FRAME = ("F1A101620345678.50000-2345678.901+4567890.123-3456789.01200000012.345"
         "-0000001.25000000000.0002552551000025-01200000100-999")
# Another satellite and another last temperature, to tell its boxes from FRAME's.
OTHER = "F2" + FRAME[2:-4] + "-998"
PLACEHOLDER = FRAME[:5] + "1621" + "000000000000" + "+0000001.000" + FRAME[33:93] + "B" * 29
assert len(FRAME) == len(OTHER) == len(PLACEHOLDER) == 122

FRAME_TEXTS = ["ORVE1", "A", "ON", "OFF", "1620", "345678.50000", "-2345678.901",
               "+4567890.123", "-3456789.012", "00000012.345", "-0000001.250", "00000000.000",
               "10.04", "4.28", "3.94", "25", "-12", "0", "100", "-999"]
# The focus cycle: tab indices 0 (Text1(0)), 1 (Text2), then Text1(1) to Text1(19), Text3.
CYCLE = ["Text1(0)", "Text2"] + [f"Text1({i})" for i in range(1, 20)] + ["Text3"]

failures = 0


def check(name, expected, actual):
    global failures
    if expected == actual:
        print(f"ok: {name}")
    else:
        failures += 1
        print(f"FAIL: {name}: expected {expected!r}, got {actual!r}")


def run(args, env, timeout=120, **kw):
    return subprocess.run(args, env=env, timeout=timeout, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, **kw)


def xdotool(*args, env):
    return run(["xdotool", *args], env, timeout=30).stdout.strip()


def wait_until(condition, timeout, step=0.02):
    """Polls `condition` until it gives a true value or `timeout` seconds pass; its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def clipboard(env):
    """The X clipboard's text, or None while nobody owns it."""
    result = run(["xclip", "-o", "-selection", "clipboard"], env, timeout=30)
    return result.stdout if result.returncode == 0 else None


class Desktop:
    """Xvfb with openbox, a Wine prefix and the locales, all inside `work`."""

    def __init__(self, work):
        self.work = work
        self.processes = []
        prefix = os.path.join(work, "wine-prefix")
        shutil.rmtree(prefix, ignore_errors=True)
        locales = os.path.join(work, "locale")
        os.makedirs(locales, exist_ok=True)
        for name in ("en_US", "de_DE", "en_GB"):
            if not os.path.isdir(os.path.join(locales, f"{name}.UTF-8")):
                subprocess.run(["localedef", "-c", "-i", name, "-f", "UTF-8",
                                os.path.join(locales, f"{name}.UTF-8")], check=False)
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=[write],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write)
        with os.fdopen(read) as displayfd:
            display = displayfd.readline().strip()
        # Wine, openbox and any settings they keep stay inside `work`.
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)
        os.makedirs(home, mode=0o700)
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, DISPLAY=f":{display}", WINEPREFIX=prefix, WINEDEBUG="-all",
                        HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_STATE_HOME=os.path.join(home, ".local", "state"),
                        XDG_RUNTIME_DIR=runtime, GSETTINGS_BACKEND="memory",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", LOCPATH=locales, LANG="en_US.UTF-8")
        for name in [name for name in self.env if name.startswith("LC_") or name == "LANGUAGE"]:
            del self.env[name]  # LANG alone picks Wine's locale
        self.processes.append(subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        started = time.monotonic()
        boot = run([WINE, "wineboot", "--init"], self.env, timeout=600)
        run([WINESERVER, "-w"], self.env, timeout=600)
        print(f"wineboot: {time.monotonic() - started:.0f} s, status {boot.returncode}")
        # The fonts that Windows carries ("MS Sans Serif", Tahoma as "MS Shell Dlg"): this Wine
        # finds its own copies only in the prefix's font folder.
        fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
        os.makedirs(fonts, exist_ok=True)
        for name in os.listdir("/usr/share/wine/fonts") if os.path.isdir("/usr/share/wine/fonts") else []:
            target = os.path.join(fonts, name)
            if not os.path.exists(target):
                os.symlink(os.path.join("/usr/share/wine/fonts", name), target)

    def set_dpi(self, dpi):
        run([WINE, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
             "/d", str(dpi), "/f"], self.env)
        run([WINESERVER, "-w"], self.env, timeout=120)

    def stop(self):
        subprocess.run([WINESERVER, "-k"], env=self.env, check=False, timeout=60)
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()


class Session:
    """One run of the program, with the focus position tracked through the cycle."""

    def __init__(self, desktop, exe, lang, stderr=subprocess.DEVNULL, arguments=()):
        self.env = dict(desktop.env, LANG=lang)
        self.process = subprocess.Popen([WINE, exe, *arguments], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=stderr)
        found = wait_until(lambda: run(["xdotool", "search", "--onlyvisible", "--name", "^Tamrik - Orvella"],
                                       self.env, timeout=30).stdout.split(), 60, step=0.1)
        if not found:
            raise RuntimeError("the window did not appear")
        self.window = found[0]
        if not wait_until(lambda: xdotool("getwindowfocus", env=self.env) == self.window, 30):
            raise RuntimeError("the window did not get the focus")
        self.position = 0  # Text1(0)

    def client_size(self):
        info = run(["xwininfo", "-id", self.window], self.env).stdout
        values = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        return int(values["Width"]), int(values["Height"])

    # The X server queues keys in order, and the program takes them in that order; what follows
    # them is read back through the clipboard, which is waited for.
    def key(self, *keys):
        xdotool("key", "--delay", "30", *keys, env=self.env)

    def type(self, text):
        xdotool("type", "--delay", "3", text, env=self.env)

    def tab(self, backwards=False):
        self.key("shift+Tab" if backwards else "Tab")
        self.position = (self.position + (-1 if backwards else 1)) % len(CYCLE)

    def go_to(self, box):
        """Tabs forward to `box`, which selects its text."""
        target = CYCLE.index(box)
        if target == self.position:
            self.tab()
        while self.position != target:
            self.tab()

    def set_clipboard(self, text):
        """An xclip that owns the clipboard with `text` and ends once it has served the text."""
        owner = subprocess.Popen(["xclip", "-quiet", "-loops", "1", "-selection", "clipboard"],
                                 env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, text=True)
        owner.stdin.write(text)
        owner.stdin.close()
        # Asking for the targets, unlike the text, does not count as the one request served.
        if not wait_until(lambda: "UTF8_STRING" in run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                                                       self.env, timeout=30).stdout, 10):
            raise RuntimeError("xclip did not take the clipboard")
        # Wine's clipboard thread learns of the new owner from an X event of its own, which
        # shows nowhere outside: a moment for it.
        time.sleep(0.05)
        return owner

    def paste(self, text):
        """Pastes into the focused box, replacing its selected text: done when the program has
        fetched the text from xclip."""
        owner = self.set_clipboard(text)
        self.key("ctrl+v")
        try:
            owner.wait(timeout=10)
        except subprocess.TimeoutExpired:
            print("note: the program did not fetch the pasted text within 10 s")
            owner.terminate()
            owner.wait(timeout=10)

    def copy(self, key="ctrl+c"):
        """The focused box's selected text, through Ctrl+C (or `key`) and the X clipboard;
        "(nothing copied)" when the box gave nothing within a second."""
        owner = self.set_clipboard("(nothing copied)")
        owner.terminate()
        owner.wait(timeout=10)
        wait_until(lambda: clipboard(self.env) is None, 10)
        self.key(key)
        copied = []

        def taken():
            copied[:] = [clipboard(self.env)]
            return copied[0] is not None
        return copied[0] if wait_until(taken, 1.0) else "(nothing copied)"

    def read(self, box):
        self.go_to(box)
        return self.copy()

    def close(self, keys):
        if keys:
            self.key(*keys)
        try:
            return self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return "still running"


def walk(session, expected, backwards, what):
    """Tabs once round the whole cycle, reading every box on the way."""
    for _ in range(len(CYCLE)):
        session.tab(backwards)
        box = CYCLE[session.position]
        check(f"{what}: {box}", expected[box], session.copy())


def english_session(desktop, exe):
    s = Session(desktop, exe, "en_US.UTF-8")
    check("client area 9330 x 4155 twips at 96 dpi", (622, 277), s.client_size())

    s.type("xyz")
    s.tab(backwards=True)
    s.tab()
    check("the caret starts in Text1(0), which refuses typing", "(nothing copied)", s.copy())

    s.go_to("Text2")
    s.paste(FRAME)
    expected = {"Text2": FRAME, "Text3": "1/27/2011 12:01:18 AM UTC"}
    expected.update({f"Text1({i})": text for i, text in enumerate(FRAME_TEXTS)})
    walk(s, expected, backwards=False, what="pasted frame, Tab")
    walk(s, expected, backwards=True, what="pasted frame, Shift+Tab")

    for box in ("Text1(1)", "Text3"):
        s.go_to(box)
        s.type("xyz")
        s.key("BackSpace", "Delete", "ctrl+x")
        s.paste("F")
        check(f"{box} refuses typing, deleting, cutting and pasting", expected[box], s.read(box))

    s.go_to("Text2")
    s.paste(PLACEHOLDER)
    check("placeholder frame: new week", "1621", s.read("Text1(4)"))
    check("placeholder frame: new seconds", "000000000000", s.read("Text1(5)"))
    check("placeholder frame: the battery voltage keeps its text", "10.04", s.read("Text1(12)"))
    check("placeholder frame: the last temperature keeps its text", "-999", s.read("Text1(19)"))

    # 120 characters and Enter make 122: Enter gives CR LF, and the line is a frame whose last
    # temperature holds no number, so decoding stops there.
    s.go_to("Text2")
    s.type(OTHER[:-2])
    s.key("Return")
    check("Enter's two characters complete a frame: satellite", "ORVE2", s.read("Text1(0)"))
    check("the line break in the last temperature stops decoding", "-999", s.read("Text1(19)"))
    # A frame followed by Enter is no frame; taking the line break out again makes it one.
    s.go_to("Text2")
    s.paste(FRAME)
    s.key("ctrl+End", "Return", "ctrl+Home", "Right", "Delete")
    s.type("2")
    check("a frame and a line break are not decoded", "ORVE1", s.read("Text1(0)"))
    s.go_to("Text2")
    s.key("ctrl+End", "BackSpace")
    check("Backspace takes out the line break whole: decoded", "ORVE2", s.read("Text1(0)"))
    # The context menu, opened from the keyboard, pastes over the selection too.
    s.go_to("Text2")
    owner = s.set_clipboard(FRAME)
    s.key("shift+F10", "p")
    try:
        owner.wait(timeout=10)
    except subprocess.TimeoutExpired:
        owner.terminate()
        owner.wait(timeout=10)
    check("the context menu's Paste: decoded", "ORVE1", s.read("Text1(0)"))
    check("the context menu's Paste: the line", FRAME, s.read("Text2"))
    # Ctrl+Shift+J from a field box: the record, the bytes orvella-decode.exe writes for the
    # line as its standard input.
    decode = os.path.join(os.path.dirname(exe), os.pardir, "cli", "orvella-decode.exe")
    record = subprocess.run([WINE, decode, "--format=json"], env=s.env, input=(FRAME + "\n").encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    check("orvella-decode.exe gives the line's record", True,
          record.returncode == 0 and record.stdout.startswith(b'{"file":"-","line":1'))
    s.go_to("Text1(12)")
    check("Ctrl+Shift+J: the record as orvella-decode.exe writes it", record.stdout.decode("utf-8"),
          s.copy("ctrl+shift+j"))

    check("Alt+F4 ends the program with status 0", 0, s.close(["alt+F4"]))


def german_session(desktop, exe):
    s = Session(desktop, exe, "de_DE.UTF-8")
    s.go_to("Text2")
    s.paste(FRAME)
    # Wine's German short date is d.M.yyyy; Windows' own is dd.MM.yyyy (27.01.2011).
    check("de_DE: time text", "27.1.2011 00:01:18 UTC", s.read("Text3"))
    check("de_DE: decimal comma", "10,04", s.read("Text1(12)"))
    check("the system menu's Close ends the program with status 0", 0, s.close(["alt+space", "c"]))


def british_session(desktop, exe):
    s = Session(desktop, exe, "en_GB.UTF-8")
    s.go_to("Text2")
    s.type(FRAME)
    check("typed frame: satellite", "ORVE1", s.read("Text1(0)"))
    check("typed frame: last temperature", "-999", s.read("Text1(19)"))
    check("en_GB: time text", "27/01/2011 00:01:18 UTC", s.read("Text3"))
    # The window manager's close button, at the right end of the title bar above the window.
    info = run(["xwininfo", "-id", s.window], s.env).stdout
    values = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
    x = int(values["Absolute upper-left X"]) + int(values["Width"]) - 8
    y = int(values["Absolute upper-left Y"]) - 10
    xdotool("mousemove", str(x), str(y), "click", "1", env=s.env)
    check("the close button ends the program with status 0", 0, s.close([]))


BAD_LIMITS = "[limits]\nbattery_voltage = { red_low = 12, yellow_low = 11 }\n"
# Once a stack overflow in toml++ at every start; the 101st part at column 202.
DEEP_LIMITS = "[" + ".".join(["a"] * 40000) + "]\n"


def limits_session(desktop, exe, sample):
    """The user's default limits file, %APPDATA%\\Orvella\\limits.toml: a bad one (one nested
    too deep, too) opens the window without limits and says why once on standard error; a good
    one says nothing."""
    users = os.path.join(desktop.env["WINEPREFIX"], "drive_c", "users")
    roaming = [os.path.join(users, name, "AppData", "Roaming") for name in os.listdir(users)
               if os.path.isdir(os.path.join(users, name, "AppData", "Roaming")) and name != "Public"]
    folder = os.path.join(roaming[0], "Orvella")
    os.makedirs(folder, exist_ok=True)
    default = os.path.join(folder, "limits.toml")
    try:
        for name, content, told in (("a bad default file", BAD_LIMITS, ":2:"),
                                    ("a default file of 40,000 dotted parts", DEEP_LIMITS,
                                     ":1:202: more than 100 levels of nested tables and arrays"),
                                    ("the sample as default file", None, None)):
            if content is None:
                shutil.copyfile(sample, default)
            else:
                with open(default, "w", encoding="utf-8") as file:
                    file.write(content)
            with open(os.path.join(desktop.work, "stderr.txt"), "w+b") as error:
                s = Session(desktop, exe, "en_US.UTF-8", stderr=error)
                s.go_to("Text2")
                s.paste(FRAME)
                check(f"{name}: the window decodes", "10.04", s.read("Text1(12)"))
                check(f"{name}: Alt+F4 ends the program with status 0", 0, s.close(["alt+F4"]))
                error.seek(0)
                lines = [line for line in error.read().decode("utf-8", "replace").splitlines()
                         if line.startswith("orvella-beacon: ")]
            if content is None:
                check(f"{name}: nothing said", [], lines)
            else:
                said = len(lines) == 1 and "Orvella\\limits.toml" + told in lines[0] and \
                    lines[0].endswith("; the window shows no limits")
                check(f"{name}: said once on standard error", True, said)
                if not said:
                    print(lines)
    finally:
        os.remove(default)
    # A limits file whose name holds an escape and a C1 control: the window opens, and the
    # message, terminal-safe as orvella-decode.exe's, shows each as U+FFFD.
    strange = os.path.join(desktop.work, "no such\x1b[31m\u009b.toml")
    with open(os.path.join(desktop.work, "stderr.txt"), "w+b") as error:
        s = Session(desktop, exe, "en_US.UTF-8", stderr=error, arguments=["--limits", strange])
        check("a limits file that is not there: Alt+F4 ends the program with status 0", 0, s.close(["alt+F4"]))
        error.seek(0)
        said = error.read()
    lines = [line for line in said.decode("utf-8", "replace").split("\n") if line.startswith("orvella-beacon: ")]
    check("a limits file that is not there: said once", 1, len(lines))
    check("a limits file that is not there: no control character reaches the terminal", True,
          b"\x1b" not in said and "\u009b".encode() not in said and
          bool(lines) and "no such\ufffd[31m\ufffd.toml" in lines[0] and lines[0].endswith("; the window shows no limits"))
    missing = run([WINE, exe, "--limits"], desktop.env, timeout=60)
    check("--limits without a file: status 2", 2, missing.returncode)
    check("--limits without a file: the message", True,
          "orvella-beacon: --limits needs a file: --limits FILE" in missing.stdout)
    # --help and --version answer on standard output, without a window; an unknown option is a
    # usage error. Standard output and standard error apart, as a script would read them.
    try_help = "Try 'orvella-beacon --help' for more information.\n"
    for arguments, status, output, errors in (
            (["--help"], 0, "Usage: orvella-beacon [--limits FILE]\n", ""),
            (["-V"], 0, "orvella-beacon 1.10\n", ""),
            (["--bogus"], 2, "", "orvella-beacon: unknown option '--bogus'\n" + try_help),
            (["--bo\x1b[2J\u009bgus"], 2, "", "orvella-beacon: unknown option '--bo\ufffd[2J\ufffdgus'\n" + try_help)):
        result = subprocess.run([WINE, exe, *arguments], env=desktop.env, timeout=60, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        name = " ".join(arguments)
        check(f"{name}: status {status}", status, result.returncode)
        check(f"{name}: standard output", True, result.stdout.decode("utf-8", "replace").startswith(output))
        check(f"{name}: standard error", errors, result.stderr.decode("utf-8", "replace"))
        if arguments == ["--help"]:
            check("--help names the Windows default limits file", True,
                  "%APPDATA%\\Orvella\\limits.toml" in result.stdout.decode("utf-8", "replace"))


def main():
    exe, test_exe, work, sample = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    desktop = Desktop(work)
    try:
        for dpi in (96, 144):
            desktop.set_dpi(dpi)
            result = run([WINE, test_exe, str(dpi)], desktop.env, timeout=300)
            print(result.stdout, end="")
            check(f"in-process checks at {dpi} dpi", 0, result.returncode)
        desktop.set_dpi(96)
        english_session(desktop, exe)
        german_session(desktop, exe)
        british_session(desktop, exe)
        limits_session(desktop, exe, sample)
    finally:
        desktop.stop()
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
