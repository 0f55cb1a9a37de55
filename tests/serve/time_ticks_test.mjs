// The History charts' time axis: the step, ticks and labels for spans from a second to a
// decade, each written out by hand (UTC; 2026-01-05 is a Monday).
//   node time_ticks_test.mjs SOURCE_DIR
import assert from "node:assert/strict";
import path from "node:path";
import { pathToFileURL } from "node:url";

const source = process.argv[2];
const { timeTicks } = await import(pathToFileURL(path.join(source, "serve/web/js/time_ticks.js")).href);

const at = (iso) => Date.parse(iso) / 1000;

// [from, to, width in pixels, step, labels]: a label at least 90 pixels from the next.
const cases = [
  ["2026-01-05T06:00:00Z", "2026-01-05T06:00:01Z", 1000, ["ms", 0.1],
    ["06:00:00.0\n2026-01-05", "06:00:00.1", "06:00:00.2", "06:00:00.3", "06:00:00.4", "06:00:00.5", "06:00:00.6",
      "06:00:00.7", "06:00:00.8", "06:00:00.9", "06:00:01.0"]],
  ["2026-01-05T06:00:00Z", "2026-01-05T06:01:00Z", 1000, ["s", 10],
    ["06:00:00\n2026-01-05", "06:00:10", "06:00:20", "06:00:30", "06:00:40", "06:00:50", "06:01:00"]],
  ["2026-01-05T06:00:03Z", "2026-01-05T06:00:58Z", 1000, ["s", 5],
    ["06:00:05\n2026-01-05", "06:00:10", "06:00:15", "06:00:20", "06:00:25", "06:00:30", "06:00:35", "06:00:40",
      "06:00:45", "06:00:50", "06:00:55"]],
  ["2026-01-05T21:00:00Z", "2026-01-06T03:00:00Z", 1000, ["h", 1],
    ["21:00\n2026-01-05", "22:00", "23:00", "00:00\n2026-01-06", "01:00", "02:00", "03:00"]],
  ["2026-01-05T00:00:00Z", "2026-01-06T00:00:00Z", 1000, ["h", 3],
    ["00:00\n2026-01-05", "03:00", "06:00", "09:00", "12:00", "15:00", "18:00", "21:00", "00:00\n2026-01-06"]],
  ["2026-01-05T00:00:00Z", "2026-01-15T00:00:00Z", 1000, ["d", 1],
    ["01-05\n2026", "01-06", "01-07", "01-08", "01-09", "01-10", "01-11", "01-12", "01-13", "01-14", "01-15"]],
  // A week's step falls on Mondays.
  ["2026-01-03T00:00:00Z", "2026-02-09T00:00:00Z", 600, ["week", 1],
    ["01-05\n2026", "01-12", "01-19", "01-26", "02-02", "02-09"]],
  ["2025-11-01T00:00:00Z", "2026-03-01T00:00:00Z", 1000, ["month", 1], ["Nov\n2025", "Dec", "Jan\n2026", "Feb", "Mar"]],
  ["2026-01-01T00:00:00Z", "2027-01-01T00:00:00Z", 1000, ["month", 2],
    ["Jan\n2026", "Mar", "May", "Jul", "Sep", "Nov", "Jan\n2027"]],
  ["2020-01-01T00:00:00Z", "2030-01-01T00:00:00Z", 1000, ["year", 1],
    ["2020", "2021", "2022", "2023", "2024", "2025", "2026", "2027", "2028", "2029", "2030"]],
  ["1990-06-01T00:00:00Z", "2030-01-01T00:00:00Z", 600, ["year", 10], ["2000", "2010", "2020", "2030"]],
];

for (const [from, to, width, step, labels] of cases) {
  const made = timeTicks(at(from), at(to), width);
  const name = `${from} to ${to} at ${width} px`;
  assert.deepEqual([made.unit, made.count], step, name);
  assert.deepEqual(made.ticks.map((t) => t.label), labels, name);
  for (const t of made.ticks) assert.ok(t.t >= at(from) && t.t <= at(to), `${name}: a tick outside the range`);
}

// A span too short to count and an axis too narrow for two labels still give a tick.
assert.ok(timeTicks(at("2026-01-05T06:00:00Z"), at("2026-01-05T06:00:00Z"), 1000).ticks.length >= 1);
assert.ok(timeTicks(at("2026-01-05T00:00:00Z"), at("2026-01-06T00:00:00Z"), 50).ticks.length >= 1);
console.log("ok");
