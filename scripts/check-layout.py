#!/usr/bin/env python3
"""The include graph against the README's architecture drawing.

    scripts/check-layout.py [SOURCE_DIR]

The drawing (the first block of the README's "## Architecture" section) names each room, a
top-level folder, as a program or a library, in order from the top down, with an arrow to the
rooms it may include:

    cli/        orvella-decode   ──▶ archive/ records/ limits/ logs/ text/

It fails, naming the file, the line and the edge, on an include of a room that the drawing
does not allow that room, and on a project include that names no room ("utf8.h" for
"text/utf8.h"). It fails too on a drawing in which an arrow points up or at a program (so
that no cycle can be drawn and no program is included), on an arrow that no include needs, on
a folder with sources that is not drawn, on a cycle among the rooms as they include each
other, and on a room's CMake target that links a room it does not include.

Tests, benchmarks and fuzz targets (tests/, bench/, fuzz/) may include any room and
tests/support/, benchmarks bench/ too, and never a source file (a program's main); no room
includes them. orvella_version.h, made by CMake, is for programs alone.
"""
import os
import re
import sys
from pathlib import Path

ROOT = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
SOURCES = (".cpp", ".h")
OUTSIDE = {"tests", "bench", "fuzz"}  # not the product: each with the rule above
GENERATED = {"orvella_version.h"}  # the build's version/ folder, for programs
ARROW = "──▶"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
ROOM = re.compile(r"([a-z0-9_]+)/$")

problems = []


def problem(text):
    problems.append(text)


def read_drawing():
    """The rooms in drawn order, each with its kind and the rooms its arrow reaches."""
    readme = (ROOT / "README.md").read_text(encoding="utf-8").splitlines()
    try:
        start = readme.index("## Architecture")
    except ValueError:
        sys.exit('check-layout: README.md has no "## Architecture" section')
    fences = [n for n in range(start, len(readme)) if readme[n].startswith("```")]
    if len(fences) < 2:
        sys.exit("check-layout: the Architecture section has no drawing (a fenced block)")
    rooms = {}  # name: (kind, [rooms it may include], README line)
    kind = None
    for n in range(fences[0] + 1, fences[1]):
        line = readme[n]
        words = line.split()
        if not words:
            continue
        if words[0] in ("programs", "libraries"):
            kind = words[0][:-1] if words[0] == "programs" else "library"
            continue
        room = ROOM.fullmatch(words[0])
        if not room:
            continue
        if kind is None:
            sys.exit(f"README.md:{n + 1}: the room {words[0]} comes before a programs or libraries line")
        reaches = []
        if ARROW in line:
            for word in line.split(ARROW, 1)[1].split():
                target = ROOM.fullmatch(word)
                if not target:
                    sys.exit(f"README.md:{n + 1}: {word!r} after the arrow is not a room (a folder/)")
                reaches.append(target.group(1))
        if room.group(1) in rooms:
            sys.exit(f"README.md:{n + 1}: the room {words[0]} is drawn twice")
        rooms[room.group(1)] = (kind, reaches, n + 1)
    if not rooms:
        sys.exit("check-layout: the Architecture drawing names no room")
    return rooms


def check_drawing(rooms):
    order = list(rooms)
    for room, (kind, reaches, line) in rooms.items():
        for target in reaches:
            if target not in rooms:
                problem(f"README.md:{line}: {room}/ ──▶ {target}/: {target}/ is not drawn")
            elif order.index(target) <= order.index(room):
                problem(f"README.md:{line}: {room}/ ──▶ {target}/ points up the drawing")
            elif rooms[target][0] == "program":
                problem(f"README.md:{line}: {room}/ ──▶ {target}/: {target}/ is a program, which nothing includes")


def sources():
    for folder, folders, files in os.walk(ROOT):
        here = Path(folder).relative_to(ROOT)
        folders[:] = sorted(f for f in folders if not (here == Path(".") and (f == "build" or f.startswith("."))))
        for name in sorted(files):
            if Path(name).suffix in SOURCES:
                yield here / name


def check_includes(rooms):
    """The room graph as the sources include each other: {room: {room: first place}}."""
    names = {}  # a header's file name: its paths, to name the qualified form of a bare include
    for relative in sources():
        names.setdefault(relative.name, []).append(relative.as_posix())
    graph = {room: {} for room in rooms}
    for relative in sources():
        top = relative.parts[0]
        if len(relative.parts) == 1:
            problem(f"{relative}: a source outside every room")
            continue
        if top not in rooms and top not in OUTSIDE:
            problem(f"{relative}: {top}/ holds sources but is not drawn in the README's Architecture section")
            continue
        text = (ROOT / relative).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, name = match.group(1) == '"', match.group(2)
            place = f"{relative}:{number}"
            parts = Path(name).parts
            first = parts[0] if len(parts) > 1 else None  # <limits> is the library's, not the room's
            if name in GENERATED:
                if not (top in rooms and rooms[top][0] == "program"):
                    problem(f"{place}: {name} is made for the programs alone")
                continue
            if name.endswith(".moc"):  # moc's output for a test, in the build folder
                continue
            if first not in rooms and first not in OUTSIDE:
                if quoted and name in names:
                    problem(f"{place}: #include \"{name}\" names no room: include {' or '.join(names[name])}")
                elif quoted:
                    problem(f"{place}: #include \"{name}\" is no file of the project")
                continue  # a system or library header
            if not (ROOT / name).is_file():
                problem(f"{place}: #include {name}: no such file in the project")
                continue
            if Path(name).suffix != ".h":
                problem(f"{place}: #include {name}: a source file is compiled once, by its own target")
                continue
            if top in OUTSIDE:
                if first in OUTSIDE and not (name.startswith("tests/support/") or first == top == "bench"):
                    problem(f"{place}: {top}/ ──▶ {name}: only tests/support/ is shared by the tests")
                continue
            if first in OUTSIDE:
                problem(f"{place}: {top}/ ──▶ {first}/: the product includes no test, benchmark or fuzz file")
                continue
            if first != top:
                graph[top].setdefault(first, place)
                if first not in rooms[top][1]:
                    problem(f"{place}: {top}/ ──▶ {first}/ is not in the README's drawing")
    return graph


def check_cycles(graph):
    state = {}

    def visit(room, path):
        state[room] = "open"
        for target in graph[room]:
            if state.get(target) == "open":
                cycle = path[path.index(target):] + [target]
                problem("a cycle of includes: " + " ──▶ ".join(r + "/" for r in cycle) +
                        f" (the last at {graph[room][target]})")
            elif target not in state:
                visit(target, path + [target])
        state[room] = "done"

    for room in graph:
        if room not in state:
            visit(room, [room])


def check_links(rooms, graph):
    """Each room's CMake targets link only rooms that the room's sources include."""
    defined = {}  # target: room
    own = {room: set() for room in rooms}  # a room's targets (orvella-beacon is app's and win32's)
    links = []  # (room, target, linked, CMakeLists line)
    define = re.compile(r"\b(?:add_library|add_executable|qt_add_executable)\(\s*([\w-]+)")
    link = re.compile(r"\btarget_link_libraries\(\s*([\w-]+)([^)]*)\)")
    for room in rooms:
        cmake = ROOT / room / "CMakeLists.txt"
        if not cmake.is_file():
            continue
        text = cmake.read_text(encoding="utf-8")
        for match in define.finditer(text):
            defined.setdefault(match.group(1), room)
            own[room].add(match.group(1))
        for match in link.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            for linked in match.group(2).split():
                links.append((room, match.group(1), linked, f"{room}/CMakeLists.txt:{line}"))
    for room, target, linked, place in links:
        other = defined.get(linked)
        if other is None or other == room or target not in own[room]:
            continue
        if other not in graph[room]:
            problem(f"{place}: {target} links {linked} ({other}/), which no source of {room}/ includes")


def main():
    rooms = read_drawing()
    check_drawing(rooms)
    graph = check_includes(rooms)
    check_cycles(graph)
    for room, (kind, reaches, line) in rooms.items():
        for target in reaches:
            if target in graph and target not in graph[room]:
                problem(f"README.md:{line}: {room}/ ──▶ {target}/ is drawn, but no source of {room}/ includes {target}/")
    check_links(rooms, graph)
    for text in problems:
        print(text, file=sys.stderr)
    if problems:
        print(f"check-layout: {len(problems)} problem(s) with the README's Architecture drawing", file=sys.stderr)
        return 1
    edges = sum(len(targets) for targets in graph.values())
    print(f"check-layout: {len(rooms)} rooms, {edges} includes between them, as the README draws them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
