// History: charts of any values of any satellites over a range, from /api/series (the least and
// greatest of each pixel column, reduced on the server). A chart for each unit; zoom by dragging
// or with the keyboard, which asks the server again at the new range; a readout of time,
// satellite, value and unit; the limit bands where one limit holds for all a chart draws.
import uPlot from "/vendor/uPlot.esm.js";
import { getJson, satellitesInfo, showMessage } from "./api.js";
import { subscribe, showConnection } from "./stream.js";
import { isoText, utcText, valueText } from "./format.js";
import { timeTicks } from "./time_ticks.js";
import { listOf, readView, writeView } from "./view_state.js";

const COLOURS = ["rgb(0, 90, 181)", "rgb(212, 17, 89)", "rgb(0, 130, 60)", "rgb(120, 60, 170)", "rgb(160, 90, 0)",
  "rgb(0, 0, 0)"];
const DEFAULT_KEYS = ["battery_voltage"];
const OFFERED = ["battery_voltage", "bus_5v_voltage", "bus_12v_voltage", "battery_temp", "avr1_temp", "avr2_temp",
  "comm_box_temp", "vreg_box_temp", "battery_count", "bus_5v_count", "bus_12v_count", "gps_week", "gps_seconds",
  "x", "y", "z", "dr_x", "dr_y", "dr_z"];

let info = null;
let view = { satellites: [], keys: [], from: 0, to: 0 };
let charts = [];
let latest = 0;

function element(tag, attributes = {}, text = null) {
  const e = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) e.setAttribute(name, value);
  if (text !== null) e.textContent = text;
  return e;
}

// A date alone is its midnight (UTC), or as the end of a range the next midnight.
function parseTime(text, end = false) {
  if (/^\d{4}-\d{2}-\d{2}$/.test(text)) return Date.parse(text + "T00:00:00Z") / 1000 + (end ? 86400 : 0);
  const t = Date.parse(text);
  return Number.isNaN(t) ? null : t / 1000;
}

function checkboxes(fieldset, names, chosen, labelOf) {
  for (const name of names) {
    const label = element("label");
    const box = element("input", { type: "checkbox", value: name });
    box.checked = chosen.includes(name);
    label.append(box, " ", labelOf(name));
    fieldset.append(label);
  }
}

function ticked(fieldset) {
  return [...fieldset.querySelectorAll("input:checked")].map((box) => box.value);
}

function saveView() {
  writeView({ satellite: view.satellites.join(","), key: view.keys.join(","), from: isoText(view.from),
    to: isoText(view.to) });
  document.getElementById("from").value = isoText(view.from);
  document.getElementById("to").value = isoText(view.to);
}

// The charts: one for each unit among the chosen values.
function groups() {
  const byUnit = new Map();
  for (const key of view.keys) {
    const value = info.values.find((v) => v.key === key);
    if (!value) continue;
    const unit = value.unit || value.key;
    if (!byUnit.has(unit)) byUnit.set(unit, []);
    byUnit.get(unit).push(value);
  }
  return [...byUnit.values()];
}

function cssColour(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

function withAlpha(rgb, alpha) {
  return rgb.replace("rgb(", "rgba(").replace(")", `, ${alpha})`);
}

// The bands of a chart's limits where one limit holds for every series it draws.
function commonLimits(series) {
  if (series.length === 0) return null;
  const first = JSON.stringify(series[0].limits || null);
  if (first === "null" || !series.every((s) => s.key === series[0].key && JSON.stringify(s.limits || null) === first))
    return null;
  return series[0].limits;
}

function drawBands(u, limits) {
  if (!limits) return;
  const ctx = u.ctx;
  const { left, top, width, height } = u.bbox;
  const yellow = withAlpha(cssColour("--yellow-background"), 0.25);
  const red = withAlpha(cssColour("--red-background"), 0.18);
  const y = (v) => u.valToPos(v, "y", true);
  const band = (low, high, colour) => {
    const a = Math.max(top, Math.min(top + height, y(high)));
    const b = Math.max(top, Math.min(top + height, y(low)));
    if (b > a) {
      ctx.fillStyle = colour;
      ctx.fillRect(left, a, width, b - a);
    }
  };
  const lowest = -1e300, highest = 1e300;
  if (limits.red_low !== undefined) band(lowest, limits.red_low, red);
  if (limits.yellow_low !== undefined) band(limits.red_low ?? lowest, limits.yellow_low, yellow);
  if (limits.yellow_high !== undefined) band(limits.yellow_high, limits.red_high ?? highest, yellow);
  if (limits.red_high !== undefined) band(limits.red_high, highest, red);
}

function readoutText(chart, index) {
  if (index === null || index === undefined || !chart.data) return "";
  const time = chart.data[0][index];
  const parts = [utcText(time)];
  chart.series.forEach((s, n) => {
    const min = chart.data[1 + 2 * n][index];
    const max = chart.data[2 + 2 * n][index];
    if (max === null || max === undefined) return;
    const range = min === max ? valueText(s.key, max, s.unit)
      : `${valueText(s.key, min, "")} to ${valueText(s.key, max, s.unit)}`;
    parts.push(`${s.satellite} ${s.label} ${range}`);
  });
  return parts.join(" · ");
}

function setReadout(chart, index) {
  chart.readout.textContent = readoutText(chart, index);
}

// A new range for every chart, asked of the server again.
function setRange(from, to) {
  const span = Math.max(to - from, 1);
  view.from = from;
  view.to = from + span;
  saveView();
  load();
}

function axisOptions(chart) {
  return [
    {
      space: 90,
      splits: (u, axis, min, max) => timeTicks(min, max, u.bbox.width / devicePixelRatio).ticks.map((t) => t.t),
      values: (u, splits) => {
        const made = timeTicks(u.scales.x.min, u.scales.x.max, u.bbox.width / devicePixelRatio);
        const labels = new Map(made.ticks.map((t) => [t.t, t.label]));
        return splits.map((t) => labels.get(t) ?? "");
      },
      size: 50,
    },
    { label: chart.unit, size: 70 },
  ];
}

function makeChart(group, index) {
  const unit = group[0].unit;
  const box = element("section", { class: "chart" });
  const title = unit ? `${group.map((v) => v.label).join(", ")} (${unit})` : group.map((v) => v.label).join(", ");
  const heading = element("h2", { id: `chart-${index}` }, title);
  const plot = element("div", { class: "plot", tabindex: "0", role: "group", "aria-labelledby": `chart-${index}`,
    "aria-describedby": `readout-${index}` });
  const readout = element("p", { class: "readout", id: `readout-${index}`, "aria-live": "polite" });
  box.append(heading, plot, readout);
  document.getElementById("charts").append(box);
  const chart = { keys: group.map((v) => v.key), unit, box, plot, readout, u: null, data: null, series: [], cursor: null };
  plot.addEventListener("keydown", (event) => keyboard(chart, event));
  return chart;
}

function keyboard(chart, event) {
  const span = view.to - view.from;
  const middle = chart.cursor !== null && chart.data ? chart.data[0][chart.cursor] : view.from + span / 2;
  let handled = true;
  if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
    if (chart.data && chart.data[0].length) {
      const last = chart.data[0].length - 1;
      const step = event.key === "ArrowLeft" ? -1 : 1;
      chart.cursor = chart.cursor === null ? (step > 0 ? 0 : last) : Math.max(0, Math.min(last, chart.cursor + step));
      const left = chart.u.valToPos(chart.data[0][chart.cursor], "x");
      chart.u.setCursor({ left, top: chart.u.bbox.height / devicePixelRatio / 2 });
      setReadout(chart, chart.cursor);
    }
  } else if (event.key === "+" || event.key === "=") setRange(middle - span / 4, middle + span / 4);
  else if (event.key === "-" || event.key === "_") setRange(middle - span, middle + span);
  else if (event.key === "PageUp") setRange(view.from - span / 2, view.to - span / 2);
  else if (event.key === "PageDown") setRange(view.from + span / 2, view.to + span / 2);
  else handled = false;
  if (handled) event.preventDefault();
}

async function fill(chart) {
  const width = Math.max(300, chart.box.clientWidth - 20);
  const params = new URLSearchParams({ satellite: view.satellites.join(","), key: chart.keys.join(","),
    from: isoText(view.from), to: isoText(Math.ceil(view.to)), columns: String(Math.round(width - 90)) });
  const answer = await getJson("/api/series?" + params);
  chart.series = answer.series;
  const data = [answer.time];
  const series = [{}];
  const bands = [];
  answer.series.forEach((s, n) => {
    const colour = COLOURS[(view.satellites.indexOf(s.satellite) * chart.keys.length + chart.keys.indexOf(s.key)) % COLOURS.length];
    data.push(s.min, s.max);
    series.push({ label: `${s.satellite} ${s.label} least`, stroke: colour, width: 1, spanGaps: false, points: { show: false } });
    series.push({ label: `${s.satellite} ${s.label} greatest`, stroke: colour, width: 1, spanGaps: false, points: { show: false } });
    bands.push({ series: [2 + 2 * n, 1 + 2 * n], fill: withAlpha(colour, 0.2) });
  });
  chart.data = data;
  chart.cursor = null;
  const limits = commonLimits(answer.series);
  const options = {
    width,
    height: 260,
    series,
    bands,
    legend: { show: false },
    scales: { x: { time: false, min: view.from, max: view.to } },
    axes: axisOptions(chart),
    cursor: { drag: { x: true, y: false, setScale: false } },
    hooks: {
      drawClear: [(u) => drawBands(u, limits)],
      setCursor: [(u) => {
        if (u.cursor.idx !== null && u.cursor.idx !== undefined) chart.cursor = u.cursor.idx;
        setReadout(chart, u.cursor.idx);
      }],
      setSelect: [(u) => {
        if (u.select.width < 3) return;
        const from = u.posToVal(u.select.left, "x");
        const to = u.posToVal(u.select.left + u.select.width, "x");
        u.setSelect({ left: 0, width: 0 }, false);
        setRange(from, to);
      }],
    },
  };
  if (chart.u) chart.u.destroy();
  chart.plot.replaceChildren();
  chart.u = new uPlot(options, data, chart.plot);
  chart.plot.dataset.columns = String(answer.time.length);
  chart.plot.dataset.step = String(answer.step);
  chart.plot.dataset.from = String(view.from);
  chart.plot.dataset.to = String(view.to);
  chart.readout.textContent = answer.time.length ? "" : "No frames in this range.";
}

let loading = 0;
async function load() {
  const mine = ++loading;
  const wanted = groups();
  document.body.dataset.ready = "false";
  if (charts.length !== wanted.length || charts.some((c, i) => c.keys.join() !== wanted[i].map((v) => v.key).join())) {
    charts.forEach((c) => { if (c.u) c.u.destroy(); c.box.remove(); });
    charts = wanted.map(makeChart);
  }
  try {
    await Promise.all(charts.map(fill));
    if (mine === loading) {
      showMessage("");
      document.body.dataset.ready = "true";
    }
  } catch (error) {
    showMessage(`The history cannot be shown: ${error.message}`);
  }
}

async function start() {
  try {
    info = await satellitesInfo();
    const now = await getJson("/api/now");
    latest = Math.max(0, ...now.satellites.map((s) => s.time || 0)) || now.time;
  } catch (error) {
    showMessage(`The history cannot be shown: ${error.message}`);
    return;
  }
  const params = readView();
  view.satellites = listOf(params.get("satellite")).filter((s) => info.satellites.includes(s));
  if (view.satellites.length === 0) view.satellites = info.satellites.slice(0, 3);
  view.keys = listOf(params.get("key")).filter((k) => OFFERED.includes(k));
  if (view.keys.length === 0) view.keys = DEFAULT_KEYS;
  view.from = parseTime(params.get("from") || "") ?? Math.floor(latest - 86400);
  view.to = parseTime(params.get("to") || "", true) ?? Math.ceil(latest);
  if (view.to <= view.from) view.to = view.from + 3600;

  checkboxes(document.getElementById("satellites"), info.satellites, view.satellites, (s) => s);
  checkboxes(document.getElementById("values"), OFFERED, view.keys,
    (k) => { const v = info.values.find((x) => x.key === k); return v ? v.label : k; });
  document.getElementById("choices").addEventListener("submit", (event) => {
    event.preventDefault();
    view.satellites = ticked(document.getElementById("satellites"));
    view.keys = ticked(document.getElementById("values"));
    const from = parseTime(document.getElementById("from").value);
    const to = parseTime(document.getElementById("to").value, true);
    if (from === null || to === null || to <= from) {
      showMessage("Give the range as ISO 8601 times in UTC (2026-01-05T06:00:00Z) or dates, the end after the start.");
      return;
    }
    if (view.satellites.length === 0 || view.keys.length === 0) {
      showMessage("Tick a satellite and a value.");
      return;
    }
    setRange(from, to);
  });
  for (const button of document.querySelectorAll("[data-span]"))
    button.addEventListener("click", () => setRange(latest - Number(button.dataset.span), latest));
  const span = () => view.to - view.from;
  document.getElementById("earlier").addEventListener("click", () => setRange(view.from - span() / 2, view.to - span() / 2));
  document.getElementById("later").addEventListener("click", () => setRange(view.from + span() / 2, view.to + span() / 2));
  document.getElementById("zoom-in").addEventListener("click", () => setRange(view.from + span() / 4, view.to - span() / 4));
  document.getElementById("zoom-out").addEventListener("click", () => setRange(view.from - span() / 2, view.to + span() / 2));
  saveView();
  await load();
  subscribe((message) => {
    if (message.type === "status") showConnection(message.state);
    else if (message.type === "frame" && message.entry.time) latest = Math.max(latest, message.entry.time);
  });
}

start();
