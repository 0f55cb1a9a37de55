#!/usr/bin/env python3
"""Writes a made-up beacon log of several days, for trying out orvella-decode and
orvella-chart: passes of a few minutes every 90 minutes, a frame every 10 seconds, battery
and bus voltages that charge and discharge, temperatures that follow the orbit and the days,
and now and then frames without housekeeping values.

    scripts/sample-log.py [DAYS] [START_WEEK] [SATELLITE] > station.log

SATELLITE (1 to 9, default 1) gives the frames of ORVE1 to ORVE9, each on an orbit of its own.
"""
import math
import random
import sys

def frame(sat, week, seconds, hk):
    line = "F" + sat + "A" + "1" + "0" + f"{week:04d}" + f"{seconds:012.5f}"
    line += "-2345678.901+4567890.123-3456789.012" + "00000012.345-0000001.25000000000.000"
    if hk is None:
        line += "B" * 29
    else:
        battery, bus5, bus12, temps = hk
        line += f"{battery:03d}{bus5:03d}{bus12:03d}" + "".join(f"{t:04d}" for t in temps)
    assert len(line) == 122, len(line)
    return line

def main():
    days = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    week = int(sys.argv[2]) if len(sys.argv) > 2 else 2400
    sat = sys.argv[3] if len(sys.argv) > 3 else "1"
    rng = random.Random(7 if sat == "1" else 7 + int(sat))
    shift = 0 if sat == "1" else 1800 * (int(sat) - 1)  # the passes of each satellite apart
    out = sys.stdout
    orbit = 5400  # seconds
    for start in range(shift, days * 86400, orbit):
        sun = math.sin(2 * math.pi * start / 86400)
        for t in range(start, start + 480, 10):
            phase = 2 * math.pi * (t % orbit) / orbit
            seconds = t % 604800 + 0.5
            w = week + t // 604800
            if rng.random() < 0.04:
                out.write(frame(sat, w, seconds, None) + "\n")
                continue
            battery = round(300 + 12 * math.sin(phase) + 6 * sun + rng.uniform(-1, 1))
            bus5 = round(298 + rng.uniform(-1.5, 1.5))
            bus12 = round(305 + 3 * math.sin(phase) + rng.uniform(-1, 1))
            temps = [
                round(18 + 6 * math.sin(phase) + 4 * sun),
                round(31 + 4 * math.sin(phase + 0.5) + 3 * sun),
                round(29 + 4 * math.sin(phase + 0.9) + 3 * sun),
                round(12 + 9 * math.sin(phase - 0.4) + 5 * sun),
                round(40 + 3 * math.sin(phase + 1.3) + 2 * sun + rng.uniform(-1, 1)),
            ]
            out.write(frame(sat, w, seconds, (battery, bus5, bus12, temps)) + "\n")

main()
