// The time axis's ticks and labels, in UTC, for any span from a fraction of a second to
// centuries: the smallest step of the table that leaves room between labels, ticks on round
// times of that step (a minute's, an hour's, a midnight, a Monday, a month's or a year's start),
// and labels that say what the step changes, with the date (or year) under the first tick and
// wherever it changes. Times are seconds since 1970.

const MINUTE = 60;
const HOUR = 3600;
const DAY = 86400;
// Epoch day 0 (1970-01-01) was a Thursday: Mondays are days 4, 11, ...
const MONDAY = 4;

// [unit, count]: a step of `count` units. Months and years have no fixed length.
export const STEPS = [
  ["ms", 0.1], ["ms", 0.2], ["ms", 0.5],
  ["s", 1], ["s", 2], ["s", 5], ["s", 10], ["s", 15], ["s", 30],
  ["min", 1], ["min", 2], ["min", 5], ["min", 10], ["min", 15], ["min", 30],
  ["h", 1], ["h", 2], ["h", 3], ["h", 6], ["h", 12],
  ["d", 1], ["d", 2], ["week", 1],
  ["month", 1], ["month", 2], ["month", 3], ["month", 6],
  ["year", 1], ["year", 2], ["year", 5], ["year", 10], ["year", 20], ["year", 50], ["year", 100],
];

const SECONDS = { ms: 1, s: 1, min: MINUTE, h: HOUR, d: DAY, week: 7 * DAY, month: 30.44 * DAY, year: 365.25 * DAY };

function pad(n, width = 2) {
  return String(n).padStart(width, "0");
}

function dateText(t) {
  const d = new Date(t * 1000);
  return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
}

// The ticks of one step in [min, max].
function ticksOf(unit, count, min, max) {
  const ticks = [];
  if (unit === "month" || unit === "year") {
    const start = new Date(min * 1000);
    let year = start.getUTCFullYear();
    let month = unit === "year" ? 0 : start.getUTCMonth();
    for (;;) {
      const t = Date.UTC(year, month, 1) / 1000;
      if (t > max) break;
      const index = unit === "year" ? year : year * 12 + month;
      if (t >= min && index % count === 0) ticks.push(t);
      if (unit === "year") year += 1;
      else if (++month === 12) { month = 0; year += 1; }
    }
    return ticks;
  }
  const step = count * SECONDS[unit];
  const offset = unit === "week" ? MONDAY * DAY : 0;
  // Counted in steps from the epoch (or a Monday): exact for the decimal fractions too.
  for (let i = Math.ceil((min - offset) / step - 1e-9); ; i++) {
    const t = Math.round((i * step + offset) * 1000) / 1000;
    if (t > max + 1e-9) break;
    ticks.push(t);
  }
  return ticks;
}

// The label of a tick: what the step changes, and the wider unit where it changes.
function labelOf(unit, t, previous) {
  const d = new Date(Math.round(t * 1000));
  const time = `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}`;
  const newDay = previous === null || dateText(previous) !== dateText(t);
  const newYear = previous === null || new Date(previous * 1000).getUTCFullYear() !== d.getUTCFullYear();
  switch (unit) {
    case "ms": {
      const seconds = `${time}:${pad(d.getUTCSeconds())}.${String(d.getUTCMilliseconds()).padStart(3, "0").slice(0, 1)}`;
      return newDay ? `${seconds}\n${dateText(t)}` : seconds;
    }
    case "s": {
      const seconds = `${time}:${pad(d.getUTCSeconds())}`;
      return newDay ? `${seconds}\n${dateText(t)}` : seconds;
    }
    case "min":
    case "h":
      return newDay ? `${time}\n${dateText(t)}` : time;
    case "d":
    case "week": {
      const day = `${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
      return newYear ? `${day}\n${d.getUTCFullYear()}` : day;
    }
    case "month": {
      const month = MONTHS[d.getUTCMonth()];
      return newYear ? `${month}\n${d.getUTCFullYear()}` : month;
    }
    default:
      return String(d.getUTCFullYear());
  }
}
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

// The step for a span of `max - min` seconds drawn `width` pixels wide, a label at least
// `spacing` pixels from the next: the first row of STEPS that gives few enough ticks.
export function stepFor(min, max, width, spacing = 90) {
  const most = Math.max(2, Math.floor(width / spacing));
  const span = Math.max(max - min, 1e-3);
  for (const [unit, count] of STEPS)
    if (span / (count * SECONDS[unit]) <= most) return [unit, count];
  return STEPS[STEPS.length - 1];
}

// The ticks in [min, max] and their labels: {unit, count, ticks: [{t, label}]}.
export function timeTicks(min, max, width, spacing = 90) {
  const [unit, count] = stepFor(min, max, width, spacing);
  let previous = null;
  const ticks = ticksOf(unit, count, min, max).map((t) => {
    const label = labelOf(unit, t, previous);
    previous = t;
    return { t, label };
  });
  return { unit, count, ticks };
}
