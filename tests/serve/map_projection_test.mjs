// The Map page's projection and its cut of tracks at the antimeridian, against points worked
// out by hand.
//   node map_projection_test.mjs SOURCE_DIR
import assert from "node:assert/strict";
import path from "node:path";
import { pathToFileURL } from "node:url";

const source = process.argv[2];
const { clampView, project, splitAtAntimeridian, unproject, unwrapRing } =
  await import(pathToFileURL(path.join(source, "serve/web/js/map_projection.js")).href);

function near(actual, expected, name) {
  assert.equal(actual.length, expected.length, name);
  actual.forEach((a, i) => {
    if (Array.isArray(a)) near(a, expected[i], `${name}[${i}]`);
    else assert.ok(Math.abs(a - expected[i]) < 1e-9, `${name}[${i}]: ${a} is not ${expected[i]}`);
  });
}

// [track of [longitude, latitude], lines]
const splits = [
  [[], []],
  [[[10, 0], [20, 5], [30, 10]], [[[10, 0], [20, 5], [30, 10]]]],
  // Over the pole by longitude 0: no cut.
  [[[-10, 85], [10, 88]], [[[-10, 85], [10, 88]]]],
  // Eastward over +180, halfway between the points.
  [[[170, 10], [-170, 20]], [[[170, 10], [180, 15]], [[-180, 15], [-170, 20]]]],
  // Westward over -180.
  [[[-175, -60], [175, -62]], [[[-175, -60], [-180, -61]], [[180, -61], [175, -62]]]],
  // Over and back, a third of the way the second time.
  [[[170, 80], [-170, 85], [160, 80]],
    [[[170, 80], [180, 82.5]], [[-180, 82.5], [-170, 85], [-180, 85 - 5 / 3]], [[180, 85 - 5 / 3], [160, 80]]]],
  // A point on the line itself: the line ends there, once.
  [[[179, 0], [180, 1], [-179, 2]], [[[179, 0], [180, 1]], [[-180, 1], [-179, 2]]]],
];
for (const [track, lines] of splits) near(splitAtAntimeridian(track), lines, JSON.stringify(track));

// 1200 by 600 pixels: the whole Earth, then twice as near around (10°, 20°).
const whole = { longitude: 0, latitude: 0, zoom: 1 };
near(project(whole, 1200, 600, -180, 90), [0, 0], "the north-west corner");
near(project(whole, 1200, 600, 180, -90), [1200, 600], "the south-east corner");
near(project(whole, 1200, 600, 0, 0), [600, 300], "the middle");
const near2 = { longitude: 10, latitude: 20, zoom: 2 };
near(project(near2, 1200, 600, 20, 20), [600 + 200 / 3 * 10 / 10, 300], "10° east of the middle");
near(unproject(near2, 1200, 600, 600 + 200 / 3, 300), [20, 20], "back");
// Kept within the Earth.
near(Object.values(clampView({ longitude: 170, latitude: 80, zoom: 2 }, 1200, 600)), [90, 45, 2], "a corner");
near(Object.values(clampView({ longitude: 50, latitude: 10, zoom: 0.5 }, 1200, 600)), [0, 0, 1], "too far out");
near(Object.values(clampView({ longitude: NaN, latitude: 0, zoom: 1000 }, 1200, 600)), [0, 0, 64], "not a view");

near(unwrapRing([[170, 0], [-170, 0], [-170, 10], [170, 10]]), [[170, 0], [190, 0], [190, 10], [170, 10]], "a ring");
near(unwrapRing([[-170, 0], [170, 0], [170, 10]]), [[-170, 0], [-190, 0], [-190, 10]], "a ring the other way");
console.log("ok");
