#!/usr/bin/env python3
"""scripts/check-layout.py on a small tree of its own (a program, two libraries, a test),
drawn in its README: the tree as drawn passes, and each fault of a row fails with the place
and the edge named. Works in a temporary folder of its own.
    layout_check_test.py CHECK_LAYOUT"""
import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = sys.argv[1]
README = """# A tree

## Architecture

```text
programs ──────
  cli/        a program   ──▶ records/ text/
libraries ─────
  records/                ──▶ text/
  text/
```
"""
TREE = {
    "README.md": README,
    "cli/main.cpp": '#include "orvella_version.h"\n#include "records/record.h"\n#include "text/utf8.h"\n',
    "cli/CMakeLists.txt": "add_executable(decode main.cpp)\ntarget_link_libraries(decode PRIVATE orvella_records\n"
                          "  orvella_text)\n",
    "records/record.h": "#pragma once\n#include <limits>\n#include <sys/types.h>\n#include \"text/utf8.h\"\n",
    "records/record.cpp": '#include "records/record.h"\n',
    "records/CMakeLists.txt": "add_library(orvella_records STATIC record.cpp)\n"
                              "target_link_libraries(orvella_records PUBLIC orvella_text)\n",
    "text/utf8.h": "#pragma once\n",
    "text/utf8.cpp": '#include "text/utf8.h"\n',
    "text/CMakeLists.txt": "add_library(orvella_text STATIC utf8.cpp)\n",
    "tests/records/record_test.cpp": '#include "records/record.h"\n#include "tests/support/frames.h"\n'
                                     '#include "record_test.moc"\n',
    "tests/support/frames.h": "#pragma once\n",
}

ROWS = [
    # name, files changed (None removes one), the message expected (None: passes)
    ("the tree as drawn", {}, None),
    ("a library including a room above it",
     {"text/utf8.cpp": '#include "text/utf8.h"\n#include "records/record.h"\n'},
     "text/utf8.cpp:2: text/ ──▶ records/ is not in the README's drawing"),
    ("which makes a cycle", {"text/utf8.cpp": '#include "records/record.h"\n'},
     "a cycle of includes: records/ ──▶ text/ ──▶ records/"),
    ("a library including a program",
     {"cli/options.h": "#pragma once\n", "records/record.cpp": '#include "cli/options.h"\n'},
     "records/record.cpp:1: records/ ──▶ cli/ is not in the README's drawing"),
    ("an include that names no room", {"records/record.cpp": '#include "utf8.h"\n'},
     'records/record.cpp:1: #include "utf8.h" names no room: include text/utf8.h'),
    ("an include of a file that is not there", {"records/record.cpp": '#include "text/utf16.h"\n'},
     "records/record.cpp:1: #include text/utf16.h: no such file in the project"),
    ("an arrow up the drawing", {"README.md": README.replace("  text/\n", "  text/ ──▶ records/\n")},
     "README.md:10: text/ ──▶ records/ points up the drawing"),
    ("an arrow back to a program", {"README.md": README.replace("──▶ text/\n  text/", "──▶ text/ cli/\n  text/")},
     "README.md:9: records/ ──▶ cli/ points up the drawing"),
    ("an arrow that no include needs", {"cli/main.cpp": '#include "records/record.h"\n'},
     "README.md:7: cli/ ──▶ text/ is drawn, but no source of cli/ includes text/"),
    ("a folder that is not drawn", {"limits/limits.cpp": "\n"},
     "limits/limits.cpp: limits/ holds sources but is not drawn"),
    ("a library with the programs' version", {"records/record.cpp": '#include "orvella_version.h"\n'},
     "records/record.cpp:1: orvella_version.h is made for the programs alone"),
    ("the product including a test's file", {"records/record.cpp": '#include "tests/support/frames.h"\n'},
     "records/record.cpp:1: records/ ──▶ tests/: the product includes no test"),
    ("a test including a program's main", {"tests/cli/main_test.cpp": '#include "cli/main.cpp"\n'},
     "tests/cli/main_test.cpp:1: #include cli/main.cpp: a source file is compiled once"),
    ("a test including another test's file", {"tests/cli/decode_test.cpp": '#include "tests/records/x.h"\n',
                                               "tests/records/x.h": "\n"},
     "tests/cli/decode_test.cpp:1: tests/ ──▶ tests/records/x.h: only tests/support/ is shared"),
    ("a link that no include needs",
     {"text/CMakeLists.txt": "add_library(orvella_text STATIC utf8.cpp)\n"
                             "target_link_libraries(orvella_text PRIVATE orvella_records)\n"},
     "text/CMakeLists.txt:2: orvella_text links orvella_records (records/), which no source of text/ includes"),
]

failures = 0
with tempfile.TemporaryDirectory(prefix="layout-check-") as work:
    for number, (name, changes, expected) in enumerate(ROWS):
        root = Path(work) / str(number)
        files = {**TREE, **changes}
        for file, text in files.items():
            (root / file).parent.mkdir(parents=True, exist_ok=True)
            (root / file).write_text(text, encoding="utf-8")
        run = subprocess.run([sys.executable, CHECK, str(root)], capture_output=True, text=True, timeout=60)
        ok = run.returncode == 0 if expected is None else run.returncode == 1 and expected in run.stderr
        print(f"{'ok' if ok else 'FAIL'}: {name}")
        if not ok:
            print(f"  expected {'a pass' if expected is None else expected!r}; status {run.returncode}:\n"
                  f"{run.stdout}{run.stderr}")
            failures += 1
sys.exit(1 if failures else 0)
