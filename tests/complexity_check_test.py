#!/usr/bin/env python3
"""scripts/check-complexity.py on small trees of its own, each with the compile commands of a
Linux build and, where MinGW-w64 is there, of a Windows one. The complexities are counted by
hand from the metric's rules: each `if` outside any other structure adds 1, so a function of
n such `if`s has a cognitive complexity of n. Works in a temporary folder of its own.
    complexity_check_test.py CHECK_COMPLEXITY [MINGW_GXX]"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = sys.argv[1]
MINGW = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None


def function(name, ifs, inline=False):
    body = "".join(f"    if (x == {i})\n        ++n;\n" for i in range(ifs))
    return f"{'inline ' if inline else ''}int {name}(int x)\n{{\n    int n = 0;\n{body}    return n;\n}}\n"


FORTY = function("forty", 40)
FORTY_ONE = function("fortyOne", 41)
HEADER = "#pragma once\n" + function("shared", 41, inline=True)  # its name on line 2
WINDOWS_ONLY = ("#include <windows.h>\n#include <string>\n#ifdef _WIN32\n" + function("onWindows", 41) +
                "#endif\nstd::wstring title() { return std::to_wstring(GetTickCount()); }\n")

ROWS = [
    # name, files, Linux sources, Windows sources, exit status, lines expected, texts not expected
    ("a function of 40 passes", {"room/forty.cpp": FORTY}, ["room/forty.cpp"], [], 0,
     ["ok: no function above a cognitive complexity of 40"], ["forty'"]),
    ("a function of 41 fails, named with its place", {"room/forty.cpp": FORTY, "room/big.cpp": FORTY_ONE},
     ["room/forty.cpp", "room/big.cpp"], [], 1,
     ["room/big.cpp:1: function 'fortyOne' has a cognitive complexity of 41 (Linux), above 40"], ["'forty'"]),
    ("a header's function, named once for the two sources that include it",
     {"room/shared.h": HEADER, "room/a.cpp": '#include "room/shared.h"\n',
      "room/b.cpp": '#include "room/shared.h"\n'},
     ["room/a.cpp", "room/b.cpp"], [], 1,
     ["room/shared.h:2: function 'shared' has a cognitive complexity of 41 (Linux), above 40",
      "FAIL: 1 function above 40;"], []),
    ("the tests, benchmarks and fuzz targets are not the product",
     {"room/forty.cpp": FORTY, "tests/big_test.cpp": FORTY_ONE, "bench/big.cpp": FORTY_ONE,
      "fuzz/big.cpp": FORTY_ONE},
     ["room/forty.cpp", "tests/big_test.cpp", "bench/big.cpp", "fuzz/big.cpp"], [], 0,
     ["ok: no function above a cognitive complexity of 40"], ["fortyOne"]),
    ("a source that clang-tidy cannot read fails",
     {"room/forty.cpp": FORTY, "room/broken.cpp": '#include "room/missing.h"\n'},
     ["room/forty.cpp", "room/broken.cpp"], [], 1, ["FAIL: clang-tidy could not read"], ["ok:"]),
]
if MINGW:
    ROWS.append(
        ("a function that only Windows compiles, read with MinGW's headers",
         {"room/forty.cpp": FORTY, "room/window.cpp": WINDOWS_ONLY}, ["room/forty.cpp"],
         ["room/window.cpp"], 1,
         ["room/window.cpp:4: function 'onWindows' has a cognitive complexity of 41 (Windows), above 40"],
         ["clang-tidy could not read"]))
else:
    print("skip: no MinGW-w64 g++, so no Windows row")


def database(folder, root, compiler, sources):
    folder.mkdir(parents=True, exist_ok=True)
    entries = [{"directory": str(folder), "file": str(root / source),
                "command": f"{compiler} -std=c++20 -I{root} -c {root / source}"} for source in sources]
    (folder / "compile_commands.json").write_text(json.dumps(entries))


failures = 0
with tempfile.TemporaryDirectory(prefix="complexity-check-") as work:
    for number, (name, files, linux, windows, status, expected, unexpected) in enumerate(ROWS):
        root = Path(work, str(number))
        for path, text in files.items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text)
        database(root / "build/ci", root, "clang++", linux)
        arguments = ["--root", str(root), "--jobs", "2"]
        if windows:
            database(root / "build/ci/windows", root, MINGW, windows)
        else:
            arguments.append("--no-windows")
        done = subprocess.run([sys.executable, CHECK, *arguments], capture_output=True, text=True)
        output = done.stdout + done.stderr
        lines = output.splitlines()
        wrong = [f"exit status {done.returncode}, not {status}"] if done.returncode != status else []
        wrong += [f"no line {line!r}" for line in expected if not any(l.startswith(line) for l in lines)]
        wrong += [f"{text!r} in the output" for text in unexpected if text in output]
        if wrong:
            failures += 1
            print(f"FAIL: {name}: " + "; ".join(wrong) + "\n" + output)
        else:
            print(f"ok: {name}")
print(f"{len(ROWS) - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
