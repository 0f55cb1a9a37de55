// A page's view in its address: the query string holds it, so that a bookmark or a reload
// shows the same view.

export function readView() {
  return new URLSearchParams(window.location.search);
}

// Replaces the address's query with `view`'s entries (empty ones left out), without a reload.
export function writeView(view) {
  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(view))
    if (value !== undefined && value !== null && String(value) !== "") params.set(name, String(value));
  const query = params.toString();
  const address = window.location.pathname + (query ? "?" + query : "");
  if (address !== window.location.pathname + window.location.search) window.history.replaceState(null, "", address);
}

export function listOf(text) {
  return text ? text.split(",").filter((name) => name !== "") : [];
}
