// The console's API, from its own origin: JSON, or the server's reason as an error.

export async function getJson(path) {
  const answer = await fetch(path, { credentials: "same-origin", headers: { Accept: "application/json" } });
  let body = null;
  try {
    body = await answer.json();
  } catch {
    body = null;
  }
  if (!answer.ok) throw new Error((body && body.error) || `${answer.status} ${answer.statusText}`);
  return body;
}

// The satellites, stations, values (key, label, unit) and limits, once per page.
let satellites = null;
export function satellitesInfo() {
  if (!satellites) satellites = getJson("/api/satellites");
  return satellites;
}

// Shows a message in the page's message box: an error's reason, or nothing.
export function showMessage(text, isError = true) {
  const box = document.getElementById("message");
  if (!box) return;
  box.hidden = !text;
  box.textContent = text || "";
  box.classList.toggle("error", isError);
}
