#!/usr/bin/python3
"""Writes made-up but physical station logs of the Orvella beacon, for trying out and testing
orvella-decode, orvella-chart and the archive.

    scripts/sample-log.py > station.log                      # three days, Kiruna, ORVE1 to ORVE5
    scripts/sample-log.py --days=30 --out=logs --passes=logs/passes.jsonl

The satellites fly on sun-synchronous low-Earth orbits given as two-line elements (made up,
epoch 2026-01-01), propagated by SGP4 (Debian's python3-sgp4). A beacon leaves each satellite
every 10 s of GPS time; a station hears it while the satellite stands at least
--min-elevation above its horizon, and writes one line for it:

    RECEIVED FRAME      2026-01-05T06:12:43.021688Z F1A102400108381.52013+2134567.123...

- RECEIVED: the reception instant at the station, ISO 8601 UTC to the microsecond: the
  beacon's UTC instant plus the light time over the range at that instant (the Earth's turn
  in those milliseconds changes it by some nanoseconds) plus the station clock's own small
  offset (Kiruna +1.250 ms, Svalbard -0.420 ms). Lines are in the order of this time.
- GPS week and seconds of week: the beacon's GPS time (UTC + 18 s, the offset since
  2017-01-01, so a --start before 2017 is refused). A beacon goes out 10 s after the one before
  on a phase of its satellite's own (ORVE1 at .5 s, ORVE2 1.75 s later, ...) and 0 to 20 ms
  late, as flight software is, to 10 microseconds.
- x, y, z: the satellite's position at that instant in metres, ECEF (WGS84), as a GNSS receiver
  on board reports it: SGP4's TEME position turned by the Earth's rotation (GMST of 1982, UT1
  taken as UTC); polar motion (some metres) is neglected.
- dr_x, dr_y, dr_z: the distance the satellite moves in ECEF until the next beacon, in metres:
  the ECEF velocity times the 10 s spacing.
- Mode "A", or "S" (safe) once the battery has dropped below 10.8 V, until it is charged over
  60 % again; crosslink on for the pair ORVE1 and ORVE2, which share an orbit; thruster off.
- Housekeeping: a battery (three Li-ion cells, 9.0 to 12.45 V) charged by the solar array in
  sunlight and discharged by the load in the Earth's shadow (a cylinder behind the Earth away
  from the Sun), 5 V and 12 V buses with a little noise, and temperatures that warm in
  sunlight and cool in shadow with their own lags. Each satellite has its own battery, array,
  load and warmth. Now and then a frame carries the placeholder (29 "B") instead.
- One rare excursion: ORVE3 (or the last satellite when there are fewer) gets a heater stuck
  on, timed so that its battery is low (below 10.5 V) in the middle of its first pass over
  Kiruna with at least 20 degrees elevation after the first day (after a quarter of the log
  when it is shorter; the highest pass when none has 20 degrees), where the station commands
  the heater off; a few frames show it, and the mode "S".
- Reception: a frame is now and then lost, more often low over the horizon, but never two in a
  row, so that a pass has no gap longer than 20 s. --bit-errors=RATE is the share of received
  lines with one bit of one of their 122 characters flipped (only flips that leave a printable
  ASCII character): a stray week, a satellite "ORVE9" or "ORVEq", a number that is not one, a
  line that is no longer a frame ("D1A10...").
- Both stations hear many beacons alike (the same frame, each with its own reception time).
- The same --seed gives the same logs byte for byte; a satellite's or a station's lines do not
  depend on which others are chosen.

Stations: kiruna (Kiruna, 67.857 N 20.964 E, 390 m) and svalbard (Svalbard, 78.229 N
15.408 E, 460 m), heights above the WGS84 ellipsoid.

--passes=FILE writes each pass heard, one JSON object a line, in the order of their AOS:
{"satellite": "ORVE1", "station": "Kiruna", "aos": "...Z", "los": "...Z", "frames": 61,
"max_elevation": 41.237, "bit_errors": 0}: aos and los are the UTC instants of the pass's first
and last frame heard (the beacon's time, not the reception time), frames the lines written for
it (with those that got a bit error, counted in bit_errors), max_elevation the highest
elevation in degrees at a frame heard. A pass cut by the start or end of the log counts as far
as it is in the log. --elements=FILE writes the two-line elements used.
"""
import argparse
import array
import bisect
import datetime
import json
import math
import os
import sys

try:
    import numpy as np
    from sgp4.api import Satrec, WGS72
except ImportError as error:
    sys.exit(f"sample-log.py: {error}: it needs Debian's python3-sgp4 and python3-numpy "
             "(apt-get install python3-sgp4 python3-numpy)")

SPACING = 10  # seconds of GPS time between two beacons of a satellite
GPS_MINUS_UTC = 18  # seconds, since 2017-01-01
GPS_EPOCH_UNIX = 315964800  # 1980-01-06T00:00:00Z
TICK = 100_000  # the time fields' unit: 10 microseconds (five decimals of the seconds)
WEEK_TICKS = 604800 * TICK
C = 299_792_458.0  # m/s
EARTH_RATE = 7.292115146706979e-5  # rad/s, with the GMST of 1982
WGS84_A = 6378137.0
WGS84_F = 1 / 298.257223563
WGS84_E2 = WGS84_F * (2 - WGS84_F)
MU = 398600.4418  # km^3/s^2
J2 = 1.08262668e-3
EARTH_RADIUS_KM = 6378.137
ELEMENTS_EPOCH = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
SPIN_UP = 3 * 3600  # seconds simulated before the start, so that the battery has settled

# Stations: name, latitude and longitude in degrees, height above the ellipsoid in metres,
# the offset of the station clock that stamps the lines, in seconds.
STATIONS = {
    "kiruna": ("Kiruna", 67.857, 20.964, 390.0, +0.001250),
    "svalbard": ("Svalbard", 78.229, 15.408, 460.0, -0.000420),
}

# The orbits: mean height over the equator in km, eccentricity, local time of the ascending
# node in hours, argument of perigee and mean anomaly at the epoch in degrees, B* (1/earth radii).
# ORVE1 and ORVE2 share a plane, ORVE2 about 19 minutes behind; ORVE4 flies over the
# terminator (dusk to dawn), in sunlight all orbit long but for the months around the June
# solstice; the others spend about 36 % of each orbit in the Earth's shadow.
ORBITS = [
    (535, 0.0011, 22.5, 90.0, 0.0, 1.2e-4),
    (535, 0.0011, 22.5, 90.0, 287.0, 1.3e-4),
    (555, 0.0008, 13.5, 85.0, 200.0, 0.9e-4),
    (515, 0.0014, 18.0, 95.0, 300.0, 1.6e-4),
    (565, 0.0006, 9.75, 80.0, 140.0, 0.8e-4),
    (525, 0.0010, 2.0, 90.0, 60.0, 1.4e-4),
    (545, 0.0012, 16.0, 88.0, 20.0, 1.1e-4),
    (560, 0.0007, 20.5, 92.0, 250.0, 0.9e-4),
    (520, 0.0013, 11.0, 90.0, 330.0, 1.5e-4),
]

# Each satellite's character: battery capacity (Wh), solar array power in sunlight (W), load
# (W), a warmth offset (degrees C), the share of frames without housekeeping, 5 V bus (V).
CHARACTERS = [
    (40.0, 32.0, 14.0, 0.0, 0.020, 5.02),
    (40.0, 31.0, 14.5, 1.5, 0.030, 4.99),
    (36.0, 30.0, 15.0, -1.0, 0.020, 5.04),
    (44.0, 34.0, 13.0, 3.0, 0.040, 5.00),
    (40.0, 33.0, 16.0, -2.5, 0.015, 5.03),
    (38.0, 31.0, 14.0, 1.0, 0.025, 5.01),
    (42.0, 33.0, 15.5, -1.5, 0.020, 4.98),
    (40.0, 32.0, 14.5, 2.0, 0.030, 5.02),
    (38.0, 30.0, 13.5, 0.5, 0.020, 5.00),
]

# Temperatures: base (degrees C in shadow with no load), gain in sunlight, gain per watt of
# load, time constant (s). Battery, AVR1, AVR2, COMM box, VREG box.
THERMAL = [
    (9.0, 9.0, 0.05, 2700.0),
    (20.0, 14.0, 0.30, 1200.0),
    (18.0, 15.0, 0.30, 1500.0),
    (-4.0, 24.0, 0.10, 900.0),
    (30.0, 8.0, 0.60, 600.0),
]
HEATER_TO_BATTERY = 0.45  # degrees C per watt of the stuck heater, at the battery

# Open-circuit voltage of one Li-ion cell over the state of charge.
CELL_SOC = [0.0, 0.05, 0.10, 0.20, 0.40, 0.60, 0.80, 1.00]
CELL_OCV = [3.00, 3.30, 3.45, 3.55, 3.68, 3.80, 3.95, 4.15]
CELLS = 3
BATTERY_RESISTANCE = 0.12  # ohm
CHARGE_EFFICIENCY = 0.95
BATTERY_VOLTS = 175540 / 4456448  # a count of the battery and 12 V bus fields
BUS5_VOLTS = 110040 / 6553600
SAFE_BELOW = 10.8  # V: the satellite enters safe mode
SAFE_UNTIL = 0.60  # state of charge at which it leaves it
HEATER_WATTS = 30.0
EXCURSION_SOC = 0.12  # the state of charge the stuck heater drives the battery to


def fail(message):
    print(f"sample-log.py: {message}", file=sys.stderr)
    sys.exit(2)


# ---------------------------------------------------------------- orbits

def sun_direction(days):
    """Unit vectors to the Sun (equator and equinox of date, good to 0.01 degrees) at the
    given days since 2000-01-01 12:00; the Astronomical Almanac's low-precision formula."""
    mean_longitude = np.radians(280.460 + 0.9856474 * days)
    anomaly = np.radians(357.528 + 0.9856003 * days)
    longitude = mean_longitude + np.radians(1.915 * np.sin(anomaly) + 0.020 * np.sin(2 * anomaly))
    obliquity = np.radians(23.439 - 0.0000004 * days)
    return np.stack([np.cos(longitude), np.cos(obliquity) * np.sin(longitude),
                     np.sin(obliquity) * np.sin(longitude)], axis=-1)


def gmst(days):
    """Greenwich mean sidereal time (1982) in radians at the given UT1 days since J2000."""
    centuries = days / 36525.0
    seconds = (67310.54841 + (876600.0 * 3600 + 8640184.812866) * centuries
               + 0.093104 * centuries**2 - 6.2e-6 * centuries**3)
    return np.radians(np.mod(seconds, 86400.0) / 240.0)


def tle_exponent(value):
    """A TLE's signed decimal with assumed leading point and exponent: " 12000-3"."""
    if value == 0:
        return " 00000+0"
    exponent = math.floor(math.log10(abs(value))) + 1
    mantissa = round(abs(value) / 10**exponent * 100000)
    if mantissa == 100000:
        mantissa, exponent = 10000, exponent + 1
    return f"{'-' if value < 0 else ' '}{mantissa:05d}{'-' if exponent < 0 else '+'}{abs(exponent)}"


def tle_checksum(line):
    return sum(int(c) if c.isdigit() else 1 if c == "-" else 0 for c in line) % 10


def elements(number):
    """The two-line elements of ORVE<number> at ELEMENTS_EPOCH: sun-synchronous, its
    inclination from the J2 regression of the node, its node from its local time."""
    height, eccentricity, node_hours, perigee, anomaly, bstar = ORBITS[number - 1]
    a = EARTH_RADIUS_KM + height
    motion = math.sqrt(MU / a**3)  # rad/s
    sun_rate = 2 * math.pi / (365.2422 * 86400)  # the node must follow the mean Sun
    p = a * (1 - eccentricity**2)
    inclination = math.degrees(math.acos(-sun_rate / (1.5 * motion * J2 * (EARTH_RADIUS_KM / p)**2)))
    epoch_days = (ELEMENTS_EPOCH - datetime.datetime(2000, 1, 1, 12, tzinfo=datetime.timezone.utc)).total_seconds() / 86400
    sun = sun_direction(np.array(epoch_days))
    node = (math.degrees(math.atan2(sun[1], sun[0])) + (node_hours - 12) * 15) % 360
    revolutions = motion * 86400 / (2 * math.pi)
    catalogue = 99000 + number
    year_day = ELEMENTS_EPOCH.timetuple().tm_yday
    line1 = (f"1 {catalogue:05d}U 25142{'ABCDEFGHJ'[number - 1]:<3} {ELEMENTS_EPOCH.year % 100:02d}"
             f"{year_day:03d}.00000000  .00001000  00000-0 {tle_exponent(bstar)} 0  999")
    line2 = (f"2 {catalogue:05d} {inclination:8.4f} {node:8.4f} {round(eccentricity * 1e7):07d} "
             f"{perigee:8.4f} {anomaly:8.4f} {revolutions:11.8f}{1000 + 97 * number:5d}")
    line1 += str(tle_checksum(line1))
    line2 += str(tle_checksum(line2))
    assert len(line1) == 69 and len(line2) == 69, (line1, line2)
    return line1, line2


def geodetic_to_ecef(latitude, longitude, height):
    phi, lam = math.radians(latitude), math.radians(longitude)
    n = WGS84_A / math.sqrt(1 - WGS84_E2 * math.sin(phi)**2)
    return np.array([(n + height) * math.cos(phi) * math.cos(lam),
                     (n + height) * math.cos(phi) * math.sin(lam),
                     (n * (1 - WGS84_E2) + height) * math.sin(phi)])


def propagate(number, gps_ticks):
    """ECEF positions (m), ECEF velocities (m/s) and sunlight (bool) at the beacon instants."""
    satellite = Satrec.twoline2rv(*elements(number), WGS72)
    utc_ticks = gps_ticks + (GPS_EPOCH_UNIX - GPS_MINUS_UTC) * TICK
    day_ticks = 86400 * TICK
    days = utc_ticks // day_ticks
    julian = (2440587.5 + days).tolist()
    fraction = ((utc_ticks - days * day_ticks) / day_ticks).tolist()
    # Flat arrays of doubles: a month of tuples would take hundreds of megabytes.
    positions, velocities = array.array("d"), array.array("d")
    step = satellite.sgp4
    for jd, fr in zip(julian, fraction):
        error, r, v = step(jd, fr)
        if error:
            fail(f"SGP4 failed for ORVE{number} (error {error})")
        positions.extend(r)
        velocities.extend(v)
    teme = np.frombuffer(positions).reshape(-1, 3) * 1000.0
    teme_velocity = np.frombuffer(velocities).reshape(-1, 3) * 1000.0
    j2000_days = (days - 10957).astype(float) - 0.5 + (utc_ticks - days * day_ticks) / day_ticks
    theta = gmst(j2000_days)
    cos_t, sin_t = np.cos(theta), np.sin(theta)
    ecef = np.stack([cos_t * teme[:, 0] + sin_t * teme[:, 1],
                     -sin_t * teme[:, 0] + cos_t * teme[:, 1], teme[:, 2]], axis=-1)
    velocity = np.stack([cos_t * teme_velocity[:, 0] + sin_t * teme_velocity[:, 1] + EARTH_RATE * ecef[:, 1],
                         -sin_t * teme_velocity[:, 0] + cos_t * teme_velocity[:, 1] - EARTH_RATE * ecef[:, 0],
                         teme_velocity[:, 2]], axis=-1)
    sun = sun_direction(j2000_days)
    along = np.einsum("ij,ij->i", teme, sun)
    across = np.linalg.norm(teme - along[:, None] * sun, axis=1)
    sunlit = (along > 0) | (across > WGS84_A)
    return ecef, velocity, sunlit


def elevation_and_range(ecef, station):
    _, latitude, longitude, height, _ = station
    site = geodetic_to_ecef(latitude, longitude, height)
    phi, lam = math.radians(latitude), math.radians(longitude)
    up = np.array([math.cos(phi) * math.cos(lam), math.cos(phi) * math.sin(lam), math.sin(phi)])
    line_of_sight = ecef - site
    distance = np.linalg.norm(line_of_sight, axis=1)
    return np.degrees(np.arcsin(line_of_sight @ up / distance)), distance


def runs(mask):
    """(first, end) index pairs of the runs of True in mask."""
    edges = np.diff(np.concatenate([[0], mask.astype(np.int8), [0]]))
    return list(zip(np.flatnonzero(edges == 1).tolist(), np.flatnonzero(edges == -1).tolist()))


# ---------------------------------------------------------------- housekeeping

def cell_voltage(soc):
    """The open-circuit voltage of one cell, linear between the table's points."""
    k = bisect.bisect_right(CELL_SOC, soc, 1, len(CELL_SOC) - 1)
    share = (soc - CELL_SOC[k - 1]) / (CELL_SOC[k] - CELL_SOC[k - 1])
    return CELL_OCV[k - 1] + share * (CELL_OCV[k] - CELL_OCV[k - 1])


class Housekeeping:
    """The satellite's battery, buses and temperatures over its beacon instants."""

    def __init__(self, number, seconds, sunlit, rng):
        self.character = CHARACTERS[number - 1]
        self.seconds = seconds
        self.sunlit = sunlit.tolist()
        count = len(seconds)
        self.soc = array.array("d", bytes(8 * count))
        self.battery = array.array("d", bytes(8 * count))
        self.temperatures = [array.array("d", bytes(8 * count)) for _ in THERMAL]
        self.safe = bytearray(count)
        self.noise = rng.normal(size=(count, 8))
        offset = self.character[3]
        warm_start = [base + offset + 0.6 * sun for base, sun, _, _ in THERMAL]
        self.start_state = (0.9, tuple(warm_start), False)

    def run(self, first, end, state, heater=(0, 0)):
        """Steps from index first to end from state, with the heater on over the index range
        heater, and keeps each step's values. Returns the state after end - 1."""
        capacity, solar, load, offset, _, _ = self.character
        soc, temperatures, safe = state
        temperatures = list(temperatures)
        seconds, sunlit = self.seconds, self.sunlit
        heater_first, heater_end = heater
        # The thermal lags at the usual spacing; the beacons' jitter changes them by 0.2 %.
        keep = [math.exp(-SPACING / tau) for _, _, _, tau in THERMAL]
        previous = seconds[first - 1] if first > 0 else seconds[0] - SPACING
        for i in range(first, end):
            dt = seconds[i] - previous
            previous = seconds[i]
            heating = HEATER_WATTS if heater_first <= i < heater_end else 0.0
            drawn = load + heating
            net = (solar if sunlit[i] else 0.0) - drawn
            if net > 0:  # charging, tapered over 90 %
                net *= CHARGE_EFFICIENCY * min(1.0, (1.0 - soc) / 0.1)
            soc = min(1.0, max(0.0, soc + net * dt / 3600 / capacity))
            open_circuit = CELLS * cell_voltage(soc)
            battery = open_circuit + BATTERY_RESISTANCE * net / open_circuit
            if battery < SAFE_BELOW:
                safe = True
            elif safe and soc >= SAFE_UNTIL:
                safe = False
            for k, (base, sun, per_watt, _) in enumerate(THERMAL):
                target = base + offset + (sun if sunlit[i] else 0.0) + per_watt * drawn
                if k == 0:
                    target += HEATER_TO_BATTERY * heating
                temperatures[k] = target + (temperatures[k] - target) * keep[k]
            self.soc[i], self.battery[i], self.safe[i] = soc, battery, safe
            for k, t in enumerate(temperatures):
                self.temperatures[k][i] = t
        return soc, tuple(temperatures), safe

    def simulate(self, excursion=None):
        """excursion: the index at which the stuck heater is switched off, or None."""
        end = len(self.seconds)
        self.run(0, end, self.start_state)
        if excursion is None:
            return
        # The heater goes on as late as still gets the battery down to EXCURSION_SOC, trying a
        # minute earlier each time; each try starts from the undisturbed state before it.
        minute = 60 // SPACING
        on = excursion
        while on > 0:
            on = max(0, on - minute)
            self.run(on, excursion, self.state(on - 1) if on > 0 else self.start_state, (on, excursion))
            if self.soc[excursion - 1] <= EXCURSION_SOC or excursion - on > 4 * 3600 // SPACING:
                break
        self.run(on, end, self.state(on - 1) if on > 0 else self.start_state, (on, excursion))

    def state(self, i):
        return self.soc[i], tuple(t[i] for t in self.temperatures), bool(self.safe[i])

    def fields(self, i):
        """The housekeeping block's 29 characters at index i."""
        noise = self.noise[i].tolist()
        battery = round(self.battery[i] / BATTERY_VOLTS + 0.4 * noise[0])
        bus5 = round(self.character[5] / BUS5_VOLTS + 0.6 * noise[1])
        bus12 = round(12.02 / BATTERY_VOLTS + 0.5 * noise[2])
        temperatures = [round(t[i] + 0.3 * n) for t, n in zip(self.temperatures, noise[3:])]
        return f"{battery:03d}{bus5:03d}{bus12:03d}" + "".join(f"{t:04d}" for t in temperatures)


# ---------------------------------------------------------------- lines

def gps_fields(ticks):
    week, rest = divmod(ticks, WEEK_TICKS)
    whole, fraction = divmod(rest, TICK)
    return f"{week:04d}{whole:06d}.{fraction:05d}"


def frame(number, mode, ticks, position, velocity, housekeeping):
    crosslink = "1" if number in (1, 2) else "0"
    x, y, z = position
    dx, dy, dz = velocity * SPACING
    line = (f"F{number}{mode}{crosslink}0{gps_fields(ticks)}{x:+012.3f}{y:+012.3f}{z:+012.3f}"
            f"{dx:012.3f}{dy:012.3f}{dz:012.3f}{housekeeping}")
    assert len(line) == 122, line
    return line


def flip_bit(line, position, choice):
    """line with one bit of its character at position flipped, choosing among the flips
    that leave a printable ASCII character."""
    code = ord(line[position])
    flips = [code ^ (1 << bit) for bit in range(7) if 0x20 <= code ^ (1 << bit) <= 0x7E]
    return line[:position] + chr(flips[int(choice * len(flips))]) + line[position + 1:]


def iso(ticks_or_us, unit):
    text = np.datetime_as_string(np.asarray(ticks_or_us).astype(f"datetime64[{unit}]"), unit=unit)
    return np.char.add(text, "Z")


def parse_start(text):
    try:
        start = datetime.datetime.fromisoformat(text)
    except ValueError:
        fail(f"--start={text}: not an ISO 8601 date or time")
    if start.tzinfo is None:
        start = start.replace(tzinfo=datetime.timezone.utc)
    start = start.astimezone(datetime.timezone.utc)
    if start < datetime.datetime(2017, 1, 1, tzinfo=datetime.timezone.utc):
        fail(f"--start={text}: before 2017, when GPS time was not UTC + 18 s")
    return start


def arguments():
    parser = argparse.ArgumentParser(
        prog="sample-log.py", description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--days", type=float, default=3.0, help="the log's length in days (3)")
    parser.add_argument("--start", default="2026-01-05",
                        help="its first instant, ISO 8601, UTC unless a zone is given (2026-01-05)")
    parser.add_argument("--satellites", type=int, default=5, help="ORVE1 to ORVE<N>, N from 1 to 9 (5)")
    parser.add_argument("--stations", default="kiruna,svalbard",
                        help="the stations, of kiruna and svalbard (kiruna,svalbard)")
    parser.add_argument("--out", metavar="DIR",
                        help="write one log per station, DIR/STATION.log; without it the first "
                             "station's log goes to standard output")
    parser.add_argument("--seed", type=int, default=7, help="the random choices' seed (7)")
    parser.add_argument("--bit-errors", type=float, default=0.001, metavar="RATE",
                        help="the share of received lines with one flipped bit (0.001)")
    parser.add_argument("--min-elevation", type=float, default=5.0, metavar="DEGREES",
                        help="the lowest elevation at which a station hears a beacon (5)")
    parser.add_argument("--passes", metavar="FILE", help="write the passes heard, as JSON Lines")
    parser.add_argument("--elements", metavar="FILE", help="write the two-line elements used")
    args = parser.parse_args()
    if not (args.days > 0 and math.isfinite(args.days)):
        fail("--days must be a positive number")
    if not 1 <= args.satellites <= len(ORBITS):
        fail(f"--satellites must be from 1 to {len(ORBITS)}")
    if not 0 <= args.bit_errors <= 1:
        fail("--bit-errors must be from 0 to 1")
    if not -5 <= args.min_elevation < 90:
        fail("--min-elevation must be from -5 to 90 degrees")
    args.stations = [s.strip().lower() for s in args.stations.split(",") if s.strip()]
    for station in args.stations:
        if station not in STATIONS:
            fail(f"--stations: unknown station {station!r} (known: {', '.join(STATIONS)})")
    if not args.stations or len(set(args.stations)) != len(args.stations):
        fail("--stations must name each station once")
    if args.out is None:
        args.stations = args.stations[:1]
    args.start = parse_start(args.start)
    return args


def main():
    args = arguments()
    start_gps = (round(args.start.timestamp()) - GPS_EPOCH_UNIX + GPS_MINUS_UTC) * TICK
    end_gps = start_gps + round(args.days * 86400) * TICK
    kiruna = STATIONS["kiruna"]
    # The excursion's pass: the first with 20 degrees over Kiruna after a quarter of the log
    # (a day at most), else the highest after it.
    excursion_after = start_gps + min(86400, round(args.days * 21600)) * TICK
    excursion_satellite = min(3, args.satellites)

    lines = {station: [] for station in args.stations}  # (received us, satellite, text)
    passes = []
    for number in range(1, args.satellites + 1):
        seeds = lambda purpose, station=0: np.random.default_rng([args.seed, number, station, purpose])
        phase = (50_000 + (number - 1) * 175_000) % (SPACING * TICK)
        first = -(-(start_gps - SPIN_UP * TICK - phase) // (SPACING * TICK))
        last = (end_gps - phase - 1) // (SPACING * TICK)
        grid = np.arange(first, last + 1, dtype=np.int64) * SPACING * TICK + phase
        jitter = seeds(1).integers(0, 2000, size=len(grid))  # 0 to 20 ms in 10 us
        ticks = grid + jitter
        inside = ticks >= start_gps
        ecef, velocity, sunlit = propagate(number, ticks)
        housekeeping = Housekeeping(number, ((ticks - ticks[0]) / TICK).tolist(), sunlit, seeds(2))
        placeholder = seeds(3).random(len(ticks)) < housekeeping.character[4]
        placeholder[1:] |= placeholder[:-1] & (seeds(4).random(len(ticks) - 1) < 0.5)

        excursion = None
        if number == excursion_satellite:
            elevation, _ = elevation_and_range(ecef, kiruna)
            later = [(begin, end) for begin, end in runs(elevation >= args.min_elevation)
                     if ticks[begin] >= excursion_after and ticks[end - 1] < end_gps]
            high = [run for run in later if elevation[run[0]:run[1]].max() >= 20]
            if high or later:
                begin, end = high[0] if high else max(later, key=lambda r: elevation[r[0]:r[1]].max())
                excursion = (begin + end) // 2
        housekeeping.simulate(excursion)

        frames = {}
        for station in args.stations:
            station_index = list(STATIONS).index(station) + 1  # its draws, whoever else listens
            name, _, _, _, clock_offset = STATIONS[station]
            elevation, distance = elevation_and_range(ecef, STATIONS[station])
            visible = (elevation >= args.min_elevation) & inside
            loss_chance = 0.004 + 0.2 * np.clip((9.0 - elevation) / 4.0, 0.0, 1.0)
            loss_draw = seeds(5, station_index).random(len(ticks))
            error_draw = seeds(6, station_index).random((len(ticks), 3))
            received_us = (ticks * 10 + (GPS_EPOCH_UNIX - GPS_MINUS_UTC) * 1_000_000
                           + np.round((distance / C + clock_offset) * 1e6).astype(np.int64))
            shown = np.flatnonzero(visible)
            stamps = dict(zip(shown.tolist(), iso(received_us[shown], "us").tolist()))
            for begin, end in runs(visible):
                heard, errors, lost = [], 0, False
                for i in range(begin, end):
                    lost = not lost and loss_draw[i] < loss_chance[i]
                    if lost:
                        continue
                    if i not in frames:
                        block = "B" * 29 if placeholder[i] else housekeeping.fields(i)
                        mode = "S" if housekeeping.safe[i] else "A"
                        frames[i] = frame(number, mode, int(ticks[i]), ecef[i], velocity[i], block)
                    text = frames[i]
                    if error_draw[i, 0] < args.bit_errors:
                        text = flip_bit(text, int(error_draw[i, 1] * 122), error_draw[i, 2])
                        errors += 1
                    lines[station].append((int(received_us[i]), number, f"{stamps[i]} {text}\n"))
                    heard.append(i)
                if heard:
                    passes.append({
                        "satellite": f"ORVE{number}", "station": name,
                        "aos": ticks[heard[0]], "los": ticks[heard[-1]], "frames": len(heard),
                        "max_elevation": round(float(elevation[heard].max()), 3), "bit_errors": errors})

    if args.out is not None:
        os.makedirs(args.out, exist_ok=True)
    for station, station_lines in lines.items():
        station_lines.sort()
        text = "".join(line for _, _, line in station_lines)
        if args.out is None:
            sys.stdout.write(text)
        else:
            with open(os.path.join(args.out, f"{station}.log"), "w", encoding="ascii", newline="\n") as out:
                out.write(text)

    if args.passes is not None:
        passes.sort(key=lambda p: (p["aos"], p["satellite"], p["station"]))
        utc = (GPS_EPOCH_UNIX - GPS_MINUS_UTC) * TICK
        with open(args.passes, "w", encoding="ascii", newline="\n") as out:
            for record in passes:
                record["aos"] = str(iso((record["aos"] + utc) * 10, "us"))
                record["los"] = str(iso((record["los"] + utc) * 10, "us"))
                out.write(json.dumps(record) + "\n")
    if args.elements is not None:
        with open(args.elements, "w", encoding="ascii", newline="\n") as out:
            for number in range(1, args.satellites + 1):
                out.write(f"ORVE{number}\n" + "\n".join(elements(number)) + "\n")


if __name__ == "__main__":
    try:
        main()
    except BrokenPipeError:  # | head
        sys.stderr.close()
        sys.exit(0)
