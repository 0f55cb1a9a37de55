#!/usr/bin/env python3
"""The console's pages in a real headless Chromium, over an archive that orvella-decode
--follow --archive fills from a growing log while the pages are open: the Now page's tiles
(texts, limit states by colour and by words, a station's text shown as text, never as markup),
their live update after lines are appended, in two tabs that share one event stream; the
History page's chart, its readout by the keyboard, a zoom by dragging and by the keyboard, and
its view kept in the address over a reload; the Export page's download, byte for byte
orvella-decode's CSV of the same frames; the Map page's last position against GeographicLib's
CartConvert, its passes, the canvas's mark, land and sea, and its view kept over a reload;
the Now page's stale marks by a limits file's stale_after, one of them set when it passes.

    browser_test.py ORVELLA_SERVE ORVELLA_DECODE SAMPLE_LOG_SCRIPT
"""
import calendar
import json
import os
import subprocess
import sys
import tempfile
import time

import console_fixture

# The station's name carries markup, which every page must show as text.
STATION = 'Kiruna <img src=x onerror="document.title=\'owned\'"><script>document.title="owned"</script>'
LIMITS = {"battery_voltage": {"red_low": 11.0, "yellow_low": 11.9, "yellow_high": 12.2, "red_high": 12.4}}
HELD_BACK = 60  # lines appended while the page is open
WORDS = {"in_limits": "", "yellow_low": "▼ below yellow low", "yellow_high": "▲ above yellow high",
         "red_low": "▼▼ below red low", "red_high": "▲▲ above red high"}
GPS_EPOCH = calendar.timegm((1980, 1, 6, 0, 0, 0))
COLOUR = {"in_limits": "", "yellow_low": "yellow", "yellow_high": "yellow", "red_low": "red", "red_high": "red"}


def state_of(value, limit):
    if value < limit["red_low"]:
        return "red_low"
    if value < limit["yellow_low"]:
        return "yellow_low"
    if value > limit["red_high"]:
        return "red_high"
    if value > limit["yellow_high"]:
        return "yellow_high"
    return "in_limits"


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class Feed:
    """orvella-decode --follow --archive on a log the test appends to."""

    def __init__(self, decode, folder, lines):
        self.lines = lines
        self.folder = folder
        self.log = os.path.join(folder, "station.log")
        self.archive = os.path.join(folder, "beacons.db")
        with open(self.log, "w", encoding="utf-8") as f:
            f.writelines(lines[:-HELD_BACK])
        self.written = len(lines) - HELD_BACK
        self.process = subprocess.Popen([decode, "--follow", "--received", f"--station={STATION}",
                                         f"--archive={self.archive}", "station.log"], cwd=folder,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def append(self, count=1):
        with open(self.log, "a", encoding="utf-8") as f:
            f.writelines(self.lines[self.written:self.written + count])
        self.written += count

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def tile_texts(driver):
    """Each tile's texts as the page shows them."""
    return driver.execute_script("""
        const out = {};
        for (const tile of document.querySelectorAll('#tiles .tile')) {
          const rows = {};
          for (const tr of tile.querySelectorAll('tbody tr'))
            rows[tr.querySelector('th').textContent] = {
              value: tr.querySelector('.value').textContent, mark: tr.querySelector('.state').textContent,
              state: tr.dataset.state, colour: getComputedStyle(tr.querySelector('.value')).backgroundColor,
              cls: tr.className};
          out[tile.dataset.satellite] = {
            name: tile.querySelector('h2').textContent, station: tile.querySelector('.station').textContent,
            time: tile.querySelector('.time').textContent, age: tile.querySelector('.age').textContent,
            summary: tile.querySelector('.summary').textContent, live: tile.querySelector('[aria-live]') !== null,
            state: tile.dataset.state, rows};
        }
        return out;""")


def expected_tiles(records):
    last = {}
    for r in records:
        if r.get("utc"):
            if r["satellite"] not in last or r["utc"] >= last[r["satellite"]]["utc"]:
                last[r["satellite"]] = r
    return last


def check_tiles(driver, records):
    shown = tile_texts(driver)
    last = expected_tiles(records)
    assert sorted(shown) == sorted(last), (sorted(shown), sorted(last))
    for satellite, record in last.items():
        tile = shown[satellite]
        assert tile["name"] == satellite
        assert tile["station"] == "heard at " + STATION, tile["station"]
        assert tile["time"] == record["utc"].replace("T", " ").replace("Z", " UTC"), (tile["time"], record["utc"])
        assert tile["age"].endswith(" ago"), tile["age"]
        assert tile["live"]
        voltage = record.get("battery_voltage")
        row = tile["rows"]["Battery Voltage"]
        if voltage is None:
            assert row["value"] == "– V", row
            continue
        assert row["value"] == f"{voltage:.2f} V", (satellite, row["value"], voltage)
        state = state_of(voltage, LIMITS["battery_voltage"])
        assert row["state"] == state and row["mark"] == WORDS[state], (satellite, row, state)
        assert (COLOUR[state] and f"state-{COLOUR[state]}" in row["cls"]) or (not COLOUR[state] and not row["cls"])
        assert tile["state"] == COLOUR[state], (satellite, tile["state"], state)
        assert (WORDS[state] and "out of limits" in tile["summary"]) or "all in limits" in tile["summary"], tile
        temp = tile["rows"]["Battery Temp"]
        assert temp["value"] == f"{record['battery_temp']} °C" and temp["mark"] == "", temp
    return shown


def limit_colours(driver):
    """The state rows' colours as the page paints them: rgb(...) of the windows' yellow and red."""
    return driver.execute_script("""
        const s = getComputedStyle(document.documentElement);
        return {yellow: s.getPropertyValue('--yellow-background').trim(), red: s.getPropertyValue('--red-background').trim()};""")


def check_now(driver, server, feed, decode):
    driver.get(server.base + "/now")
    wait_for(lambda: driver.execute_script("return document.body.dataset.ready === 'true'"), 20, "the Now page")
    wait_for(lambda: driver.find_element("id", "connection").text == "Live", 10, "the event stream")
    records = decoded(decode, feed, feed.written)
    shown = check_tiles(driver, records)
    colours = limit_colours(driver)
    states = {row["state"]: row["colour"] for tile in shown.values() for row in tile["rows"].values()}
    for state, colour in COLOUR.items():
        if colour and state in states:
            assert states[state] == colours[colour], (state, states[state], colours)
    assert driver.title == "Now · Orvella console", driver.title
    assert not driver.execute_script("return document.querySelector('#tiles img, #tiles script')"), "markup ran"

    # A second tab of the same browser: both update from the one stream.
    first = driver.current_window_handle
    driver.switch_to.new_window("tab")
    driver.get(server.base + "/now")
    wait_for(lambda: driver.execute_script("return document.body.dataset.ready === 'true'"), 20, "the second tab")
    second = driver.current_window_handle

    delays = []
    while feed.written < len(feed.lines):
        before = {h: counted(driver, h) for h in (first, second)}
        feed.append()
        appended = time.monotonic()
        record = decoded(decode, feed, feed.written)[-1]
        if record.get("outcome") == "not-a-frame" or not record.get("utc"):
            continue
        for handle in (first, second):
            driver.switch_to.window(handle)
            wait_for(lambda: counted(driver, handle) > before[handle] and
                     tile_texts(driver).get(record["satellite"], {}).get("time") ==
                     record["utc"].replace("T", " ").replace("Z", " UTC"), 10,
                     f"{record['satellite']}'s tile to show {record['utc']}")
        delays.append(time.monotonic() - appended)
        if len(delays) >= 8:
            break
    for handle in (first, second):
        driver.switch_to.window(handle)
        check_tiles(driver, decoded(decode, feed, feed.written))
    driver.switch_to.window(second)
    driver.close()
    driver.switch_to.window(first)
    delays.sort()
    print(f"Now: {len(delays)} appended lines shown in both tabs after {delays[0]:.2f} to {delays[-1]:.2f} s")


def check_stale(driver, serve, archive, folder):
    """Another console over the archive, whose limits make every satellite stale but one, which
    becomes stale a few seconds after the page shows it: the page asks again and marks it."""
    with console_fixture.Server(serve, archive) as plain:
        entries = plain.json("/api/now")["satellites"]
    late = entries[0]
    whole, fraction = late["received"].rstrip("Z").split(".")
    heard = calendar.timegm(time.strptime(whole, "%Y-%m-%dT%H:%M:%S")) + float("0." + fraction)
    after = int(time.time() - heard) + 8
    limits = os.path.join(folder, "stale.toml")
    with open(limits, "w", encoding="utf-8") as f:
        f.write(f'stale_after = "1h"\n[satellite.{late["satellite"]}]\nstale_after = "{after}s"\n')
    marks = """const out = {};
        for (const tile of document.querySelectorAll('#tiles .tile'))
          out[tile.dataset.satellite] = [tile.dataset.stale, tile.querySelector('.stale').textContent];
        return out;"""
    with console_fixture.Server(serve, archive, f"--limits={limits}") as server:
        driver.get(server.base + "/now")
        wait_for(lambda: page_ready(driver), 20, "the Now page with stale_after")
        shown = driver.execute_script(marks)
        assert time.time() < heard + after, "the page took too long to show the tiles before the satellite is stale"
        assert shown == {e["satellite"]: (["", ""] if e is late else ["true", " · stale"]) for e in entries}, shown
        wait_for(lambda: driver.execute_script(marks)[late["satellite"]] == ["true", " · stale"], 20,
                 f"{late['satellite']}'s tile to be marked stale")
        assert time.time() >= heard + after, "marked stale before its stale_after passed"
    print(f"Stale: {late['satellite']} marked {time.time() - heard - after:.1f} s after its stale_after passed")


def page_ready(driver):
    return driver.execute_script("return document.body.dataset.ready === 'true'")


def check_history(driver, server, feed, decode):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    from urllib.parse import parse_qs, urlparse

    records = [r for r in decoded(decode, feed, feed.written)
               if r["satellite"] == "ORVE1" and r.get("battery_voltage") is not None]
    times = [utc_seconds(r) for r in records]
    start = int(times[len(times) // 2]) // 3600 * 3600
    driver.get(f"{server.base}/history?satellite=ORVE1&key=battery_voltage&from={iso(start)}&to={iso(start + 7200)}")
    wait_for(lambda: page_ready(driver), 20, "the History page")
    plot = driver.find_element("css selector", ".chart .plot")
    assert int(plot.get_attribute("data-columns")) > 0, "the chart drew no column"
    assert driver.find_element("css selector", ".chart h2").text == "Battery Voltage (V)"

    # The readout of the first column, by the keyboard: its time, satellite, least and greatest.
    plot.send_keys(Keys.ARROW_RIGHT)
    readout = wait_for(lambda: driver.find_element("css selector", ".chart .readout").text, 5, "the readout")
    step = float(plot.get_attribute("data-step"))
    first = min(t for t in times if t >= start)
    column = start + (first - start) // step * step
    values = [r["battery_voltage"] for r, t in zip(records, times) if column <= t < column + step]
    low, high = min(values), max(values)
    shown = f"{low:.2f} V" if f"{low:.2f}" == f"{high:.2f}" and low == high else f"{low:.2f} to {high:.2f} V"
    expected = f"{utc_text(column)} · ORVE1 Battery Voltage {shown}"
    assert readout == expected, (readout, expected)

    # A drag across the chart zooms into what it covered, and the address keeps the view.
    canvas = driver.find_element("css selector", ".chart .plot .u-over")
    width = canvas.size["width"]
    x = round((first - start) / 7200 * width - width / 2)  # from the middle, where the first frame is
    x = max(-width // 2 + width // 8 + 2, min(width // 2 - width // 8 - 2, x))
    ActionChains(driver).move_to_element_with_offset(canvas, x - width // 8, 0).click_and_hold() \
        .move_by_offset(width // 4, 0).release().perform()
    wait_for(lambda: "from=" + iso(start).replace(":", "%3A") not in driver.current_url and page_ready(driver),
             10, "the zoomed chart")
    view = parse_qs(urlparse(driver.current_url).query)
    zoomed = (at(view["from"][0]), at(view["to"][0]))
    assert start < zoomed[0] < zoomed[1] < start + 7200 and zoomed[0] <= first <= zoomed[1] + 60, (zoomed, first)
    assert 1600 < zoomed[1] - zoomed[0] < 2000, zoomed  # a quarter of the chart's width
    driver.refresh()
    wait_for(lambda: page_ready(driver), 20, "the History page after a reload")
    assert driver.find_element("id", "from").get_attribute("value") == view["from"][0]
    assert driver.find_element("id", "to").get_attribute("value") == view["to"][0]
    assert int(driver.find_element("css selector", ".chart .plot").get_attribute("data-columns")) > 0
    # The keyboard zooms too: + halves the span.
    driver.find_element("css selector", ".chart .plot").send_keys("+")
    wait_for(lambda: parse_qs(urlparse(driver.current_url).query)["from"] != view["from"] and page_ready(driver),
             10, "the chart zoomed by the keyboard")
    again = parse_qs(urlparse(driver.current_url).query)
    span = at(again["to"][0]) - at(again["from"][0])
    assert abs(span - (zoomed[1] - zoomed[0]) / 2) <= 2, (span, zoomed)
    print(f"History: readout {readout!r}; zoomed to {view['from'][0]} .. {view['to'][0]}")


def check_export(driver, server, feed, decode, folder):
    lines = subprocess.run([decode, "--received", f"--station={STATION}", "--format=csv", "station.log"], cwd=folder,
                           capture_output=True, check=True).stdout.decode().splitlines(True)
    rows = decoded(decode, feed, len(lines) - 1)
    times = [utc_seconds(r) for r in rows]
    middle = times[len(times) // 2]
    start, end = int(middle) - 3 * 3600, int(middle) + 3 * 3600
    chosen = [i for i, r in enumerate(rows) if r["satellite"] in ("ORVE2", "ORVE4") and start <= times[i] <= end + 0.999999]
    assert chosen, "no frames in the export's range: the fixture shows nothing"
    expected = (lines[0] + "".join(lines[1 + i] for i in chosen)).encode()

    driver.get(f"{server.base}/export?format=csv&satellite=ORVE2,ORVE4&from={iso(start)}&to={iso(end)}")
    wait_for(lambda: page_ready(driver), 20, "the Export page")
    ticked = [b.get_attribute("value") for b in driver.find_elements("css selector", "#satellites input:checked")]
    assert ticked == ["ORVE2", "ORVE4"], ticked
    assert [b.get_attribute("value") for b in driver.find_elements("css selector", "#stations input")] == [STATION]
    # Ticking the station keeps the same frames; the address shown is the download's.
    driver.find_element("css selector", "#stations input").click()
    address = driver.find_element("id", "address").text
    assert address.startswith(server.base + "/api/export?format=csv&satellite=ORVE2%2CORVE4&station="), address
    driver.find_element("id", "download").click()
    target = os.path.join(folder, "downloads", "orvella-frames.csv")
    wait_for(lambda: os.path.exists(target) and not os.path.exists(target + ".crdownload"), 20, "the download")
    with open(target, "rb") as f:
        got = f.read()
    assert got == expected, (len(got), len(expected), got[:300], expected[:300])
    print(f"Export: {len(chosen)} frames downloaded as CSV, the same {len(got)} bytes as orvella-decode's")


def check_map(driver, server, feed, decode):
    records = [r for r in decoded(decode, feed, feed.written) if r["satellite"] == "ORVE1" and r.get("x") is not None]
    last = max(records, key=utc_seconds)
    day = int(utc_seconds(last)) // 86400 * 86400
    driver.get(f"{server.base}/map?satellite=ORVE1&from={iso(day)}&to={iso(day + 86399)}")
    wait_for(lambda: page_ready(driver), 20, "the Map page")
    # The last position, by GeographicLib's CartConvert from the frame's x, y, z.
    where = subprocess.run(["CartConvert", "-r", "-p", "9"], input=f"{last['x']} {last['y']} {last['z']}\n",
                           capture_output=True, text=True, check=True).stdout.split()
    latitude, longitude, height = (float(v) for v in where)
    row = [td.text for td in driver.find_elements("css selector", "#last tbody tr td")]
    assert row == ["ORVE1", utc_text(utc_seconds(last)), f"{latitude:.3f} °", f"{longitude:.3f} °",
                   f"{height / 1000:.1f} km"], row
    passes = driver.find_elements("css selector", "#passes tbody tr")
    assert len(passes) > 3, len(passes)
    times = {utc_text(utc_seconds(r)) for r in records}
    for tr in passes:
        cells = [td.text for td in tr.find_elements("css selector", "td")]
        assert cells[0] == "ORVE1" and cells[1] in times and cells[2] in times and int(cells[3]) > 0, cells
    # On the canvas (1200 by 600, the whole Earth): the mark in ORVE1's colour at the last
    # position, land in Africa, sea in the middle of the Pacific.
    def pixel(lon, lat):
        x, y = round((lon + 180) / 360 * 1200), round((90 - lat) / 180 * 600)
        return driver.execute_script(
            f"return Array.from(document.getElementById('map').getContext('2d').getImageData({x}, {y}, 1, 1).data)")
    assert pixel(longitude, latitude)[:3] == [0, 90, 181], pixel(longitude, latitude)
    assert pixel(20, 5)[:3] == [238, 232, 213], pixel(20, 5)
    assert pixel(-140, -10)[:3] == [222, 235, 247], pixel(-140, -10)
    # The keyboard zooms and moves the map, and the address keeps it over a reload.
    canvas = driver.find_element("id", "map")
    canvas.send_keys("+")
    canvas.send_keys("\ue014")  # the arrow to the right: a tenth of the canvas, 120 px, 18° at zoom 2
    wait_for(lambda: "zoom=2.00" in driver.current_url, 5, "the zoomed map's address")
    kept = driver.current_url
    driver.refresh()
    wait_for(lambda: page_ready(driver), 20, "the Map page after a reload")
    assert json.loads(driver.find_element("id", "map").get_attribute("data-view")) == \
        {"longitude": 18, "latitude": 0, "zoom": 2}, driver.find_element("id", "map").get_attribute("data-view")
    assert driver.current_url == kept, (driver.current_url, kept)
    print(f"Map: {len(passes)} passes of ORVE1, the last at {latitude:.3f}, {longitude:.3f}")


def utc_seconds(record):
    return (record["gps_week"] * 604800 + record["gps_seconds"]) + GPS_EPOCH - 18


def iso(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def at(text):
    return calendar.timegm(time.strptime(text, "%Y-%m-%dT%H:%M:%SZ"))


def utc_text(seconds):
    return time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(int(seconds + 0.5)))


def counted(driver, handle):
    driver.switch_to.window(handle)
    return int(driver.execute_script("return document.body.dataset.frames || '0'"))


def decoded(decode, feed, count):
    """orvella-decode's records of the log's first `count` lines."""
    text = "".join(feed.lines[:count])
    out = subprocess.run([decode, "--received", f"--station={STATION}", "--format=json"], input=text.encode(),
                         capture_output=True).stdout
    return [json.loads(line) for line in out.decode().splitlines()]


def main():
    serve, decode, sample = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        log = console_fixture.sample_log(sample, folder)
        with open(log, encoding="utf-8") as f:
            lines = f.readlines()
        limits = os.path.join(folder, "limits.toml")
        with open(limits, "w", encoding="utf-8") as f:
            f.write("[limits]\nbattery_voltage = { " +
                    ", ".join(f"{k} = {v}" for k, v in LIMITS["battery_voltage"].items()) + " }\n")
        feed = Feed(decode, folder, lines)
        driver = None
        try:
            wait_for(lambda: os.path.exists(feed.archive) and archive_rows(feed.archive) >= feed.written, 30,
                     "orvella-decode to store the log")
            with console_fixture.Server(serve, feed.archive, f"--limits={limits}") as server:
                driver = console_fixture.chromium(folder)
                check_now(driver, server, feed, decode)
                check_history(driver, server, feed, decode)
                check_export(driver, server, feed, decode, folder)
                check_map(driver, server, feed, decode)
                check_stale(driver, serve, feed.archive, folder)
                errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
                assert not errors, errors
        finally:
            if driver:
                driver.quit()
            feed.stop()
    print("ok")


def archive_rows(archive):
    import sqlite3
    try:
        with sqlite3.connect(f"file:{archive}?mode=ro", uri=True) as db:
            return db.execute("SELECT count(*) FROM frames").fetchone()[0]
    except sqlite3.Error:
        return 0


if __name__ == "__main__":
    main()
