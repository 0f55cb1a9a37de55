"""What the console's tests share: a sample log made into an archive by orvella-decode, and a
running orvella-serve on a free loopback port, ended when the test ends."""
import json
import os
import re
import subprocess
import sys
import time
import urllib.request


def sample_log(sample_log_script, folder, days=1, station="kiruna", extra=()):
    """The log of one station from scripts/sample-log.py, made in `folder`."""
    out = os.path.join(folder, "logs")
    subprocess.run([sys.executable, sample_log_script, f"--days={days}", f"--out={out}",
                    f"--stations={station}", *extra], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(out, f"{station}.log")


def make_archive(decode, log, archive, station="Kiruna"):
    subprocess.run([decode, "--received", f"--station={station}", f"--archive={archive}", log],
                   check=True, stderr=subprocess.DEVNULL)
    return archive


class Server:
    """orvella-serve on 127.0.0.1 and a port of its own choosing (port 0)."""

    def __init__(self, serve, archive, *options, env=None):
        self.process = subprocess.Popen([serve, "--listen=127.0.0.1:0", *options, archive],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        line = self.process.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.process.kill()
            raise RuntimeError("orvella-serve did not start: " + line + self.process.stderr.read())
        self.port = int(match.group(1))
        self.base = f"http://127.0.0.1:{self.port}"

    def get(self, path, headers=None):
        """(status, headers, body bytes)."""
        request = urllib.request.Request(self.base + path, headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=30) as answer:
                return answer.status, answer.headers, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()

    def json(self, path, headers=None):
        status, _, body = self.get(path, headers)
        if status != 200:
            raise AssertionError(f"GET {path}: {status} {body[:200]!r}")
        return json.loads(body)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def chromium(folder, width=1280, height=900):
    """Headless Chromium through chromedriver (Debian's chromium, chromium-driver and
    python3-selenium), with a profile in `folder` and nothing fetched from the network."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", f"--user-data-dir={folder}/chromium-profile", f"--window-size={width},{height}",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--no-first-run", "--disable-quic", "--disable-gpu", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox does not run as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.add_experimental_option("prefs", {"download.default_directory": os.path.join(folder, "downloads"),
                                              "download.prompt_for_download": False})
    # Chromium keeps crash reports and settings under the home folder whatever its profile:
    # the test's folder is its home too.
    home = os.path.join(folder, "chromium-home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    service = Service("/usr/bin/chromedriver", log_path=os.devnull, env=env)
    return webdriver.Chrome(options=options, service=service)
