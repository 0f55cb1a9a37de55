#!/usr/bin/env python3
"""Instructions per call of the decoder and per line of orvella-decode, counted with callgrind
on an optimised build without sanitizers. Each figure is the difference of two runs of
different length divided by the difference of their lengths, so that start-up drops out; the
counts are the same from run to run and nearly the same from machine to machine.

    bench/instruction_counts.py [--build DIR] [--lines N] [--with OPTIONS]... [--check FILE]
                                [--update FILE]

  --build DIR     the build folder (build/release by default); a sanitizer build is refused
  --lines N       orvella-decode runs on N and on 2N lines of bench/varied_log.py (10000)
  --with OPTIONS  also count every format with these further orvella-decode options (for
                  instance --with=--limits=limits.toml), as rows of their own
  --check FILE    compare with the committed figures in FILE ("name count" a line) and fail
                  when a count rises more than 5 % above its figure; a row without a figure
                  is only printed
  --update FILE   write the counts as FILE's figures, keeping its comments (after a change
                  that lowers a count, or a merge that adds work on purpose)
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
TOLERANCE = 1.05
DECODER_RUNS = 20000
FORMATS = [("json", "json"), ("csv", "csv"), ("text", "text"), ("line protocol", "influx")]


def cache_value(build, name):
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    return ""


def refuse_unless_release(build):
    if not (build / "CMakeCache.txt").exists():
        sys.exit(f"instruction_counts: {build} is no CMake build folder")
    if cache_value(build, "ORVELLA_SANITIZE").upper() in ("ON", "TRUE", "1", "YES"):
        sys.exit(f"instruction_counts: {build} is a sanitizer build; count on the release preset")
    if cache_value(build, "ORVELLA_FUZZ").upper() in ("ON", "TRUE", "1", "YES"):
        sys.exit(f"instruction_counts: {build} is a fuzz build; count on the release preset")
    if cache_value(build, "CMAKE_BUILD_TYPE") != "Release":
        sys.exit(f"instruction_counts: {build} is not a Release build; count on the release preset")


def absolute(option):
    """--limits=bench/x.toml with the file's absolute name, since the runs are made in a folder
    of their own; the row keeps the name as given, so that its figure's key holds anywhere."""
    name, equals, value = option.partition("=")
    if name.startswith("--") and equals and Path(value).exists():
        return f"{name}={Path(value).resolve()}"
    return option


def instructions(command, env, cwd=None):
    """What callgrind counts for one run of `command`, standard output to /dev/null."""
    with tempfile.TemporaryDirectory() as scratch:
        out = Path(scratch) / "callgrind.out"
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *command],
            cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, text=True)
        found = re.search(r"Collected : (\d+)", run.stderr)
        if not found:
            sys.exit(f"instruction_counts: callgrind counted nothing for {shlex.join(command)}:\n"
                     + run.stderr)
        return int(found.group(1))


def per_step(counts, steps):
    return (counts[1] - counts[0]) / steps


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=HERE.parent / "build" / "release")
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--with", dest="extra", action="append", default=[])
    parser.add_argument("--check", type=Path)
    parser.add_argument("--update", type=Path)
    args = parser.parse_args()
    build = args.build.resolve()
    refuse_unless_release(build)

    with tempfile.TemporaryDirectory() as home:
        # Nothing outside this folder: the programs' home and XDG folders are in it too.
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/config",
                   XDG_CACHE_HOME=f"{home}/cache", XDG_DATA_HOME=f"{home}/data",
                   XDG_STATE_HOME=f"{home}/state", LC_ALL="C.UTF-8")
        rows = []
        calls = build / "bench" / "decoder_calls"
        for name, kind in [("decoder, full frame", "full"),
                           ("decoder, placeholder frame", "placeholder"),
                           ("decoder, not a frame", "not-a-frame")]:
            counts = [instructions([str(calls), kind, str(n)], env)
                      for n in (DECODER_RUNS, 2 * DECODER_RUNS)]
            rows.append((name, per_step(counts, DECODER_RUNS), "a call"))

        logs = []
        for n in (args.lines, 2 * args.lines):
            log = Path(home) / f"varied-{n:09d}.log"
            with open(log, "wb") as out:
                subprocess.run([sys.executable, str(HERE / "varied_log.py"), str(n)], stdout=out,
                               check=True)
            logs.append(log)
        decode = build / "cli" / "orvella-decode"
        for extra in [""] + args.extra:
            for name, fmt in FORMATS:
                command = [str(decode), f"--format={fmt}", *map(absolute, shlex.split(extra))]
                # Named alike and relative, so that the file name each record carries costs
                # the same wherever the temporary folder is.
                counts = [instructions(command + [log.name], env, cwd=home) for log in logs]
                label = f"orvella-decode, {name}" + (f", {extra}" if extra else "")
                rows.append((label, per_step(counts, args.lines), "a line"))

    figures = {}
    if args.check:
        for line in args.check.read_text().splitlines():
            line = line.split("#", 1)[0].strip()
            if line:
                name, count = line.rsplit(None, 1)
                figures[name] = float(count.replace(",", ""))

    failed = False
    width = max(len(name) for name, _, _ in rows)
    for name, count, unit in rows:
        key = name.replace(" ", "_").replace(",", "")
        line = f"{name:<{width}}  {count:8.0f} instructions {unit}"
        if key in figures:
            limit = figures[key] * TOLERANCE
            verdict = "ok" if count <= limit else "RISEN"
            line += f"  (committed {figures[key]:.0f}, at most {limit:.0f}: {verdict})"
            failed = failed or count > limit
        print(line, flush=True)
    if args.update:
        kept = args.update.read_text().splitlines() if args.update.exists() else []
        comments = [line for line in kept if line.startswith("#")]
        keys = [(name.replace(" ", "_").replace(",", ""), count) for name, count, _ in rows]
        width = max(len(key) for key, _ in keys)
        lines = comments + [f"{key:<{width}}  {count:6.0f}" for key, count in keys]
        args.update.write_text("\n".join(lines) + "\n")
    if failed:
        print("instruction_counts: a count rose more than 5 % above its committed figure "
              f"({args.check})", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
