"""The window's boxes after a full frame is pasted, as the screen-reader tests expect them."""

FRAME = ("F1A101620345678.50000-2345678.901+4567890.123-3456789.01200000012.345"
         "-0000001.25000000000.0002552551000025-01200000100-999")
# Every box in its tab order from Satellite: the name a screen reader says, the unit it adds
# as a word, and the text after FRAME.
BOXES = [
    ("Satellite", "", "ORVE1"), ("Satellite Mode", "", "A"),
    ("Crosslink Enabled", "", "ON"), ("Thruster Enabled", "", "OFF"),
    ("GPS Week", "", "1620"), ("GPS sec of week", "seconds", "345678.50000"),
    ("x (WGS84)", "metres", "-2345678.901"), ("y (WGS84)", "metres", "+4567890.123"),
    ("z (WGS84)", "metres", "-3456789.012"), ("dr_x (ECEF)", "metres", "00000012.345"),
    ("dr_y (ECEF)", "metres", "-0000001.250"), ("dr_z (ECEF)", "metres", "00000000.000"),
    ("Battery Voltage", "volts", "10.04"), ("5V Bus Voltage", "volts", "4.28"),
    ("12V Bus Voltage", "volts", "3.94"), ("Battery Temp", "degrees Celsius", "25"),
    ("AVR1 Temp", "degrees Celsius", "-12"), ("AVR2 Temp", "degrees Celsius", "0"),
    ("COMM Box Temp", "degrees Celsius", "100"), ("VREG Box Temp", "degrees Celsius", "-999"),
    ("GPS time (UTC)", "", "1/27/2011 12:01:18 AM UTC"),
]
# With tests/support/limits_sample.toml as the default limits file: the descriptions after FRAME
# of the boxes out of limits; the others keep their unit word.
LIMIT_STATES = {
    "GPS Week": "above red high 1600",
    "dr_x (ECEF)": "metres; above yellow high 10",
    "Battery Voltage": "volts; below red low 10.5",
    "12V Bus Voltage": "volts; count below yellow low 150",
    "Battery Temp": "degrees Celsius; above yellow high 20",
    "AVR1 Temp": "degrees Celsius; below yellow low -10",
    "COMM Box Temp": "degrees Celsius; above red high 99",
}
