#!/usr/bin/env python3
"""Prints beacon log lines for the consumer tests: full frames, frames without housekeeping,
a stopped frame, hostile characters, and lines with a reception time in front."""
import sys

BASE = ("F1A101620345678.50000-2345678.901+4567890.123-3456789.012"
        "00000012.345-0000001.25000000000.0002552551000025-01200000100-999")

def put(line, first, text):
    """The line with `text` at the 1-based position `first`."""
    return line[:first - 1] + text + line[first - 1 + len(text):]

lines = []
for i in range(6):
    line = put(BASE, 10, f"{345600 + 10 * i:06d}.50000")
    line = put(line, 94, f"{250 + i:03d}")
    line = put(line, 103, f"{20 + i:04d}")
    lines.append(line)
lines.append(put(put(BASE, 10, "345700.00000"), 94, "B" * 29))               # no housekeeping
lines.append(put(put(BASE, 10, "345710.00000"), 107, "0x12"))                 # stopped at avr1_temp
lines.append(put(put(put(BASE, 10, "345720.25000"), 2, " "), 3, '"'))         # blank satellite, quote mode
lines.append(put(put(put(BASE, 10, "345730.00000"), 2, ","), 3, "\\"))        # comma, backslash
lines.append(put(put(BASE, 10, "345740.00000"), 22, "12,5 m      "))          # x not a number
lines.append(put(put(BASE, 10, "345750.00000"), 2, "="))                      # equal sign
lines.append(put(put(BASE, 10, "345790.00000"), 58, 'dr"x\\ 1'))                # quote, backslash far in
lines.append(put(put(BASE, 10, "345770.00000"), 2, "\\"))                     # backslash at the tag's end
lines.append(put(put(BASE, 10, "345780.00000"), 3, "\t"))                      # tab
lines.append(put(put(BASE, 4, "x"), 10, "345760.00000"))                      # stopped at crosslink: no time
if "--received" in sys.argv:
    lines.append("2011-01-26T23:59:00.125Z " + put(BASE, 10, "345800.00000"))
    lines.append("1296086345.5\t" + put(BASE, 10, "345810.00000"))
    lines.append("2011-01-27T02:30:00.5+01:00 " + put(BASE, 10, "345820.00000"))
for line in lines:
    assert len(line) == 122 or "--received" in sys.argv, line
    print(line)
