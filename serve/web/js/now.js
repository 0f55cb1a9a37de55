// Now: a tile for each satellite with its last frame's time and age (counting live), the
// station that heard it, and its values with their limit states, by colour and by a sign and
// words. New frames come over the event stream; each tile announces its new frame politely.
import { getJson, satellitesInfo, showMessage } from "./api.js";
import { subscribe, showConnection } from "./stream.js";
import { ageText, stateOf, valueText } from "./format.js";

// The values a tile shows, in the window's order; any other value out of limits is added.
const SHOWN = ["battery_voltage", "bus_5v_voltage", "bus_12v_voltage", "battery_temp", "avr1_temp",
  "avr2_temp", "comm_box_temp", "vreg_box_temp"];
const POSITION = [["latitude", "Latitude", "°"], ["longitude", "Longitude", "°"], ["altitude", "Altitude", "km"]];

const tiles = new Map();  // satellite: {element, entry}
let clockOffset = 0;  // the server's clock less this one's, in seconds
let info = null;

function element(tag, attributes = {}, text = null) {
  const e = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) e.setAttribute(name, value);
  if (text !== null) e.textContent = text;
  return e;
}

function serverNow() {
  return Date.now() / 1000 + clockOffset;
}

function labelOf(key) {
  const value = info.values.find((v) => v.key === key);
  return value ? value : { key, label: key, unit: "" };
}

function row(label, text, state) {
  const tr = element("tr");
  const mark = stateOf(state);
  if (mark.colour) tr.className = "state-" + mark.colour;
  tr.dataset.state = state || "";
  tr.append(element("th", { scope: "row" }, label));
  tr.append(element("td", { class: "value" }, text));
  const stateCell = element("td", { class: "state" }, mark.sign ? `${mark.sign} ${mark.words}` : "");
  tr.append(stateCell);
  return tr;
}

function makeTile(satellite) {
  const id = "tile-" + satellite.replace(/[^A-Za-z0-9_-]/g, "_");
  const section = element("section", { class: "tile", "aria-labelledby": id + "-name", "data-satellite": satellite });
  const head = element("header");
  head.append(element("h2", { id: id + "-name" }, satellite));
  head.append(element("span", { class: "station" }));
  section.append(head);
  const heard = element("p", { class: "heard" });
  heard.append(element("span", { class: "time" }), " · ", element("span", { class: "age" }),
    element("strong", { class: "stale" }));
  section.append(heard);
  section.append(element("p", { class: "details" }));
  // Said when a new frame arrives, not at each tick of the age.
  section.append(element("p", { class: "summary", "aria-live": "polite", "aria-atomic": "true" }));
  const table = element("table");
  table.append(element("caption", { class: "visually-hidden" }, `${satellite}: values of the last frame`));
  table.append(element("tbody"));
  section.append(table);
  return section;
}

function fill(tile, entry) {
  const section = tile.element;
  section.querySelector(".station").textContent = entry.station ? `heard at ${entry.station}` : "";
  section.querySelector(".time").textContent = recordTime(entry.utc);
  const details = [`mode ${entry.mode || "–"}`];
  if (entry.crosslink !== undefined) details.push(`crosslink ${entry.crosslink ? "on" : "off"}`);
  if (entry.thruster !== undefined) details.push(`thruster ${entry.thruster ? "on" : "off"}`);
  if (entry.outcome !== "full") details.push(entry.outcome === "no-housekeeping" ? "no housekeeping values" : entry.outcome);
  section.querySelector(".details").textContent = details.join(" · ");

  const states = entry.states || {};
  // The position's keys have rows of their own below, with their states.
  const placed = (k) => SHOWN.includes(k) || POSITION.some(([key]) => key === k);
  const keys = [...SHOWN, ...Object.keys(states).filter((k) => !placed(k) && states[k] !== "in_limits")];
  const body = section.querySelector("tbody");
  body.replaceChildren();
  const out = [];
  for (const key of keys) {
    const { label, unit } = labelOf(key);
    const value = entry.values[key];
    if (value === undefined && !SHOWN.includes(key)) continue;
    body.append(row(label, valueText(key, value, unit), states[key]));
    if (states[key] && states[key] !== "in_limits") out.push(`${label} ${stateOf(states[key]).words}`);
  }
  if (entry.position)
    for (const [key, label, unit] of POSITION) {
      body.append(row(label, valueText(key, entry.position[key], unit), states[key]));
      if (states[key] && states[key] !== "in_limits") out.push(`${label} ${stateOf(states[key]).words}`);
    }
  const worst = Object.values(states).some((s) => s.startsWith("red")) ? "red"
    : Object.values(states).some((s) => s.startsWith("yellow")) ? "yellow" : "";
  section.dataset.state = worst;
  section.querySelector(".summary").textContent =
    `Frame at ${recordTime(entry.utc)}` +
    (entry.station ? ` from ${entry.station}` : "") + (out.length ? `; out of limits: ${out.join(", ")}` : "; all in limits");
  tile.entry = entry;
  markStale(tile);
  tick(tile);
}

// Stale, as the server judges it by the limits file's stale_after: said with the age.
function markStale(tile) {
  const stale = tile.entry.stale === true;
  tile.element.dataset.stale = stale ? "true" : "";
  tile.element.querySelector(".stale").textContent = stale ? " · stale" : "";
}

// Once the instant the server named passes with no new frame, the server is asked again, once
// for that instant: it judges whether the satellite is stale.
function askStale(tile) {
  const entry = tile.entry;
  if (!entry || entry.stale !== false || entry.stale_at === undefined || serverNow() < entry.stale_at
    || tile.askedAt === entry.stale_at) return;
  tile.askedAt = entry.stale_at;
  getJson(`/api/now?satellite=${encodeURIComponent(entry.satellite)}`).then((answer) => {
    const again = answer.satellites[0];
    if (!again || tile.entry !== entry) return;
    if (again.id === entry.id) {
      entry.stale = again.stale;
      markStale(tile);
    } else show(again);
  }).catch(() => {});
}

// The frame's UTC as the records write it (to the second, as orvella-decode rounds it):
// "2026-01-05 23:10:23 UTC".
function recordTime(utc) {
  return utc ? utc.replace("T", " ").replace(/Z$/, " UTC") : "time not known";
}

function tick(tile) {
  const age = tile.entry && tile.entry.time !== undefined ? ageText(serverNow() - tile.entry.time) : "";
  tile.element.querySelector(".age").textContent = age ? `${age} ago` : "";
  askStale(tile);
}

function show(entry) {
  let tile = tiles.get(entry.satellite);
  if (!tile) {
    tile = { element: makeTile(entry.satellite), entry: null };
    tiles.set(entry.satellite, tile);
    const container = document.getElementById("tiles");
    const after = [...tiles.keys()].sort().indexOf(entry.satellite);
    container.insertBefore(tile.element, container.children[after] || null);
  }
  if (tile.entry && tile.entry.id === entry.id) return;
  fill(tile, entry);
  const latest = [...tiles.values()].map((t) => t.entry).filter((e) => e && e.time !== undefined)
    .reduce((a, b) => (!a || b.time > a.time ? b : a), null);
  document.getElementById("latest").textContent =
    latest ? `${tiles.size} satellites; the latest frame at ${recordTime(latest.utc)}.` : "";
  document.body.dataset.frames = String(Number(document.body.dataset.frames || 0) + 1);
}

async function start() {
  try {
    info = await satellitesInfo();
    const now = await getJson("/api/now");
    clockOffset = now.time - Date.now() / 1000;
    for (const entry of now.satellites) show(entry);
    if (now.satellites.length === 0) showMessage("The archive holds no frame yet.", false);
    else showMessage("");
    document.body.dataset.ready = "true";
  } catch (error) {
    showMessage(`The satellites cannot be shown: ${error.message}`);
  }
  subscribe((message) => {
    if (message.type === "status") showConnection(message.state);
    else if (message.type === "frame" && info) {
      const entry = message.entry;
      if (entry.time !== undefined && entry.age !== undefined) clockOffset = entry.time + entry.age - Date.now() / 1000;
      show(entry);
    }
  });
  setInterval(() => tiles.forEach(tick), 1000);
}

start();
