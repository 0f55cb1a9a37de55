#!/usr/bin/env python3
"""No function of the product above a cognitive complexity of 40, by clang-tidy's
readability-function-cognitive-complexity.

    scripts/check-complexity.py [--jobs N] [--linux DIR] [--windows DIR | --no-windows]
                                [--root DIR]

  --jobs N       clang-tidy runs in parallel (ORVELLA_JOBS, else every core)
  --linux DIR    the Linux build whose compile_commands.json is read (build/ci)
  --windows DIR  the MinGW-w64 build's (build/ci/windows, which the ci build's test
                 windows_build makes); its sources are read as that compiler reads them:
                 for its target, with its C++ library's headers and the Windows API's
  --no-windows   the Linux sources only
  --root DIR     the source tree (the one that holds this script)

Every source file of the compile commands is checked, and every function it defines in a
header of the product, except the tests, the benchmarks and the fuzz targets (tests/,
bench/, fuzz/) and what the build made (build/). Each function above 40 is named with its
file and line, once however many files include it, and the check fails; so it does where
clang-tidy cannot read a file. A source built on both platforms is read on both, as its
#if branches differ.
"""
import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

THRESHOLD = 40
CHECK = "readability-function-cognitive-complexity"
OUTSIDE = {"tests", "bench", "fuzz", "build"}  # not the product
FOUND = re.compile(r"^(?P<file>/[^:]+):(?P<line>\d+):\d+: warning: function '(?P<name>[^']+)' has "
                   r"cognitive complexity of (?P<complexity>\d+) \(threshold \d+\) \[" + CHECK + r"\]$")
ERROR = re.compile(r"^(?P<file>/[^:]+):\d+:\d+: error: ")
ANSI = re.compile(r"\x1b\[[0-9;]*m")


def tool(*names):
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    sys.exit(f"check-complexity: {' or '.join(names)} is missing (scripts/install-deps.sh installs "
             "the clang-tidy package)")


def product_rooms(root):
    """The top-level folders that are the product's."""
    return sorted(p.name for p in root.iterdir()
                  if p.is_dir() and not p.name.startswith(".") and p.name not in OUTSIDE)


def product_sources(build, root, rooms):
    database = build / "compile_commands.json"
    if not database.is_file():
        sys.exit(f"check-complexity: no {database}: build it first (cmake --preset ci && "
                 "cmake --build --preset ci; the ci build's test windows_build makes build/ci/windows)")
    entries = json.loads(database.read_text())
    sources = set()
    for entry in entries:
        file = Path(entry["directory"], entry["file"]).resolve()
        try:
            relative = file.relative_to(root)
        except ValueError:
            continue  # outside the tree
        if len(relative.parts) > 1 and relative.parts[0] in rooms:
            sources.add(file)
    return entries, sorted(sources)


def mingw_arguments(entries):
    """What clang needs to read a source as the MinGW-w64 g++ of the compile commands does: its
    target, and its C++ library's headers (clang keeps its own built-in headers, and finds the
    Windows API's beside the target's sysroot)."""
    command = entries[0].get("arguments") or shlex.split(entries[0]["command"])
    compiler = command[0]
    target = subprocess.run([compiler, "-dumpmachine"], capture_output=True, text=True,
                            check=True).stdout.strip()
    search = subprocess.run([compiler, "-E", "-x", "c++", "-", "-v"], input="", capture_output=True,
                            text=True, check=True).stderr
    listed = search.split("#include <...> search starts here:", 1)[1].split("End of search list.", 1)[0]
    library = [line.strip() for line in listed.splitlines() if "/c++" in line]
    if not library:
        sys.exit(f"check-complexity: {compiler} names no C++ library headers:\n{search}")
    return [f"--target={target}", "-nostdinc++"] + [f"-isystem{Path(d).resolve()}" for d in library]


def run(build, sources, root, rooms, jobs, extra):
    """The functions above the threshold, {(file, line, name): complexity}, and the files
    clang-tidy could not read, {file: its messages}."""
    command = [tool("run-clang-tidy", "run-clang-tidy-14"), "-clang-tidy-binary",
               tool("clang-tidy", "clang-tidy-14"), "-p", str(build), "-j", str(jobs), "-quiet",
               f"-checks=-*,{CHECK}",
               f"-config={{CheckOptions: [{{key: {CHECK}.Threshold, value: {THRESHOLD}}}]}}",
               "-header-filter=^" + re.escape(str(root)) + "/(" + "|".join(rooms) + ")/",
               "-extra-arg=-Wno-unknown-warning-option"]
    command += [f"-extra-arg={argument}" for argument in extra]
    command += ["^" + re.escape(str(source)) + "$" for source in sources]
    done = subprocess.run(command, capture_output=True, text=True, cwd=build)
    found = {}
    unreadable = {}
    for line in ANSI.sub("", done.stdout).splitlines():
        if match := FOUND.match(line):
            key = (match["file"], int(match["line"]), match["name"])
            found[key] = int(match["complexity"])
        elif match := ERROR.match(line):
            unreadable.setdefault(match["file"], []).append(line)
    if done.returncode != 0 and not unreadable:
        unreadable["(clang-tidy)"] = [ANSI.sub("", done.stdout + done.stderr).strip()[-4000:]]
    return found, unreadable


def main():
    here = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("ORVELLA_JOBS") or os.cpu_count() or 1))
    parser.add_argument("--linux", type=Path)
    parser.add_argument("--windows", type=Path)
    parser.add_argument("--no-windows", action="store_true")
    parser.add_argument("--root", type=Path, default=here)
    options = parser.parse_args()
    root = options.root.resolve()
    rooms = product_rooms(root)
    builds = [("Linux", (options.linux or root / "build/ci").resolve(), False)]
    if not options.no_windows:
        builds.append(("Windows", (options.windows or root / "build/ci/windows").resolve(), True))

    found = {}
    failed = False
    for platform, build, mingw in builds:
        entries, sources = product_sources(build, root, rooms)
        if not sources:
            sys.exit(f"check-complexity: {build / 'compile_commands.json'} holds no source of the product")
        extra = mingw_arguments(entries) if mingw else []
        above, unreadable = run(build, sources, root, rooms, options.jobs, extra)
        for file, messages in sorted(unreadable.items()):
            print(f"FAIL: clang-tidy could not read {file} ({platform}):", *messages[:10], sep="\n  ")
            failed = True
        for key, complexity in above.items():
            found.setdefault(key, {})[platform] = complexity
        shown = build.relative_to(root) if build.is_relative_to(root) else build
        print(f"{platform}: {len(sources)} sources read ({shown})")

    for (file, line, name), platforms in sorted(found.items()):
        place = Path(file).relative_to(root) if Path(file).is_relative_to(root) else file
        if len(set(platforms.values())) == 1:  # the same on every platform that reads it
            complexity = f"{next(iter(platforms.values()))} ({', '.join(platforms)})"
        else:
            complexity = ", ".join(f"{value} ({platform})" for platform, value in platforms.items())
        print(f"{place}:{line}: function '{name}' has a cognitive complexity of {complexity}, above "
              f"{THRESHOLD}")
    if found:
        functions = "function" if len(found) == 1 else "functions"
        print(f"FAIL: {len(found)} {functions} above {THRESHOLD}; clang-tidy's notes say what adds up: "
              f"clang-tidy -p build/ci --checks='-*,{CHECK}' -config='{{CheckOptions: [{{key: "
              f"{CHECK}.Threshold, value: {THRESHOLD}}}]}}' FILE")
    elif not failed:
        print(f"ok: no function above a cognitive complexity of {THRESHOLD}")
    return 1 if found or failed else 0


if __name__ == "__main__":
    sys.exit(main())
