"""What a screen reader finds of the running window through the AT-SPI bus.

Prints "ok: ..." or "FAIL: ..." per check; exits 1 when a check failed.
"""
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sys.dont_write_bytecode = True  # the shared table is imported without a cache beside it
from window_boxes import BOXES, FRAME, LIMIT_STATES  # noqa: E402

CAPTION = "Tamrik - Orvella Beacon Message Converter  V. 1.1"
# With tests/support/limits_sample.toml as the default limits file, the states it gives FRAME.
LIMITS = os.environ.get("ORVELLA_EXPECT_LIMITS") == "1"
failures = 0


def check(what, expected, actual):
    global failures
    if expected == actual:
        print(f"ok: {what}")
    else:
        print(f"FAIL: {what}: expected {expected!r}, got {actual!r}")
        failures += 1


def has(accessible, state):
    return accessible.get_state_set().contains(state)


def find_window(seconds):
    desktop = Atspi.get_desktop(0)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            for j in range(app.get_child_count() if app else 0):
                window = app.get_child_at_index(j)
                if window and window.get_name() == CAPTION:
                    return window
        time.sleep(0.1)
    return None


def text_of(accessible):
    return Atspi.Text.get_text(accessible, 0, -1)


window = find_window(15)
if window is None:
    print("FAIL: no window named by the caption on the AT-SPI bus")
    sys.exit(1)
check("the window's role", "frame", window.get_role_name())
children = [window.get_child_at_index(i) for i in range(window.get_child_count())]
boxes = {child.get_name(): child for child in children if child.get_role_name() == "text"}
check("no anonymous filler in the window", [], [c.get_name() for c in children if c.get_role_name() == "filler"])
check("no label without a caption", 0, sum(1 for c in children if c.get_role_name() == "label" and not c.get_name()))
check("the text boxes by name", sorted([name for name, _, _ in BOXES] + ["Beacon line"]), sorted(boxes))

for name, unit, _ in BOXES:
    box = boxes.get(name)
    if box is None:
        continue
    check(f"{name}: unit as description", unit, box.get_description())
    check(f"{name}: read-only, not editable", (True, False),
          (has(box, Atspi.StateType.READ_ONLY), has(box, Atspi.StateType.EDITABLE)))
line = boxes.get("Beacon line")
if line is not None:
    check("Beacon line: editable", (False, True),
          (has(line, Atspi.StateType.READ_ONLY), has(line, Atspi.StateType.EDITABLE)))
    # What a screen reader user's keyboard would do, through the bus: the window decodes it.
    Atspi.EditableText.set_text_contents(line, FRAME)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and text_of(boxes["GPS time (UTC)"]) == "":
        time.sleep(0.05)
    for name, _, value in BOXES:
        if name in boxes:
            check(f"{name}: reads the decoded text", value, text_of(boxes[name]))
    if LIMITS:
        for name, unit, _ in BOXES:
            if name in boxes:
                check(f"{name}: its state after its unit", LIMIT_STATES.get(name, unit), boxes[name].get_description())

print(f"{failures} failed")
sys.exit(1 if failures else 0)
