#!/usr/bin/env python3
"""Writes the console benchmark's log: FRAMES beacon lines of five satellites in turn (ORVE1 to
ORVE5), a frame every 1.578 s of GPS time from 2026-01-04 (GPS week 2399) on, so that 20 M
frames are a year (a frame of each satellite every 7.9 s), each with its battery, bus and
temperature counts moving slowly and one in 97 without housekeeping values. The same for the
same arguments.

    bench/console_log.py [FRAMES [STEP_MS]] > console.log     (20000000 and 1578 by default)

(2000000 frames 15780 ms apart are a year too, a frame of each satellite every 79 s.)
"""
import sys

# A full frame and the placeholder, as the window's samples are (122 characters).
FULL = ("F1A102399000000.00000+0235385.475+1009442.075+6842488.44400074084.49400018597.046"
        "-0005257.80731329930400160037003600200046")
PLACEHOLDER = FULL[:93] + "B" * 29
WEEK = 2399
STEP_MS = 1578


def line(k, step_ms=STEP_MS):
    ms = k * step_ms
    week = WEEK + ms // 604_800_000
    seconds = (ms % 604_800_000) / 1000
    text = PLACEHOLDER if k % 97 == 0 else FULL
    time = f"{week:04d}{seconds:012.5f}"
    out = text[0] + str(k % 5 + 1) + text[2:5] + time + text[21:]
    if k % 97 != 0:
        wave = (k // 5000) % 120
        battery = 280 + wave // 2
        temperature = 10 + wave // 8
        out = out[:93] + f"{battery:03d}" + out[96:102] + f"{temperature:04d}" + out[106:]
    return out


def main():
    frames = int(sys.argv[1]) if len(sys.argv) > 1 else 20_000_000
    step_ms = int(sys.argv[2]) if len(sys.argv) > 2 else STEP_MS
    out = sys.stdout
    block = []
    for k in range(frames):
        block.append(line(k, step_ms))
        if len(block) == 100_000:
            out.write("\n".join(block) + "\n")
            block = []
    if block:
        out.write("\n".join(block) + "\n")


if __name__ == "__main__":
    main()
