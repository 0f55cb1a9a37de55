// Export: the records of a range, satellites and stations, as orvella-decode writes them, from
// /api/export. The choices make the download's address (shown, for a script), and the page's own.
import { satellitesInfo, showMessage } from "./api.js";
import { subscribe, showConnection } from "./stream.js";
import { listOf, readView, writeView } from "./view_state.js";

function element(tag, attributes = {}, text = null) {
  const e = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) e.setAttribute(name, value);
  if (text !== null) e.textContent = text;
  return e;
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

// A time as the API takes it (ISO 8601 with a zone, Unix seconds or a date); empty: none.
function timeOk(text) {
  return text === "" || /^\d{4}-\d{2}-\d{2}$/.test(text) || /^-?\d+(\.\d+)?$/.test(text) ||
    !Number.isNaN(Date.parse(text)) && /(Z|[+-]\d{2}:?\d{2})$/.test(text);
}

function update() {
  const format = document.querySelector("input[name=format]:checked").value;
  const satellites = ticked(document.getElementById("satellites"));
  const stations = ticked(document.getElementById("stations"));
  const from = document.getElementById("from").value.trim();
  const to = document.getElementById("to").value.trim();
  const link = document.getElementById("download");
  if (!timeOk(from) || !timeOk(to)) {
    showMessage("Give the range as ISO 8601 times with a zone (2026-01-05T06:00:00Z), Unix seconds or dates.");
    link.setAttribute("aria-disabled", "true");
    link.removeAttribute("href");
    return;
  }
  showMessage("");
  const params = new URLSearchParams({ format });
  if (satellites.length) params.set("satellite", satellites.join(","));
  if (stations.length) params.set("station", stations.join(","));
  if (from) params.set("from", from);
  if (to) params.set("to", to);
  const path = "/api/export?" + params.toString();
  link.href = path;
  link.removeAttribute("aria-disabled");
  link.setAttribute("download", format === "csv" ? "orvella-frames.csv" : "orvella-frames.jsonl");
  document.getElementById("address").textContent = window.location.origin + path;
  writeView({ format, satellite: satellites.join(","), station: stations.join(","), from, to });
}

async function start() {
  let info;
  try {
    info = await satellitesInfo();
  } catch (error) {
    showMessage(`The choices cannot be shown: ${error.message}`);
    return;
  }
  const view = readView();
  const format = view.get("format") === "csv" ? "csv" : "json";
  document.querySelector(`input[name=format][value=${format}]`).checked = true;
  checkboxes(document.getElementById("satellites"), info.satellites, listOf(view.get("satellite")), (s) => s);
  // Frames without a station are taken with no station ticked.
  checkboxes(document.getElementById("stations"), info.stations.filter((s) => s !== ""), listOf(view.get("station")),
    (s) => s);
  document.getElementById("from").value = view.get("from") || "";
  document.getElementById("to").value = view.get("to") || "";
  const form = document.getElementById("choices");
  form.addEventListener("change", update);
  form.addEventListener("input", update);
  form.addEventListener("submit", (event) => event.preventDefault());
  update();
  document.body.dataset.ready = "true";
  subscribe((message) => {
    if (message.type === "status") showConnection(message.state);
  });
}

start();
