// The texts the pages show: times in UTC, ages, values in their units, limit states.

function pad(n, width = 2) {
  return String(n).padStart(width, "0");
}

// "2026-01-05 07:24:22 UTC" (seconds since 1970), to the nearest second as the records write it.
export function utcText(seconds) {
  const d = new Date(Math.round(seconds) * 1000);
  return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ` +
    `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())} UTC`;
}

// "2026-01-05T07:24:22Z", as the API takes a time.
export function isoText(seconds) {
  return new Date(Math.floor(seconds) * 1000).toISOString().replace(".000Z", "Z");
}

// How long ago: "8 s", "4 min 05 s", "2 h 05 min", "3 d 04 h"; ahead of the clock, "in 3 s".
export function ageText(seconds) {
  if (seconds < 0) return "in " + ageText(-seconds);
  const s = Math.floor(seconds);
  if (s < 60) return `${s} s`;
  if (s < 3600) return `${Math.floor(s / 60)} min ${pad(s % 60)} s`;
  if (s < 86400) return `${Math.floor(s / 3600)} h ${pad(Math.floor(s / 60) % 60)} min`;
  return `${Math.floor(s / 86400)} d ${pad(Math.floor(s / 3600) % 24)} h`;
}

// A limit state as the windows sign it, and in words: the state is clear without colour.
const STATES = {
  in_limits: { sign: "", words: "in limits", colour: "" },
  yellow_low: { sign: "▼", words: "below yellow low", colour: "yellow" },
  yellow_high: { sign: "▲", words: "above yellow high", colour: "yellow" },
  red_low: { sign: "▼▼", words: "below red low", colour: "red" },
  red_high: { sign: "▲▲", words: "above red high", colour: "red" },
};
export function stateOf(name) {
  return STATES[name] || STATES.in_limits;
}

// A value as the window shows it: volts with two decimals, the rest as they are, a unit after.
export function valueText(key, value, unit) {
  let text;
  if (value === null || value === undefined) text = "–";
  else if (key.endsWith("_voltage")) text = value.toFixed(2);
  else if (key === "latitude" || key === "longitude") text = value.toFixed(3);
  else if (key === "altitude") text = (value / 1000).toFixed(1);
  else text = String(value);
  return unit ? `${text} ${unit}` : text;
}
