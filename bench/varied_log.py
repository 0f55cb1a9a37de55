#!/usr/bin/env python3
"""Writes a varied beacon log for the benchmarks, the same for the same arguments (a fixed
seed): mostly full frames with changing values, and among them frames without housekeeping
values, frames that stop at each field that can stop a run, coordinates that are no plain
number (null in the records), texts that need escaping (quotes, backslashes, commas, equal
signs, tabs), a character beyond ASCII, lines that end in CR LF, and lines that are no frame
(cut short, too long, a lower-case f, empty, garbage).

    bench/varied_log.py [LINES] > varied.log     (LINES: 10000 by default)

The first N lines do not depend on LINES, so that a log is a prefix of every longer one.
"""
import random
import sys

FIELDS = [  # name, width
    ("satellite", 1), ("mode", 1), ("crosslink", 1), ("thruster", 1), ("week", 4),
    ("seconds", 12), ("x", 12), ("y", 12), ("z", 12), ("dr_x", 12), ("dr_y", 12), ("dr_z", 12),
    ("battery", 3), ("bus_5v", 3), ("bus_12v", 3), ("battery_temp", 4), ("avr1_temp", 4),
    ("avr2_temp", 4), ("comm_temp", 4), ("vreg_temp", 4),
]
WIDTH = dict(FIELDS)

# What makes a run stop at each field that can stop it (the time stops at the week or seconds).
STOPS = {
    "crosslink": "x", "thruster": "-", "week": "12a4", "seconds": "9999999999.9",
    "battery": "1.5", "bus_5v": "BBx", "bus_12v": "   ", "battery_temp": "0x12",
    "avr1_temp": "12 3", "avr2_temp": "1.00", "comm_temp": "++12", "vreg_temp": "B0B0",
}
# Texts that need escaping in some format, put into a text field or a coordinate.
ESCAPES = [
    ("satellite", '"'), ("satellite", "\\"), ("satellite", ","), ("satellite", "="),
    ("satellite", " "), ("mode", "\t"), ("mode", '"'), ("mode", "\\"),
    ("x", 'dr"x\\ 1     '), ("dr_y", "12,5 m      "), ("z", "\u00e9" + " " * 11),
]
# Coordinates that are no plain number, so null in the typed records.
NULLS = ["12,5 m      ", "            ", "1e5         ", "+-1.0       ", "0x1F        "]


def coordinate(rng):
    value = rng.uniform(-9_999_999, 9_999_999)
    text = f"{value:+012.3f}" if rng.random() < 0.5 else f"{value:012.3f}"
    return text[:12]


def full(rng):
    parts = {
        "satellite": rng.choice("1234"), "mode": rng.choice("ABCS"),
        "crosslink": rng.choice("0123456789"), "thruster": rng.choice("01"),
        "week": f"{rng.randint(0, 3000):04d}",
        "seconds": f"{rng.uniform(0, 604799.99999):012.5f}",
    }
    for name in ("x", "y", "z", "dr_x", "dr_y", "dr_z"):
        parts[name] = coordinate(rng)
    for name in ("battery", "bus_5v", "bus_12v"):
        parts[name] = f"{rng.randint(-99, 999):03d}" if rng.random() < 0.9 else f"{rng.randint(0, 999):03d}"
    for name in ("battery_temp", "avr1_temp", "avr2_temp", "comm_temp", "vreg_temp"):
        parts[name] = f"{rng.randint(-999, 9999):04d}"
    if rng.random() < 0.1:
        parts["seconds"] = f"{rng.randint(0, 604799):012d}"  # no point, as some stations send
    return parts


def line_of(parts):
    line = "F" + "".join(parts[name] for name, _ in FIELDS)
    assert len(line) == 122, (len(line), line)
    return line


def placeholder(rng):
    line = line_of(full(rng))
    return line[:93] + "B" * 28 + rng.choice("B0")


def not_a_frame(rng):
    frame = line_of(full(rng))
    kind = rng.randrange(6)
    if kind == 0:
        return frame[: rng.randint(1, 121)]
    if kind == 1:
        return frame + " "
    if kind == 2:
        return "f" + frame[1:]
    if kind == 3:
        return ""
    if kind == 4:
        return "# station log, antenna " + str(rng.randint(1, 9))
    return " " + frame


def main():
    lines = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    rng = random.Random(20)
    out = sys.stdout.buffer
    for n in range(lines):
        pick = rng.random()
        if pick < 0.62:
            line = line_of(full(rng))
        elif pick < 0.72:
            line = placeholder(rng)
        elif pick < 0.80:
            parts = full(rng)
            name = rng.choice(list(STOPS))
            parts[name] = STOPS[name]
            line = line_of(parts)
        elif pick < 0.86:
            parts = full(rng)
            name, text = rng.choice(ESCAPES)
            parts[name] = (text + " " * WIDTH[name])[: WIDTH[name]]
            line = line_of(parts)
        elif pick < 0.90:
            parts = full(rng)
            parts[rng.choice(["x", "y", "z", "dr_x", "dr_y", "dr_z"])] = rng.choice(NULLS)
            line = line_of(parts)
        else:
            line = not_a_frame(rng)
        end = "\r\n" if rng.random() < 0.15 else "\n"
        out.write(line.encode("utf-8") + end.encode("ascii"))


if __name__ == "__main__":
    main()
