// Map: the satellites' ground tracks from their received positions (/api/tracks: latitude and
// longitude worked out on the server, one line per pass) over the coastlines of Natural Earth
// (world-atlas, read with topojson-client), on a canvas in an equirectangular projection. Each
// track is cut at the antimeridian; the last position of each satellite is marked. The view
// (satellites, range, middle and zoom) is kept in the address.
import { getJson, satellitesInfo, showMessage } from "./api.js";
import { subscribe, showConnection } from "./stream.js";
import { isoText, utcText, valueText } from "./format.js";
import { clampView, project, splitAtAntimeridian, unproject, unwrapRing } from "./map_projection.js";
import { listOf, readView, writeView } from "./view_state.js";

const COLOURS = ["rgb(0, 90, 181)", "rgb(212, 17, 89)", "rgb(0, 130, 60)", "rgb(120, 60, 170)", "rgb(160, 90, 0)",
  "rgb(0, 0, 0)"];
const SEA = "rgb(222, 235, 247)";
const LAND = "rgb(238, 232, 213)";
const COAST = "rgb(120, 120, 120)";
const GRATICULE = "rgba(0, 0, 0, 0.12)";

let info = null;
let land = [];  // rings of [longitude, latitude], unwrapped
let tracks = [];
let view = { satellites: [], from: 0, to: 0, map: { longitude: 0, latitude: 0, zoom: 1 } };

function element(tag, attributes = {}, text = null) {
  const e = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) e.setAttribute(name, value);
  if (text !== null) e.textContent = text;
  return e;
}

function parseTime(text, end = false) {
  if (/^\d{4}-\d{2}-\d{2}$/.test(text)) return Date.parse(text + "T00:00:00Z") / 1000 + (end ? 86400 : 0);
  const t = Date.parse(text);
  return Number.isNaN(t) ? null : t / 1000;
}

function canvas() {
  return document.getElementById("map");
}

function saveView() {
  const m = view.map;
  writeView({ satellite: view.satellites.join(","), from: isoText(view.from), to: isoText(view.to),
    lon: m.longitude.toFixed(2), lat: m.latitude.toFixed(2), zoom: m.zoom === 1 ? "" : m.zoom.toFixed(2) });
  document.getElementById("from").value = isoText(view.from);
  document.getElementById("to").value = isoText(view.to);
}

function colourOf(satellite) {
  return COLOURS[Math.max(0, info.satellites.indexOf(satellite)) % COLOURS.length];
}

function drawRing(ctx, ring, shift, width, height) {
  ring.forEach(([lon, lat], i) => {
    const [x, y] = project(view.map, width, height, lon + shift, lat);
    if (i === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  });
  ctx.closePath();
}

function draw() {
  const c = canvas();
  const ctx = c.getContext("2d");
  const { width, height } = c;
  view.map = clampView(view.map, width, height);
  ctx.fillStyle = SEA;
  ctx.fillRect(0, 0, width, height);
  const [left, top] = project(view.map, width, height, -180, 90);
  const [right, bottom] = project(view.map, width, height, 180, -90);
  ctx.save();
  ctx.beginPath();
  ctx.rect(left, top, right - left, bottom - top);
  ctx.clip();
  // Land: each ring at its copies a turn apart, so that a ring over the antimeridian is whole.
  ctx.beginPath();
  for (const ring of land) for (const shift of [-360, 0, 360]) drawRing(ctx, ring, shift, width, height);
  ctx.fillStyle = LAND;
  ctx.fill("evenodd");
  ctx.strokeStyle = COAST;
  ctx.lineWidth = 0.6;
  ctx.stroke();
  // A line every 30 degrees.
  ctx.beginPath();
  for (let lon = -180; lon <= 180; lon += 30) {
    const [x] = project(view.map, width, height, lon, 0);
    ctx.moveTo(x, top);
    ctx.lineTo(x, bottom);
  }
  for (let lat = -90; lat <= 90; lat += 30) {
    const [, y] = project(view.map, width, height, 0, lat);
    ctx.moveTo(left, y);
    ctx.lineTo(right, y);
  }
  ctx.strokeStyle = GRATICULE;
  ctx.lineWidth = 1;
  ctx.stroke();
  // The tracks, a line per pass, cut at the antimeridian.
  ctx.lineWidth = 2;
  ctx.lineJoin = "round";
  for (const track of tracks) {
    ctx.strokeStyle = colourOf(track.satellite);
    for (const pass of track.passes) {
      for (const line of splitAtAntimeridian(pass.points.map((p) => [p[2], p[1]]))) {
        ctx.beginPath();
        line.forEach(([lon, lat], i) => {
          const [x, y] = project(view.map, width, height, lon, lat);
          if (i === 0) ctx.moveTo(x, y);
          else ctx.lineTo(x, y);
        });
        ctx.stroke();
      }
    }
  }
  // Each satellite's last position: a ring in its colour, its name beside.
  ctx.font = "bold 14px sans-serif";
  for (const track of tracks) {
    if (!track.last) continue;
    const [x, y] = project(view.map, width, height, track.last.longitude, track.last.latitude);
    ctx.beginPath();
    ctx.arc(x, y, 6, 0, 2 * Math.PI);
    ctx.fillStyle = colourOf(track.satellite);
    ctx.fill();
    ctx.lineWidth = 2;
    ctx.strokeStyle = "rgb(255, 255, 255)";
    ctx.stroke();
    ctx.fillStyle = "rgb(0, 0, 0)";
    ctx.fillText(track.satellite, x + 9, y - 7);
  }
  ctx.restore();
  c.dataset.view = JSON.stringify(view.map);
}

function fillTables() {
  const passes = document.querySelector("#passes tbody");
  const last = document.querySelector("#last tbody");
  passes.replaceChildren();
  last.replaceChildren();
  for (const track of tracks) {
    for (const pass of track.passes) {
      const tr = element("tr");
      const name = element("td");
      name.append(element("span", { class: `swatch swatch-${Math.max(0, info.satellites.indexOf(track.satellite)) % COLOURS.length}`,
        "aria-hidden": "true" }), track.satellite);
      tr.append(name, element("td", {}, utcText(pass.aos)), element("td", {}, utcText(pass.los)),
        element("td", {}, String(pass.points.length)));
      passes.append(tr);
    }
    if (track.last) {
      const tr = element("tr");
      tr.append(element("td", {}, track.satellite), element("td", {}, utcText(track.last.time)),
        element("td", {}, valueText("latitude", track.last.latitude, "°")),
        element("td", {}, valueText("longitude", track.last.longitude, "°")),
        element("td", {}, valueText("altitude", track.last.altitude, "km")));
      last.append(tr);
    }
  }
  const count = tracks.reduce((n, t) => n + t.passes.length, 0);
  canvas().setAttribute("aria-label", `Ground tracks of ${view.satellites.join(", ") || "no satellite"} from ` +
    `${utcText(view.from)} to ${utcText(view.to)}: ${count} passes, listed in the tables below`);
}

async function load() {
  document.body.dataset.ready = "false";
  saveView();
  if (view.satellites.length === 0) {
    tracks = [];
  } else {
    const params = new URLSearchParams({ satellite: view.satellites.join(","), from: isoText(view.from),
      to: isoText(Math.ceil(view.to)) });
    try {
      tracks = (await getJson("/api/tracks?" + params)).tracks;
      showMessage("");
    } catch (error) {
      showMessage(`The tracks cannot be shown: ${error.message}`);
      tracks = [];
    }
  }
  fillTables();
  draw();
  document.body.dataset.ready = "true";
}

async function loadLand() {
  try {
    const topology = await getJson("/vendor/land-50m.json");
    const feature = window.topojson.feature(topology, topology.objects.land);
    const features = feature.type === "FeatureCollection" ? feature.features : [feature];
    land = [];
    for (const f of features) {
      const polygons = f.geometry.type === "MultiPolygon" ? f.geometry.coordinates : [f.geometry.coordinates];
      for (const polygon of polygons) for (const ring of polygon) land.push(unwrapRing(ring));
    }
  } catch (error) {
    showMessage(`The coastlines cannot be drawn: ${error.message}`);
  }
}

function moveBy(dx, dy) {
  const c = canvas();
  const [lon, lat] = unproject(view.map, c.width, c.height, c.width / 2 + dx, c.height / 2 + dy);
  view.map = clampView({ ...view.map, longitude: lon, latitude: lat }, c.width, c.height);
  draw();
  saveView();
}

function zoomBy(factor) {
  const c = canvas();
  view.map = clampView({ ...view.map, zoom: view.map.zoom * factor }, c.width, c.height);
  draw();
  saveView();
}

function controls() {
  const c = canvas();
  let dragging = null;
  c.addEventListener("pointerdown", (event) => {
    dragging = { x: event.clientX, y: event.clientY };
    c.setPointerCapture(event.pointerId);
  });
  c.addEventListener("pointermove", (event) => {
    if (!dragging) return;
    const ratio = c.width / c.getBoundingClientRect().width;
    moveBy((dragging.x - event.clientX) * ratio, (dragging.y - event.clientY) * ratio);
    dragging = { x: event.clientX, y: event.clientY };
  });
  c.addEventListener("pointerup", () => { dragging = null; });
  c.addEventListener("keydown", (event) => {
    const step = c.width / 10;
    const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    if (moves[event.key]) moveBy(...moves[event.key]);
    else if (event.key === "+" || event.key === "=") zoomBy(2);
    else if (event.key === "-" || event.key === "_") zoomBy(0.5);
    else return;
    event.preventDefault();
  });
  document.getElementById("zoom-in").addEventListener("click", () => zoomBy(2));
  document.getElementById("zoom-out").addEventListener("click", () => zoomBy(0.5));
  document.getElementById("whole").addEventListener("click", () => {
    view.map = { longitude: 0, latitude: 0, zoom: 1 };
    draw();
    saveView();
  });
}

async function start() {
  let latest;
  try {
    info = await satellitesInfo();
    const now = await getJson("/api/now");
    latest = Math.max(0, ...now.satellites.map((s) => s.time || 0)) || now.time;
  } catch (error) {
    showMessage(`The map cannot be shown: ${error.message}`);
    return;
  }
  const params = readView();
  view.satellites = listOf(params.get("satellite")).filter((s) => info.satellites.includes(s));
  if (!params.has("satellite")) view.satellites = info.satellites.slice();
  view.from = parseTime(params.get("from") || "") ?? Math.floor(latest - 6 * 3600);
  view.to = parseTime(params.get("to") || "", true) ?? Math.ceil(latest);
  if (view.to <= view.from) view.to = view.from + 3600;
  view.map = { longitude: Number(params.get("lon") || 0), latitude: Number(params.get("lat") || 0),
    zoom: Number(params.get("zoom") || 1) };

  const fieldset = document.getElementById("satellites");
  for (const name of info.satellites) {
    const label = element("label");
    const box = element("input", { type: "checkbox", value: name });
    box.checked = view.satellites.includes(name);
    label.append(box, " ", name);
    fieldset.append(label);
  }
  document.getElementById("choices").addEventListener("submit", (event) => {
    event.preventDefault();
    const from = parseTime(document.getElementById("from").value);
    const to = parseTime(document.getElementById("to").value, true);
    if (from === null || to === null || to <= from) {
      showMessage("Give the range as ISO 8601 times in UTC (2026-01-05T06:00:00Z) or dates, the end after the start.");
      return;
    }
    view.satellites = [...fieldset.querySelectorAll("input:checked")].map((box) => box.value);
    view.from = from;
    view.to = to;
    load();
  });
  controls();
  await loadLand();
  await load();
  subscribe((message) => {
    if (message.type === "status") showConnection(message.state);
  });
}

start();
